#pragma once
// The catalogue the diagnosis tests start from, written by them.
#include <QTreeWidget>

#include "catalogocie.h"
#include "testenv.h"

// CIE-10: chapter IV with section 2 (E10, E11.9, "K30 " stored with a trailing blank) and chapter X
// with section 6 (J45, and T31 whose text holds "100%"). Personal: chapter 30 with section 1 (X01
// with a value 0-10, X05). Visit diagnoses: X01 twice, J45 once.
inline void Catalogo(TestApp& app) {
  EscribeCatalogoCie(
      app,
      {{1, "C", 4, "ENFERMEDADES ENDOCRINAS"},
       {2, "C", 10, "ENFERMEDADES RESPIRATORIAS"},
       {3, "P", 30, "MIS DIAGNOSTICOS"}},
      {{11, "C", 4, 2, "DIABETES MELLITUS"}, {12, "C", 10, 6, "ENFERMEDADES CRONICAS"}, {13, "P", 30, 1, "DOLOR"}},
      {
          {1, "C", "E10", 4, 2, "Diabetes mellitus tipo 1", "diabetes mellitus tipo 1", "0", 0, 0},
          {2, "C", "E11.9", 4, 2, "Diabetes mellitus tipo 2 sin complicaciones",
           "diabetes mellitus tipo 2 sin complicaciones", "0", 0, 0},
          {3, "C", "K30 ", 4, 2, "Dispepsia funcional", "dispepsia funcional", "0", 0, 0},
          {4, "C", "J45", 10, 6, "Asma", "asma", "0", 0, 0},
          {5, "C", "T31", 10, 6, "Quemadura del 100% de la superficie", "quemadura del 100% de la superficie", "0", 0,
           0},
          {6, "P", "X01", 30, 1, "DOLOR LUMBAR", "dolor lumbar", "1", 0, 10},
          {7, "P", "X05", 30, 1, "CEFALEA TENSIONAL", "cefalea tensional", "0", 0, 0},
      });
  app.Exec("insert into ciepax (id,historia,idvis,usuario,coddiag,num) values (1,1,1,5,'X01',3)");
  app.Exec("insert into ciepax (id,historia,idvis,usuario,coddiag,num) values (2,1,2,5,'X01',4)");
  app.Exec("insert into ciepax (id,historia,idvis,usuario,coddiag) values (3,1,2,5,'J45')");
}

// Each node as indentation (two blanks a level) + text.
inline QStringList Arbol(QTreeWidget* tv) {
  QStringList out;
  for (QTreeWidgetItemIterator it(tv); *it; ++it) {
    QString sangria;
    for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent()) sangria += QStringLiteral("  ");
    out << sangria + (*it)->text(0);
  }
  return out;
}
