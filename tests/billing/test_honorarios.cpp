#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QTextLayout>

#include "billing/tdmhonorarios.h"
#include "billing/tfhonorarioslistado.h"
#include "core/report/tklreport.h"
#include "core/widgets/tfrfechas.h"
#include "core/widgets/tklcombobox.h"
#include "core/tdm.h"
#include "testenv.h"

namespace {

using Nivel = TdmHonorarios::Nivel;

// Doctors 7 and 8, insurers 5 and 6, services S1 and S2, and the visit 100 of patient 10 insured by 5.
struct Honorarios {
  TestApp app;
  TdmHonorarios dm;
  int linea = 0;
  Honorarios() {
    app.Exec("insert into medicos (id,nombre,activo,tipo,especialidad) values (7,'DR. ALBA','S','M','PEDIATRIA')");
    app.Exec("insert into medicos (id,nombre,activo,tipo,especialidad) values (8,'DRA. BRAVO','S','M','ALERGIA')");
    app.Exec("insert into seguros (id,nombre) values (5,'SANITAS')");
    app.Exec("insert into seguros (id,nombre) values (6,'ADESLAS')");
    app.Exec("insert into servicios (id,codigo,nombre,iva) values (1,'S1','CONSULTA',0)");
    app.Exec("insert into servicios (id,codigo,nombre,iva) values (2,'S2','CURA',0)");
    app.AddOwner(10);
    app.Exec("update pacientes set appnom='RUIZ, ANA' where historia=10");
    Visita(100, 5);
  }
  void Visita(int id, int seguro) {
    app.Exec("insert into visitas (id,historia,fecha,medico,seguro) values (?,10,'2025-03-01 10:00',7,?)", {id, seguro});
  }
  void Pon(Nivel n, const char* codigo, int por) {
    QString error;
    ASSERT_TRUE(dm.PonPorcentaje(n, codigo, por, &error)) << error.toStdString();
  }
  int Linea(int medico, const char* cod, int cant, const char* pvp, const char* facturara = "S", int idfra = 0,
            int visita = 100, const char* fecha = "2025-03-01") {
    app.Exec("insert into fralin (id,idfra,idvisita,codser,cant,pvp,idmedico,idempresa,facturara,fecha,formap) "
             "values (?,?,?,?,?,?,?,1,?,?,1)",
             {++linea, idfra, visita, QString(cod), cant, QString(pvp), medico, QString(facturara), QString(fecha)});
    return linea;
  }
  static QString Niveles() {
    return TestApp::Text("select list(idmed||'/'||idseg||'/'||codigo||'='||porcen, ' ') from "
                         "(select * from honorarios order by idmed,idseg,codigo)");
  }
  QString Lista(TdmHonorarios::FiltroListado f) {
    f.desde = QDate(2025, 1, 1);
    f.hasta = QDate(2025, 12, 31);
    QStringList s;
    for (const auto& r : dm.Listado(f))
      if (r.valido)
        s << QStringLiteral("%1 %2 %3(%4) %5").arg(r.idVisita).arg(r.codser).arg(r.honorario.por).arg(r.honorario.nivel,
                                                                                                       r.honorario.importe.Texto());
    return s.join(", ");
  }
};

TEST(Honorarios, TheMostSpecificLevelWinsAndZeroFallsBack) {
  Honorarios h;
  h.Pon({0, 0}, "S1", 10);
  h.Pon({7, 0}, "S1", 12);
  h.Pon({7, 5}, "S1", 15);
  h.Linea(7, "S1", 2, "50.00");  // doctor 7, insurer 5: level 3
  h.Linea(8, "S1", 2, "50.00");  // doctor 8 has nothing of his own: level 1
  h.Linea(7, "S2", 1, "30.00");  // no percentage at all
  h.Visita(101, 6);
  h.Linea(7, "S1", 1, "33.33", "S", 0, 101);  // another insurer: the doctor's level 2; 12 % of 33,33 is 3,9996
  EXPECT_EQ(h.Lista({}), "100 S1 15(3) 15,00, 100 S1 10(1) 10,00, 100 S2 0() 0,00, 101 S1 12(2) 4,00");

  h.Pon({7, 5}, "S1", 0);  // removes the row
  EXPECT_EQ(Honorarios::Niveles(), "0/0/S1=10 7/0/S1=12");
  TdmHonorarios::FiltroListado f;
  f.ocultarSinHonorarios = true;  // the line without a fee is left out, and from the total
  EXPECT_EQ(h.Lista(f), "100 S1 12(2) 12,00, 100 S1 10(1) 10,00, 101 S1 12(2) 4,00");
  EXPECT_EQ(TdmHonorarios::Total(h.dm.Listado({QDate(2025, 1, 1), QDate(2025, 12, 31), TdmHonorarios::Estado::Todos, 0, 0,
                                                0, 0, {}, true}))
                .Texto(),
            "26,00");
}

TEST(Honorarios, PercentagesOutsideZeroToHundredAreRefused) {
  Honorarios h;
  for (int por : {-1, 101, 1000}) {
    QString error;
    EXPECT_FALSE(h.dm.PonPorcentaje({7, 0}, "S1", por, &error)) << por;
    EXPECT_EQ(error, "El porcentaje de honorarios debe estar entre 0 y 100.");
    EXPECT_FALSE(h.dm.PonATodos({7, 0}, por, &error)) << por;
  }
  h.Pon({7, 0}, "S1", 100);
  h.Pon({7, 0}, "S1", 40);  // replaces, one row per service and level
  EXPECT_EQ(Honorarios::Niveles(), "7/0/S1=40");
  QString error;
  ASSERT_TRUE(h.dm.PonATodos({8, 5}, 20, &error)) << error.toStdString();
  EXPECT_EQ(Honorarios::Niveles(), "7/0/S1=40 8/5/S1=20 8/5/S2=20");
  ASSERT_TRUE(h.dm.PonATodos({8, 5}, 0, &error)) << error.toStdString();
  EXPECT_EQ(Honorarios::Niveles(), "7/0/S1=40");
}

struct Registro {
  QStringList lineas;
  TdmHonorarios::Log Log() {
    return [this](TdmHonorarios::Marca m, const QString& t) {
      lineas << (m == TdmHonorarios::Marca::Error ? "E " : m == TdmHonorarios::Marca::Ok ? "OK " : "") + t;
    };
  }
};

TEST(Honorarios, CopyingReplacesTheDestinationsLevelsAndDeletingRemovesThem) {
  Honorarios h;
  h.Pon({7, 0}, "S1", 15);
  h.Pon({7, 5}, "S2", 30);
  h.Pon({8, 0}, "S2", 50);  // not in the origin: still removed by the copy
  h.Pon({8, 6}, "S1", 5);   // another insurer's level 3: kept when only 5 is copied
  TdmHonorarios::Copia c;
  c.origen = 7;
  c.nombreOrigen = "DR. ALBA";
  c.destinos = {{8, "DRA. BRAVO"}};
  c.nivel2 = c.nivel3 = true;
  c.seguros = std::vector<std::pair<int, QString>>{{5, "SANITAS"}};
  Registro log;
  QString error;
  ASSERT_TRUE(h.dm.Copiar(c, log.Log(), &error)) << error.toStdString();
  EXPECT_EQ(Honorarios::Niveles(), "7/0/S1=15 7/5/S2=30 8/0/S1=15 8/5/S2=30 8/6/S1=5");
  EXPECT_EQ(log.lineas.join('\n').toStdString(),
            "Iniciando copia de % ...\n"
            "Borrando % nivel 2 de DRA. BRAVO\n"
            "Copiando % nivel 2 de DR. ALBA --> DRA. BRAVO\n"
            "Copiando % de SANITAS ...\n"
            "    Borrando % nivel 3 de DRA. BRAVO\n"
            "    Copiando % nivel 3 de DR. ALBA --> DRA. BRAVO\n"
            "OK Copia terminada.");

  TdmHonorarios::Borrado b;
  b.medicos = {{8, "DRA. BRAVO"}};
  b.nivel3 = true;  // every insurer
  ASSERT_TRUE(h.dm.Borrar(b, Registro().Log(), &error)) << error.toStdString();
  EXPECT_EQ(Honorarios::Niveles(), "7/0/S1=15 7/5/S2=30 8/0/S1=15");
  b.nivel2 = true;
  b.nivel3 = false;
  b.medicos = {{7, "DR. ALBA"}};
  ASSERT_TRUE(h.dm.Borrar(b, Registro().Log(), &error)) << error.toStdString();
  EXPECT_EQ(Honorarios::Niveles(), "7/5/S2=30 8/0/S1=15");
}

TEST(Honorarios, ARunThatFailsKeepsNothingAndSaysSoInTheLog) {
  Honorarios h;
  h.Pon({7, 0}, "S1", 15);
  h.Pon({8, 0}, "S2", 50);
  h.Pon({9, 0}, "S2", 50);
  CommitsRefused refused(h.app);
  refused.Refuse(true);
  TdmHonorarios::Copia c;
  c.origen = 7;
  c.nombreOrigen = "DR. ALBA";
  c.destinos = {{8, "DRA. BRAVO"}, {9, "DR. CANO"}};
  c.nivel2 = true;
  Registro log;
  QString error;
  EXPECT_FALSE(h.dm.Copiar(c, log.Log(), &error));
  EXPECT_TRUE(log.lineas.last().startsWith("E Error: no se ha guardado ningún cambio.")) << log.lineas.last().toStdString();
  TdmHonorarios::Borrado b;
  b.medicos = c.destinos;
  b.nivel2 = true;
  EXPECT_FALSE(h.dm.Borrar(b, log.Log(), &error));
  refused.Refuse(false);
  EXPECT_EQ(Honorarios::Niveles(), "7/0/S1=15 8/0/S2=50 9/0/S2=50");
}

TEST(Honorarios, TheListingFiltersByStateInsurerAndDoctor) {
  Honorarios h;
  h.Pon({0, 0}, "S1", 10);
  h.app.Exec("insert into fracab (id,idempresa,idseguro,idvisita,serie,factura,fecha,importe,rect) values "
             "(1,1,5,100,'A',7,'2025-03-01',10,'N')");
  h.app.Exec("insert into fracab (id,idempresa,idseguro,idvisita,serie,factura,fecha,importe,rect) values "
             "(2,1,5,100,'A',8,'2025-03-01',10,'S')");
  h.Linea(7, "S1", 1, "10.00", "S", 0);                       // 1 pending, the insurer's
  h.Linea(7, "S1", 1, "20.00", "S", 1);                       // 2 on an ordinary invoice
  h.Linea(7, "S1", 1, "30.00", "S", 2);                       // 3 on a corrected one: never listed
  h.Linea(8, "S1", 1, "40.00", "P", 0);                       // 4 the patient's
  h.Linea(7, "S1", 1, "50.00", "S", 0, 100, "2025-12-31");    // 5 the last day
  h.Linea(7, "S1", 1, "60.00", "S", 0, 100, "2026-01-01");    // 6 outside
  using E = TdmHonorarios::Estado;
  const struct {
    E estado;
    int seguro, medico;
    const char* lista;
  } cases[] = {
      {E::Todos, 0, 0, "100 S1 10(1) 1,00, 100 S1 10(1) 4,00, 100 S1 10(1) 2,00, 100 S1 10(1) 5,00"},  // not invoiced first
      {E::SinFacturar, 0, 0, "100 S1 10(1) 1,00, 100 S1 10(1) 4,00, 100 S1 10(1) 5,00"},
      {E::Facturados, 0, 0, "100 S1 10(1) 2,00"},
      {E::Todos, 1, 0, "100 S1 10(1) 4,00"},  // PRIVADO: the lines billed to the patient
      {E::Todos, 5, 0, "100 S1 10(1) 1,00, 100 S1 10(1) 2,00, 100 S1 10(1) 5,00"},  // the insurer's, not the patient's
      {E::Todos, 0, 8, "100 S1 10(1) 4,00"},
  };
  for (const auto& c : cases) {
    TdmHonorarios::FiltroListado f;
    f.estado = c.estado;
    f.idSeguro = c.seguro;
    f.idMedico = c.medico;
    EXPECT_EQ(h.Lista(f).toStdString(), c.lista) << int(c.estado) << " " << c.seguro << " " << c.medico;
  }
  TdmHonorarios::FiltroListado f;
  f.especialidad = "ALERGIA";
  EXPECT_EQ(h.Lista(f), "100 S1 10(1) 4,00");
}

TEST(TfHonorariosListado, ThePrintedListingShowsEachFeeWithItsLevelAndTheTotal) {
  Honorarios h;
  h.Pon({7, 5}, "S1", 15);
  h.Linea(7, "S1", 2, "50.00");
  h.Linea(8, "S2", 1, "30.00");  // no fee: hidden when asked
  TfHonorariosListado w;
  EXPECT_EQ(w.CbEmp->itemText(0), "TODAS");
  EXPECT_EQ(w.CbEspe->itemText(0), "TODAS");
  EXPECT_GE(w.CbEspe->findText("ALERGIA"), 1);
  w.Fechas->Dtp1->setDate(QDate(2025, 1, 1));
  w.Fechas->Dtp2->setDate(QDate(2025, 12, 31));
  w.CbOcultar->setChecked(true);
  TklReport r;
  QString error;
  ASSERT_TRUE(w.PreparaListado(r, &error)) << error.toStdString();
  QStringList textos;
  for (const report::PreparedPage& page : r.Prepared().pages)
    for (const report::PageItem& item : page.items)
      if (const auto* t = std::get_if<report::TextItem>(&item)) textos << t->layout->text();
  const QString todo = textos.join('|');
  EXPECT_TRUE(todo.contains("De 01/01/2025 a 31/12/2025 / Facturación : Todos")) << todo.toStdString();
  EXPECT_TRUE(todo.contains("100|01/03/2025|RUIZ, ANA|CONSULTA|2|50,00|15 (3)|15,00|")) << todo.toStdString();
  EXPECT_FALSE(todo.contains("CURA")) << todo.toStdString();
  EXPECT_TRUE(todo.contains("Total : 15,00 €|Nº de servicios : 1")) << todo.toStdString();
}

}  // namespace
