/*
 * Tests doctors' fees: percentages stored per service at three levels, and the listing that
 * applies them to service lines. Level 1 is every doctor, level 2 one doctor, level 3 one doctor
 * and one insurer. The `Honorarios` fixture sets up two doctors, two insurers, two services and a
 * visit. Its `Pon` stores a percentage through `TdmHonorarios`, `Linea` inserts a service line,
 * and `Niveles` and `Lista` turn the stored rows and the listing into text for comparing. The
 * later tests drive the windows `TfHonorariosListado` and `TfHonorarios`, with dialogs and message
 * boxes answered in advance by the test tools.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTemporaryDir>
#include <QTextLayout>

#include "billing/tdmhonorarios.h"
#include "billing/tfhonorarios.h"
#include "billing/tfhonorarioslistado.h"
#include "core/filedialogs.h"
#include "core/msgbox.h"
#include "core/report/tklreport.h"
#include "core/widgets/tfinputbox.h"
#include "core/widgets/tfrfechas.h"
#include "core/widgets/tfrgridinfo.h"
#include "core/widgets/tklchecklistbox.h"
#include "core/widgets/tkleditnum.h"
#include "core/widgets/tklcombobox.h"
#include "core/tdm.h"
#include "filtroservicios.h"
#include "testenv.h"
#include "textosinforme.h"
#include "widgettools.h"

namespace {

using Nivel = TdmHonorarios::Nivel;

// Doctors 7 and 8, insurers 5 and 6, services S1 and S2, and the visit 100 of patient 10 insured by 5.
struct Honorarios {
  // `dm` works on the database that `app` sets up, so `app` is declared first and built first.
  TestApp app;
  TdmHonorarios dm;
  // The id of the last line inserted by `Linea`. The first line gets id 1.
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
  // Inserts a visit of patient 10 with doctor 7 on 2025-03-01 and the given insurer.
  void Visita(int id, int seguro) {
    app.Exec("insert into visitas (id,historia,fecha,medico,seguro) values (?,10,'2025-03-01 10:00',7,?)", {id, seguro});
  }
  // Fails the current test at once if `PonPorcentaje` refuses, and shows its error.
  void Pon(Nivel n, const char* codigo, int por) {
    QString error;
    ASSERT_TRUE(dm.PonPorcentaje(n, codigo, por, &error)) << error.toStdString();
  }
  // By default the line belongs to visit 100, is billed to the insurer ("S"), is not invoiced
  // (idfra 0) and is dated 2025-03-01. It returns the new line's id.
  int Linea(int medico, const char* cod, int cant, const char* pvp, const char* facturara = "S", int idfra = 0,
            int visita = 100, const char* fecha = "2025-03-01") {
    app.Exec("insert into fralin (id,idfra,idvisita,codser,cant,pvp,idmedico,idempresa,facturara,fecha,formap) "
             "values (?,?,?,?,?,?,?,1,?,?,1)",
             {++linea, idfra, visita, QString(cod), cant, QString(pvp), medico, QString(facturara), QString(fecha)});
    return linea;
  }
  // Lists each stored row as doctor/insurer/code=percentage, ordered by doctor, insurer and code.
  // Insurer 0 or doctor 0 marks the broader levels.
  static QString Niveles() {
    return TestApp::Text("select list(idmed||'/'||idseg||'/'||codigo||'='||porcen, ' ') from "
                         "(select * from honorarios order by idmed,idseg,codigo)");
  }
  // The date range is always the whole of 2025, whatever the caller set.
  QString Lista(TdmHonorarios::FiltroListado f) {
    f.desde = QDate(2025, 1, 1);
    f.hasta = QDate(2025, 12, 31);
    QStringList s;
    // Rows that are not `valido` are skipped. Each kept row is written as "visit code
    // percentage(level) fee", and the level is empty when no percentage applies.
    for (const auto& r : dm.Listado(f))
      if (r.valido)
        s << QStringLiteral("%1 %2 %3(%4) %5").arg(r.visita).arg(r.codser).arg(r.honorario.por).arg(r.honorario.nivel,
                                                                                                       r.honorario.importe.Texto());
    return s.join(", ");
  }
};

// Fees are percent of quantity times price. 15 % of 2 × 50.00 is 15,00 at level 3, and doctor 8
// falls back to level 1, 10 % of 100 = 10,00.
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
  // The S2 line has no percentage at any level and is listed with 0 and no level.
  EXPECT_EQ(h.Lista({}), "100 S1 15(3) 15,00, 100 S1 10(1) 10,00, 100 S2 0() 0,00, 101 S1 12(2) 4,00");

  h.Pon({7, 5}, "S1", 0);  // removes the row
  // A percentage of 0 deletes the row instead of storing 0.
  EXPECT_EQ(Honorarios::Niveles(), "0/0/S1=10 7/0/S1=12");
  TdmHonorarios::FiltroListado f;
  f.ocultarSinHonorarios = true;  // the line without a fee is left out, and from the total
  EXPECT_EQ(h.Lista(f), "100 S1 12(2) 12,00, 100 S1 10(1) 10,00, 101 S1 12(2) 4,00");
  // Traced: with S2 hidden, 12,00 + 10,00 + 4,00 = 26,00. The trailing `true` sets the option to
  // hide lines without a fee.
  EXPECT_EQ(TdmHonorarios::Total(h.dm.Listado({{QDate(2025, 1, 1), QDate(2025, 12, 31), TdmHonorarios::Estado::Todos, 0, 0,
                                                 0, 0, {}, {}},
                                                true}))
                .Texto(),
            "26,00");
}

TEST(Honorarios, PercentagesOutsideZeroToHundredAreRefused) {
  Honorarios h;
  // Both the single entry and the fill-all entry refuse each out-of-range value.
  for (int por : {-1, 101, 1000}) {
    QString error;
    EXPECT_FALSE(h.dm.PonPorcentaje({7, 0}, "S1", por, &error)) << por;
    EXPECT_EQ(error, "El porcentaje de honorarios debe estar entre 0 y 100.");
    EXPECT_FALSE(h.dm.PonATodos({7, 0}, por, &error)) << por;
  }
  // Both limits of the range are valid. Storing again at the same level and code replaces the row.
  h.Pon({7, 0}, "S1", 100);
  h.Pon({7, 0}, "S1", 40);  // replaces, one row per service and level
  EXPECT_EQ(Honorarios::Niveles(), "7/0/S1=40");
  QString error;
  // `PonATodos` writes one row for each service, S1 and S2, at doctor 8 and insurer 5.
  ASSERT_TRUE(h.dm.PonATodos({8, 5}, 20, &error)) << error.toStdString();
  EXPECT_EQ(Honorarios::Niveles(), "7/0/S1=40 8/5/S1=20 8/5/S2=20");
  // 0 for all removes every row at that level and leaves the other doctor's row.
  ASSERT_TRUE(h.dm.PonATodos({8, 5}, 0, &error)) << error.toStdString();
  EXPECT_EQ(Honorarios::Niveles(), "7/0/S1=40");
}

// Collects the lines that the copy and delete runs log, for comparing in the tests.
struct Registro {
  QStringList lineas;
  TdmHonorarios::Log Log() {
    // The lambda keeps `this`, so the `Registro` must outlive the run it is given to. A temporary
    // `Registro()` lasts until the end of the call's full expression.
    return [this](TdmHonorarios::Marca m, const QString& t) {
      // Errors get the prefix "E ", success "OK ", and any other mark no prefix.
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
  // Traced: doctor 8's level-2 rows are replaced by doctor 7's (S2=50 goes, S1=15 comes). Level 3
  // is replaced only for insurer 5 (S2=30), and 8/6/S1 is kept.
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
  // With `nivel3` and no insurer named, doctor 8's level-3 rows go for every insurer, here 8/6/S1.
  b.nivel3 = true;  // every insurer
  ASSERT_TRUE(h.dm.Borrar(b, Registro().Log(), &error)) << error.toStdString();
  EXPECT_EQ(Honorarios::Niveles(), "7/0/S1=15 7/5/S2=30 8/0/S1=15");
  // The same `Borrado` is reused. It now deletes only doctor 7's level 2, and 7/5/S2 survives.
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
  // `CommitsRefused` makes commits on `app` fail while refusing is on, so each run fails at the
  // end.
  CommitsRefused refused(h.app);
  refused.Refuse(true);
  TdmHonorarios::Copia c;
  c.origen = 7;
  c.nombreOrigen = "DR. ALBA";
  c.destinos = {{8, "DRA. BRAVO"}, {9, "DR. CANO"}};
  c.nivel2 = true;
  Registro log;
  QString error;
  // The copy reaches both destinations and then fails as a whole. The log's last line says nothing
  // was saved.
  EXPECT_FALSE(h.dm.Copiar(c, log.Log(), &error));
  EXPECT_TRUE(log.lineas.last().startsWith("E Error: no se ha guardado ningún cambio.")) << log.lineas.last().toStdString();
  TdmHonorarios::Borrado b;
  b.medicos = c.destinos;
  b.nivel2 = true;
  // The delete is refused in the same way and appends to the same log.
  EXPECT_FALSE(h.dm.Borrar(b, log.Log(), &error));
  refused.Refuse(false);
  // Every row is as it was before both runs.
  EXPECT_EQ(Honorarios::Niveles(), "7/0/S1=15 8/0/S2=50 9/0/S2=50");
}

TEST(Honorarios, TheListingFiltersByStateInsurerAndDoctor) {
  Honorarios h;
  h.Pon({0, 0}, "S1", 10);
  // Invoice 1 is ordinary (rect 'N') and invoice 2 is corrected ('S'). A line on invoice 2 is
  // never listed.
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
  // Both the company list and the specialty list start with "TODAS", and the specialties follow
  // it.
  EXPECT_EQ(w.CbEmp->itemText(0), "TODAS");
  EXPECT_EQ(w.CbEspe->itemText(0), "TODAS");
  EXPECT_GE(w.CbEspe->findText("ALERGIA"), 1);
  w.Fechas->Dtp1->setDate(QDate(2025, 1, 1));
  w.Fechas->Dtp2->setDate(QDate(2025, 12, 31));
  // With "Ocultar" checked, the S2 line, which has no fee, is not printed and does not count.
  w.CbOcultar->setChecked(true);
  TklReport r;
  QString error;
  ASSERT_TRUE(w.PreparaListado(r, &error)) << error.toStdString();
  const QString todo = Paginas(r).join('|');
  EXPECT_TRUE(todo.contains("De 01/01/2025 a 31/12/2025 / Facturación : Todos")) << todo.toStdString();
  // Fields as printed: visit, date, patient, service name, quantity, price, percentage (level),
  // and the fee 15 % × 2 × 50.00 = 15,00.
  EXPECT_TRUE(todo.contains("100|01/03/2025|RUIZ, ANA|CONSULTA|2|50,00|15 (3)|15,00|")) << todo.toStdString();
  EXPECT_FALSE(todo.contains("CURA")) << todo.toStdString();
  // The total and the count cover only the printed line.
  EXPECT_TRUE(todo.contains("Total : 15,00 €|Nº de servicios : 1")) << todo.toStdString();
}

// The window's own texts, where the services report writes "PRIVADO".
TEST(TfHonorariosListado, TheNotesTheStateGroupAndTheTitleAreTheListingsOwn) {
  Honorarios h;
  TfHonorariosListado w;
  EXPECT_EQ(w.GbEstado->title(), "Seleccione el estado de los servicios");
  // The window has a single note, the listing's own text.
  const QStringList notas = Notas(w);
  ASSERT_EQ(notas.size(), 1);
  EXPECT_EQ(notas[0],
            "Los servicios pertenecientes a facturas rectificadas o rectificativas NO aparecen en el listado.\n"
            "Si selecciona el seguro PRIVADOS también se incluirán en el listado los servicios de pacientes de seguros que "
            "se facturan al paciente. Recíprocamente, si selecciona un seguro distinto de Privados,  NO se incluirán los "
            "servicios que se facturan al paciente.");
  w.Fechas->Dtp1->setDate(QDate(2025, 1, 1));
  w.Fechas->Dtp2->setDate(QDate(2025, 12, 31));
  // Every choice that has items set, in the window's order of the title.
  int puestas = 0;
  // `EligeFiltros` sets the given choice boxes and returns the title text it expects. `puestas`
  // tells how many of them got a value.
  const QString texto = EligeFiltros({w.CbEmp, w.CbSeg, w.CbMed, w.CbEspe, w.CbFp}, &puestas);
  ASSERT_GE(puestas, 3);
  w.RbSinFacturar->setChecked(true);
  // The title ends with the chosen state after the filter text.
  EXPECT_EQ(w.Texto().toStdString(), (texto + " / Sin facturar").toStdString());
  // `Filtro` builds the model's filter from the same controls, checked here for the state, the
  // insurer and the specialty.
  const TdmHonorarios::FiltroListado f = w.Filtro();
  EXPECT_EQ(f.estado, TdmHonorarios::Estado::SinFacturar);
  EXPECT_EQ(f.idSeguro, w.CbSeg->GetKeyInt());
  EXPECT_EQ(f.especialidad, w.CbEspe->currentText());
  if (const QByteArray dir = qgetenv("KL_SHOTS"); !dir.isEmpty()) w.grab().save(QString::fromLocal8Bit(dir) + "/honorarios_listado.png");
}

TEST(TfHonorariosListado, ExportWritesTheListedLinesWithTheirFeeAndLeavesTheHiddenOut) {
  Honorarios h;
  h.Pon({7, 5}, "S1", 15);
  h.Linea(7, "S1", 2, "50.00");
  h.Linea(8, "S2", 1, "30.00");  // no fee
  TfHonorariosListado w;
  w.Fechas->Dtp1->setDate(QDate(2025, 1, 1));
  w.Fechas->Dtp2->setDate(QDate(2025, 12, 31));
  // Export is enabled without first building the listing.
  EXPECT_TRUE(w.BbExportar->isEnabled());
  QTemporaryDir dir;
  // Each call answers the save dialog with a file in the temporary folder, clicks export and
  // returns the file's non-empty lines.
  const auto exporta = [&](const QString& nombre) {
    FileDialogRecorder dialogs;
    dialogs.Answer(dir.filePath(nombre), "Fichero CSV (*.csv)");
    w.BbExportar->click();
    EXPECT_EQ(dialogs.requests.size(), 1u);
    QFile f(dir.filePath(nombre));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << nombre.toStdString();
    return QString::fromLatin1(f.readAll()).split("\r\n", Qt::SkipEmptyParts);
  };
  QStringList lineas = exporta("todos.csv");
  ASSERT_EQ(lineas.size(), 3) << lineas.join('\n').toStdString();
  // Fields are looked up by header name, so the test does not depend on column order.
  const QStringList cab = lineas[0].split(';');
  // With a name not in the header, `indexOf` gives -1 and `value` returns an empty string instead
  // of failing.
  const auto campo = [&](int linea, const char* nombre) { return lineas[linea].split(';').value(int(cab.indexOf(nombre))); };
  // The listing's internal validity flag is not exported.
  EXPECT_FALSE(cab.contains("VALIDO"));
  EXPECT_EQ(campo(1, "CODIGO"), "S1");
  EXPECT_EQ(campo(1, "PACIENTE"), "RUIZ, ANA");
  // The percentage, the level and the fee are written as whole numbers here: 15, 3 and 15.
  EXPECT_EQ(campo(1, "PORCENTAJE"), "15");
  EXPECT_EQ(campo(1, "NIVEL"), "3");
  EXPECT_EQ(campo(1, "HONORARIO"), "15");
  EXPECT_EQ(campo(2, "CODIGO"), "S2");
  EXPECT_EQ(campo(2, "HONORARIO"), "0");
  // The second export goes to a new file and leaves only the header and the S1 line.
  w.CbOcultar->setChecked(true);  // the line without a fee is not exported either
  lineas = exporta("ocultos.csv");
  ASSERT_EQ(lineas.size(), 2) << lineas.join('\n').toStdString();
  EXPECT_EQ(lineas[1].split(';').value(int(cab.indexOf("CODIGO"))), "S1");
}

// With KL_SHOTS set, a picture of the window there.
void Foto(TfHonorarios& w, const char* fichero) {
  // A screenshot is saved only when KL_SHOTS names a folder.
  if (const QByteArray dir = qgetenv("KL_SHOTS"); !dir.isEmpty()) w.grab().save(QString::fromLocal8Bit(dir) + "/" + fichero);
}

// The grid's percentages as "code:%1/%2/%3", blanks for none.
QString Rejilla(const TfHonorarios& w) {
  // Column 0 holds the code and columns 2, 3 and 4 the level 1, 2 and 3 percentages. A missing row
  // at a level shows as an empty text.
  QStringList s;
  for (int r = 0; r < w.Grid->rowCount(); ++r)
    s << w.Grid->item(r, 0)->text() + ":" + w.Grid->item(r, 2)->text() + "/" + w.Grid->item(r, 3)->text() + "/" +
             w.Grid->item(r, 4)->text();
  return s.join(' ');
}

// Fails the test if the text is not in the list. It selects the entry and emits `activated`
// itself, because `setCurrentIndex` alone does not emit that signal, and the window reacts to it.
void Elige(TklComboBox* c, const QString& texto) {
  const int i = c->findText(texto);
  ASSERT_GE(i, 0) << texto.toStdString();
  c->setCurrentIndex(i);
  Q_EMIT c->activated(i);
}

// Answers the entry dialog with `por` ("Guardar"), or cancels it when por is empty; `visto` gets its labels.
void Introduce(TfHonorarios& w, int row, const QString& por, QString* visto = nullptr) {
  // The handler is registered before the dialog opens and runs when it opens modally. It reads the
  // labels first so that `visto` shows the value offered before any change.
  WhenModal<TfHonorariosIntro>([=](TfHonorariosIntro* d) {
    if (visto)
      *visto = d->LbSer->text() + " | " + d->LbMed->text() + " | " + d->LbSeg->text() + " | " + d->EdPor->text();
    // `click` returns void, so its call can stand as the return value of the void lambda.
    if (por.isEmpty()) return d->BbCancelar->click();
    d->EdPor->setText(por);
    d->BbGuardar->click();
  });
  // A negative row leaves the opening to the caller, for example a key press.
  if (row >= 0) w.IntroducirPorcentaje(row);
}

// With no doctor chosen the window works at level 1. Choosing a doctor moves it to level 2, and
// then choosing an insurer moves it to level 3. Each step shows one more grid column and
// highlights the label of the active level.
TEST(TfHonorarios, TheListsChooseTheLevelAndAnEnteredPercentageIsStoredThere) {
  Honorarios h;
  h.Pon({0, 0}, "S1", 10);
  h.Pon({7, 0}, "S1", 12);
  h.Pon({7, 5}, "S2", 30);
  TfHonorarios w;
  EXPECT_EQ(w.CbMed->itemText(0), "TODOS LOS MEDICOS");
  EXPECT_EQ(w.CbSeg->itemText(0), "TODOS LOS SEGUROS");
  // The insurer list stays disabled until a doctor is chosen.
  EXPECT_FALSE(w.CbSeg->isEnabled());
  EXPECT_EQ(Rejilla(w), "S1:10// S2://");
  EXPECT_TRUE(w.Grid->isColumnHidden(3));
  EXPECT_TRUE(w.Grid->isColumnHidden(4));
  EXPECT_TRUE(w.LbNivel[0]->styleSheet().contains("blue"));

  Elige(w.CbMed, "DR. ALBA");
  EXPECT_EQ(w.vNivel, 2);
  EXPECT_TRUE(w.CbSeg->isEnabled());
  // Column 3 now shows doctor 7's level-2 12 for S1. Column 4 is still hidden.
  EXPECT_EQ(Rejilla(w), "S1:10/12/ S2://");
  EXPECT_FALSE(w.Grid->isColumnHidden(3));
  EXPECT_TRUE(w.Grid->isColumnHidden(4));
  Elige(w.CbSeg, "SANITAS");
  EXPECT_EQ(w.vNivel, 3);
  EXPECT_EQ(Rejilla(w), "S1:10/12/ S2://30");
  // At level 3 the current cell moves to the level-3 column.
  EXPECT_EQ(w.Grid->currentColumn(), 4);
  EXPECT_TRUE(w.LbNivel[2]->styleSheet().contains("blue"));
  EXPECT_TRUE(w.LbNivel[0]->styleSheet().contains("white"));
  Foto(w, "honorarios_nivel3.png");

  QString visto;
  Introduce(w, 0, "25", &visto);
  // The dialog offers 0 because S1 has no level-3 row yet.
  EXPECT_EQ(visto, "Servicio : S1 - CONSULTA | Médico : DR. ALBA | Seguro : SANITAS | 0");
  Introduce(w, 1, "0", &visto);  // removes the row: the grid shows a blank
  EXPECT_EQ(visto, "Servicio : S2 - CURA | Médico : DR. ALBA | Seguro : SANITAS | 30");
  // S2's level-3 30 is gone, and the grid shows it blank.
  EXPECT_EQ(Rejilla(w), "S1:10/12/25 S2://");
  EXPECT_EQ(Honorarios::Niveles(), "0/0/S1=10 7/0/S1=12 7/5/S1=25");
  {
    MessageRecorder rec;
    Introduce(w, 0, "150");
    // The out-of-range value is refused with a message, and nothing is stored.
    EXPECT_EQ(rec.Texts(), QStringList{"El porcentaje de honorarios debe estar entre 0 y 100."});
    Introduce(w, 0, "");  // cancelled
    // Cancelling shows no message and stores nothing.
    EXPECT_TRUE(rec.messages.size() == 1);
  }
  EXPECT_EQ(Honorarios::Niveles(), "0/0/S1=10 7/0/S1=12 7/5/S1=25");
  EXPECT_EQ(Rejilla(w), "S1:10/12/25 S2://");

  // Enter in the grid opens the dialog for the current row.
  w.show();
  w.Grid->setCurrentCell(1, 4);
  // The handler is registered without a row. The Return key in the grid then opens the dialog for
  // row 1, the current row.
  Introduce(w, -1, "7", &visto);
  QTest::keyClick(w.Grid, Qt::Key_Return);
  EXPECT_TRUE(visto.startsWith("Servicio : S2 - CURA")) << visto.toStdString();
  EXPECT_EQ(Honorarios::Niveles(), "0/0/S1=10 7/0/S1=12 7/5/S1=25 7/5/S2=7");

  // Leaving the insurer returns the window to level 2. Leaving the doctor as well returns it to
  // level 1 and disables the insurer list.
  Elige(w.CbSeg, "TODOS LOS SEGUROS");
  EXPECT_EQ(w.vNivel, 2);
  EXPECT_EQ(Rejilla(w), "S1:10/12/ S2://");
  Elige(w.CbMed, "TODOS LOS MEDICOS");
  EXPECT_EQ(w.vNivel, 1);
  EXPECT_FALSE(w.CbSeg->isEnabled());
  // At level 1 the entered 5 is stored with doctor 0 and insurer 0.
  Introduce(w, 1, "5");  // level 1
  EXPECT_EQ(Honorarios::Niveles(), "0/0/S1=10 0/0/S2=5 7/0/S1=12 7/5/S1=25 7/5/S2=7");
}

TEST(TfHonorarios, PonerATodosTakesAWholeNumberAndAsksBeforeZero) {
  Honorarios h;
  h.Pon({8, 0}, "S1", 40);
  h.Pon({7, 0}, "S2", 9);
  TfHonorarios w;
  Elige(w.CbMed, "DRA. BRAVO");
  // Each case sets the input box answer, and the answer to the confirmation when one is asked,
  // then checks the messages and the stored rows. The cases run in order on the same data, so each
  // one starts from the rows the previous one left.
  const struct {
    const char* texto;
    int respuesta;  // to the question for 0
    const char* mensaje;
    const char* niveles;
  } cases[] = {
      {"abc", 0, "abc no es un número válido.", "7/0/S2=9 8/0/S1=40"},
      {"", 0, " no es un número válido.", "7/0/S2=9 8/0/S1=40"},
      {"150", 0, "El porcentaje de honorarios debe estar entre 0 y 100.", "7/0/S2=9 8/0/S1=40"},
      {"0", mbNo, "¿ Seguro que quiere poner todos los % a 0 ?", "7/0/S2=9 8/0/S1=40"},
      {"20", 0, "", "7/0/S2=9 8/0/S1=20 8/0/S2=20"},
      {"0", mbYes, "¿ Seguro que quiere poner todos los % a 0 ?", "7/0/S2=9"},
  };
  for (const auto& c : cases) {
    MessageRecorder rec;
    // A zero `respuesta` means no confirmation is expected, so no answer is set for it.
    if (c.respuesta) rec.Answer(c.respuesta);
    QString prompt;
    // The input box is answered with the case's text and not cancelled. Its title and label are
    // kept for checking.
    AnswerInputBox(c.texto, false, [&](TfInputbox* b) { prompt = b->windowTitle() + ": " + b->Label1->text(); });
    w.PonerATodos();
    // The prompt is the same in every case, including the ones that are refused.
    EXPECT_EQ(prompt, "Poner un % a todos: Esta opción le permite introducir un mismo % a todos los servicios y en el "
                      "nivel activo.\r\nIntroduzca el %");
    EXPECT_EQ(rec.Texts().join('\n'), c.mensaje) << c.texto;
    EXPECT_EQ(Honorarios::Niveles(), c.niveles) << c.texto;
  }
  // Doctor 8's level-2 rows were removed by the last case, and there are no level-1 rows, so the
  // grid is blank.
  EXPECT_EQ(Rejilla(w), "S1:// S2://");
}

TEST(TfHonorarios, CopyAndDeletePagesRunOnExactlyTheCheckedDoctorsAndLogEachStep) {
  Honorarios h;
  h.app.Exec("insert into medicos (id,nombre,activo,tipo) values (9,'DR. CANO','S','M')");
  h.Pon({7, 0}, "S1", 15);
  h.Pon({8, 0}, "S2", 50);
  h.Pon({9, 0}, "S2", 60);
  TfHonorarios w;
  w.BbCopiar->click();
  ASSERT_EQ(w.Paginas->currentWidget(), w.TsCopiar);
  {
    MessageRecorder rec;
    // With level 3 and "selected insurers" on, the insurer list is enabled. A copy with nothing
    // chosen lists all three missing items in one message.
    w.Copia->CbNivel3->setChecked(true);
    w.Copia->RbSeleccionados->setChecked(true);
    EXPECT_TRUE(w.Copia->ClbSeguros->isEnabled());
    w.BbCopiarOk->click();
    EXPECT_EQ(rec.Texts(), QStringList{"Seleccione el médico origen.\r\nSeleccione algún médico de destino.\r\n"
                                       "Seleccione algún seguro.\r\n"});
    // Without level 3 the insurer list is disabled, and the message asks for the levels instead.
    w.Copia->CbNivel3->setChecked(false);
    EXPECT_FALSE(w.Copia->ClbSeguros->isEnabled());
    w.BbCopiarOk->click();
    EXPECT_EQ(rec.Texts().last(), "Seleccione el médico origen.\r\nSeleccione algún médico de destino.\r\n"
                                  "Seleccione los % que quiere copiar (nivel 2 / nivel 3).\r\n");
  }
  Elige(w.CbMedOrigen, "DR. ALBA");
  QStringList destinos;
  for (int i = 0; i < w.ClbDestino->count(); ++i) destinos << w.ClbDestino->item(i)->text();
  // The origin doctor is left out of the destination list.
  EXPECT_FALSE(destinos.contains("DR. ALBA"));
  EXPECT_TRUE(destinos.contains("DRA. BRAVO"));
  w.ClbDestino->SetChecked(int(destinos.indexOf("DRA. BRAVO")), true);
  w.Copia->CbNivel2->setChecked(true);
  // Only DRA. BRAVO is checked. Her level-2 rows are replaced by doctor 7's S1=15, and DR. CANO
  // keeps S2=60.
  w.BbCopiarOk->click();
  EXPECT_EQ(w.Paginas->currentWidget(), w.TsLog);
  EXPECT_TRUE(w.BbLogAtras->isEnabled());
  // The log page shows four entries, and the last one carries the OK image.
  ASSERT_EQ(w.Log->Count(), 4);
  EXPECT_EQ(w.Log->Text(2), "Copiando % nivel 2 de DR. ALBA --> DRA. BRAVO");
  EXPECT_EQ(w.Log->Text(3), "Copia terminada.");
  EXPECT_EQ(w.Log->ImageIndex(3), TfrGridInfo::IMG_OK);
  EXPECT_EQ(Honorarios::Niveles(), "7/0/S1=15 8/0/S1=15 9/0/S2=60");
  Foto(w, "honorarios_log.png");
  // "Atrás" on the log returns to the page that started the run.
  w.BbLogAtras->click();
  Foto(w, "honorarios_copiar.png");
  EXPECT_EQ(w.Paginas->currentWidget(), w.TsCopiar);
  w.BbCopiarAtras->click();
  EXPECT_EQ(w.Paginas->currentWidget(), w.TsPrincipal);

  // The delete page opened twice lists the doctors afresh; only the checked one loses its level 2.
  for (int vez = 0; vez < 2; ++vez) {
    // Opening and leaving the delete page twice must leave no doctor checked the third time.
    w.BbBorrar->click();
    ASSERT_EQ(w.Paginas->currentWidget(), w.TsBorrar);
    w.BbBorrarAtras->click();
  }
  w.BbBorrar->click();
  for (int i = 0; i < w.ClbBorrarMed->count(); ++i) {
    EXPECT_FALSE(w.ClbBorrarMed->Checked(i));
    if (w.ClbBorrarMed->item(i)->text() == "DR. CANO") w.ClbBorrarMed->SetChecked(i, true);
  }
  w.Borrado->CbNivel2->setChecked(true);
  {
    MessageRecorder rec;
    // Answering No to the warning keeps the delete page and deletes nothing. Answering Yes then
    // runs the delete.
    rec.Answer(mbNo);
    w.BbBorrarOk->click();
    EXPECT_EQ(rec.Texts(), QStringList{"Este proceso es irreversible. ¿ Desea continuar ?"});
    EXPECT_EQ(w.Paginas->currentWidget(), w.TsBorrar);
    rec.Answer(mbYes);
    w.BbBorrarOk->click();
  }
  // Only DR. CANO's level-2 row is gone.
  EXPECT_EQ(Honorarios::Niveles(), "7/0/S1=15 8/0/S1=15");
  ASSERT_EQ(w.Log->Count(), 3);
  EXPECT_EQ(w.Log->Text(1), "Borrando % nivel 2 de DR. CANO");
  EXPECT_EQ(w.Log->Text(2), "Proceso de borrado terminado.");
  w.BbLogAtras->click();
  EXPECT_EQ(w.Paginas->currentWidget(), w.TsBorrar);
}

TEST(TfHonorarios, ARunThatFailsEndsItsLogWithTheErrorAndLetsTheUserGoBack) {
  Honorarios h;
  h.Pon({7, 0}, "S1", 15);
  h.Pon({8, 0}, "S2", 50);
  TfHonorarios w;
  w.BbBorrar->click();
  // Every doctor is checked and level 2 is selected. The commit is refused, so the whole delete
  // fails.
  for (int i = 0; i < w.ClbBorrarMed->count(); ++i) w.ClbBorrarMed->SetChecked(i, true);
  w.Borrado->CbNivel2->setChecked(true);
  {
    CommitsRefused refused(h.app);
    refused.Refuse(true);
    MessageRecorder rec;
    rec.Answer(mbYes);
    w.BbBorrarOk->click();
    refused.Refuse(false);
  }
  // Whatever the log shows before, its last entry is the error, with the error image.
  ASSERT_GE(w.Log->Count(), 2);
  EXPECT_EQ(w.Log->ImageIndex(w.Log->Count() - 1), TfrGridInfo::IMG_ERROR);
  EXPECT_TRUE(w.Log->Text(w.Log->Count() - 1).startsWith("Error: no se ha guardado ningún cambio."));
  EXPECT_TRUE(w.BbLogAtras->isEnabled());
  // Both rows are still stored.
  EXPECT_EQ(Honorarios::Niveles(), "7/0/S1=15 8/0/S2=50");
}

// The level-1 report's order follows the radio choice: by code, A0 before S1, or by name, CONSULTA
// before ZETA. The level-2 report gives each doctor a page, with level 3 only when asked.
TEST(TfHonorarios, TheLevelReportsListByCodeOrNameAndGiveEachDoctorAPage) {
  Honorarios h;
  h.app.Exec("insert into servicios (id,codigo,nombre,iva) values (3,'A0','ZETA',0)");
  h.Pon({0, 0}, "S1", 10);
  h.Pon({0, 0}, "A0", 20);
  h.Pon({7, 0}, "S1", 12);
  h.Pon({7, 5}, "S2", 30);
  h.Pon({8, 0}, "S2", 40);
  TfHonorarios w;
  QString error;
  {
    TklReport r;
    // By code, A0 (ZETA, 20) comes before S1 (CONSULTA, 10).
    ASSERT_TRUE(w.PreparaNivel1(r, &error)) << error.toStdString();
    EXPECT_TRUE(Paginas(r).join('|').contains("A0|ZETA|20|S1|CONSULTA|10")) << Paginas(r).join('|').toStdString();
  }
  w.RbPorNombre->setChecked(true);
  {
    TklReport r;
    ASSERT_TRUE(w.PreparaNivel1(r, &error)) << error.toStdString();
    EXPECT_TRUE(Paginas(r).join('|').contains("S1|CONSULTA|10|A0|ZETA|20")) << Paginas(r).join('|').toStdString();
  }
  w.CbIncluirNivel3->setChecked(true);
  {
    TklReport r;
    ASSERT_TRUE(w.PreparaNivel2(r, &error)) << error.toStdString();
    const QStringList p = Paginas(r);
    // One page per doctor who has rows: DR. ALBA, with his level-3 SANITAS row, and DRA. BRAVO.
    ASSERT_EQ(p.size(), 2) << p.join("\n").toStdString();
    EXPECT_TRUE(p[0].contains("Honorarios de nivel 2 y 3|")) << p[0].toStdString();
    EXPECT_TRUE(p[0].contains("DR. ALBA|TODOS LOS SEGUROS (nivel 2)|S1|CONSULTA|12|SANITAS (nivel 3)|S2|CURA|30"))
        << p[0].toStdString();
    EXPECT_TRUE(p[1].contains("DRA. BRAVO|TODOS LOS SEGUROS (nivel 2)|S2|CURA|40")) << p[1].toStdString();
  }
  w.CbIncluirNivel3->setChecked(false);
  // With one doctor chosen and level 3 off, neither the SANITAS row nor the other doctor is
  // printed.
  Elige(w.CbMedListado, "DR. ALBA");
  {
    TklReport r;
    ASSERT_TRUE(w.PreparaNivel2(r, &error)) << error.toStdString();
    const QString todo = Paginas(r).join('|');
    EXPECT_TRUE(todo.contains("Honorarios de nivel 2|")) << todo.toStdString();
    EXPECT_TRUE(todo.contains("DR. ALBA|TODOS LOS SEGUROS (nivel 2)|S1|CONSULTA|12")) << todo.toStdString();
    EXPECT_FALSE(todo.contains("SANITAS")) << todo.toStdString();
    EXPECT_FALSE(todo.contains("BRAVO")) << todo.toStdString();
  }
}

}  // namespace
