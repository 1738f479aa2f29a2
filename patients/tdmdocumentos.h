#pragma once
// "Documentos": the practice-wide search over the documents database, with each row's owner in words,
// permission and lock.
#include <QDate>
#include <QList>
#include <QString>

#include "patients/tdmarchivos.h"

// What "Ver" searches for.
struct TCriterioDocs {
  bool Pacientes = true, Visitas = true, Seguros = true, Empresas = true;
  QString Origen;  // "" all, "Archivo", "Escaner"
  QString Archivo;      // as typed; applies when not empty
  QString Descripcion;  // applies when not blank
  bool TodasPalabras = true;
  bool PorFecha = false;
  QDate Desde, Hasta;  // both included
};

// One row found, with its owner in words, permission and lock.
struct TDocBuscado {
  TDocumento Doc;
  QString Origen;
  QString NombreEtiqueta;
  int Color = 0;
  QString CalcTipo, CalcNombre;
  bool Permitido = true;
  QString DescPermiso;
  bool Bloqueado = false;
};

class TdmDocumentos {
 public:
  static bool Buscar(const TCriterioDocs& c, QList<TDocBuscado>* filas, QString* error);
};
