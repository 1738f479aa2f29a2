/*
 * Tests the statistics in three layers. TopLista and the number formatters are called directly.
 * TdmEstadisticas::Calcular runs per statistic and filter over seeded visits and invoices. The
 * TfEstadisticas and TfEstDiag windows are checked for their table, chart, printout and CSV
 * export. Each TEST builds its own TestApp and seeds rows with the datoslistados helpers before
 * reading anything. Exports go through Exportado, which answers the save dialog with a file in a
 * temporary directory and returns the bytes written there.
 */
#include <gtest/gtest.h>

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QTabWidget>
#include <QTreeWidget>

#include "core/filedialogs.h"
#include "core/msgbox.h"
#include "core/report/tklreport.h"
#include "core/tdm.h"
#include "core/widgets/tfrfechas.h"
#include "core/widgets/tklcombobox.h"
#include "datoslistados.h"
#include "lists/informeestadisticas.h"
#include "lists/tdmestadisticas.h"
#include "lists/tfestadisticas.h"
#include "lists/tfestdiag.h"
#include "testenv.h"

namespace {

// Turns rows into "nombre=valor" strings so a whole result compares in one EXPECT_EQ; a row with
// an empty name gives "=n".
QStringList Nombres(const std::vector<TFilaEst>& filas) {
  QStringList out;
  for (const TFilaEst& f : filas) out << f.nombre + "=" + QString::number(f.valor);
  return out;
}

// Doctor i (1..n) has i visits in 2024; one more at 20:00 on the 31/12 for the last one.
void Medicos(TestApp& app, int n) {
  AddPaciente(app, {1, "UNO"});
  int id = 0;
  for (int m = 1; m <= n; ++m) {
    // Two-digit numbers make alphabetical order match numerical order, so DR. 01 sorts first by
    // name and DR. 12 first by count.
    AddMedico(app, 100 + m, QStringLiteral("DR. %1").arg(m, 2, 10, QChar('0')));
    // Visits cycle through the months on day 5, so doctor m adds m visits and doctors 1..12 total
    // 1+2+...+12 = 78.
    for (int v = 0; v < m; ++v) AddVisita(app, ++id, 1, QDateTime(QDate(2024, 1 + v % 12, 5), QTime(9, 0)), 100 + m);
  }
  // 20:00 on the last day checks that the upper bound covers the whole day; doctor n ends with n+1
  // visits (13 when n is 12).
  AddVisita(app, ++id, 1, QDateTime(QDate(2024, 12, 31), QTime(20, 0)), 100 + n);
  // Dated in the next year, so it must never reach a 2024 count.
  AddVisita(app, ++id, 1, QDateTime(QDate(2025, 1, 1), QTime(0, 0)), 101);  // outside
}

// Insurer 20 "SALUD", doctors 50 "DR. A" and 51 "DR. B", patient 1 "UNO" with visit 1 on the
// 01/03/2024 to DR. A through SALUD.
void SeguroYMedicos(TestApp& app) {
  AddSeguro(app, 20, "SALUD");
  AddMedico(app, 50, "DR. A");
  AddMedico(app, 51, "DR. B");
  AddPaciente(app, {1, "UNO"});
  AddVisita(app, 1, 1, QDateTime(QDate(2024, 3, 1), QTime(9, 0)), 50, 20);
}

// What `exportar` writes, the save dialog answered with a file once its suggested name is checked.
QByteArray Exportado(const std::function<void()>& exportar, const QString& nombre) {
  // The directory lives until the function returns, which is after the file has been read.
  QTemporaryDir dir;
  FileDialogRecorder dialogs;
  dialogs.onDialog = [&](const FileDialogRequest& q) {
    EXPECT_TRUE(q.fileName.startsWith(nombre)) << q.fileName.toStdString();
    // Answers with the first filter offered, so the export keeps its default format.
    return FileDialogAnswer{{dir.filePath("e.csv")}, q.filters.at(0)};
  };
  exportar();
  QFile f(dir.filePath("e.csv"));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  return f.readAll();
}

}  // namespace

TEST(Estadisticas, TopListKeepsTheFirstNAndSumsTheRestIntoOtros) {
  std::vector<TFilaEst> filas;
  // Values go in descending order, 12 down to 1, the way a sorted result arrives.
  for (int i = 12; i >= 1; --i) filas.push_back({i, QString::number(i), i});
  struct Caso {
    int n;
    size_t filas;
    qint64 otros;  // -1: none
  };
  // With values 12..1: n=10 keeps 12..3 and sums 2+1 into OTROS (11 rows); n at or above the row
  // count adds no OTROS; n=0 leaves only OTROS, holding 1+...+12 = 78.
  for (const Caso& c : std::vector<Caso>{{10, 11, 2 + 1}, {12, 12, -1}, {20, 12, -1}, {0, 1, 78}}) {
    const std::vector<TFilaEst> top = TopLista(filas, c.n);
    ASSERT_EQ(top.size(), c.filas) << c.n;
    if (c.otros < 0) {
      EXPECT_NE(top.back().nombre, "OTROS") << c.n;
    } else {
      EXPECT_EQ(top.back().nombre, "OTROS") << c.n;
      EXPECT_EQ(top.back().valor, c.otros) << c.n;
    }
  }
  // With the flag the integer has four implied decimals: 12345678 is 1234,5678, shown rounded as
  // 1.234,57. Without it the integer gets dot thousands separators.
  EXPECT_EQ(TextoValor(12345678, true), "1.234,57");
  EXPECT_EQ(TextoValor(1234567, false), "1.234.567");
  EXPECT_EQ(TextoPorcentaje(1, 3), "33,33");
  // A zero total gives 0,00 instead of dividing by zero.
  EXPECT_EQ(TextoPorcentaje(1, 0), "0,00");
}

TEST(TfEstadisticas, TwelveDoctorsShowTenAndOtrosInTableChartAndPrintout) {
  TestApp app;
  Medicos(app, 12);
  MessageRecorder msgs;
  TfEstadisticas w(TEstadistica::PacientesMedico);
  w.show();
  w.FrFechas->Dtp1->setDate(QDate(2024, 1, 1));
  w.FrFechas->Dtp2->setDate(QDate(2024, 12, 31));
  ASSERT_TRUE(w.Calcular());
  // 78 seeded visits plus the one at 20:00 on the 31/12; the 2025 visit stays out.
  EXPECT_EQ(w.Resultado().total, 78 + 1);  // the visit at 20:00 on the last day counts
  // The table lists all twelve doctors even though the chart keeps only ten.
  EXPECT_EQ(w.Tabla->rowCount(), 12);
  EXPECT_EQ(w.Tabla->item(0, 0)->text(), "DR. 01");  // by name
  EXPECT_EQ(w.Tabla->item(0, 3)->text(), "DR. 12");  // by count
  // Column 4 is the count beside the by-count name: DR. 12 with 12+1 visits.
  EXPECT_EQ(w.Tabla->item(0, 4)->text(), "13");
  auto* series = qobject_cast<QBarSeries*>(w.GrBarras->chart()->series().value(0));
  ASSERT_NE(series, nullptr);
  auto* eje = qobject_cast<QBarCategoryAxis*>(w.GrBarras->chart()->axes(Qt::Horizontal).value(0));
  ASSERT_NE(eje, nullptr);
  // Ten doctors plus OTROS make 11 categories, with OTROS last.
  ASSERT_EQ(eje->count(), 11);
  EXPECT_EQ(eje->at(10), "OTROS");
  EXPECT_EQ(series->barSets().at(0)->at(10), 1 + 2);  // DR. 01 and DR. 02
  EXPECT_EQ(series->barSets().at(0)->at(0), 13);
  // Changing the top spin box rebuilds the chart, so the axis is fetched again; top 0 folds every
  // doctor into OTROS.
  w.EdTop->setValue(0);
  eje = qobject_cast<QBarCategoryAxis*>(w.GrBarras->chart()->axes(Qt::Horizontal).value(0));
  ASSERT_EQ(eje->count(), 1);
  EXPECT_EQ(eje->at(0), "OTROS");
  // Back to 10 so the printout uses the same top as the first chart.
  w.EdTop->setValue(10);

  TklReport r;
  w.Preparar(r);
  const QStringList t = Textos(r);
  EXPECT_TRUE(t.contains("Estadísticas de pacientes por médico.   Del 01/01/2024 hasta 31/12/2024"));
  EXPECT_TRUE(t.contains("Orden alfabético"));
  EXPECT_TRUE(t.contains("79"));          // the total under both columns
  // 13/79 = 0,16455..., printed with two decimals.
  EXPECT_TRUE(t.contains("16,46 %"));     // 13 of 79
  // No message box was raised up to here.
  EXPECT_EQ(msgs.Texts().join("|"), "");

  // No visits: the message, and nothing read.
  w.FrFechas->Dtp1->setDate(QDate(2020, 1, 1));
  w.FrFechas->Dtp2->setDate(QDate(2020, 1, 2));
  EXPECT_FALSE(w.Calcular());
  EXPECT_EQ(msgs.Texts().join("|"), "No hay pacientes en este rango de fechas");
  EXPECT_EQ(msgs.messages.back().title, "¡ Atención !");
}

TEST(TfEstadisticas, VisitsPerInsurerAndMonthAndTheExportOfTheGroups) {
  TestApp app;
  SeguroYMedicos(app);
  AddVisita(app, 2, 1, QDateTime(QDate(2024, 3, 9), QTime(9, 0)), 51, 20);
  AddVisita(app, 3, 1, QDateTime(QDate(2024, 12, 31), QTime(23, 30)), 50);  // no insurer
  TdmEstadisticas dm(Tdm->Ibt);
  // The third filter value is the year and the fourth a doctor; here only the dates bound the
  // range.
  TResultadoEst r = dm.Calcular(TEstadistica::PacientesSeguro, {QDate(2024, 1, 1), QDate(2024, 12, 31)});
  // Visit 3 has no insurer, so it forms its own group with an empty name, sorted before SALUD.
  EXPECT_EQ(Nombres(r.filas), (QStringList{"=1", "SALUD=2"}));
  // Doctor 51 (DR. B) only has visit 2.
  r = dm.Calcular(TEstadistica::PacientesSeguro, {QDate(2024, 1, 1), QDate(2024, 12, 31), 0, 51});
  EXPECT_EQ(Nombres(r.filas), (QStringList{"SALUD=1"}));
  // By month only the year counts: DR. A's visits fall in March and at 23:30 on the last day of
  // December.
  r = dm.Calcular(TEstadistica::PacientesMes, {{}, {}, 2024, 50});
  ASSERT_EQ(r.filas.size(), 12u);
  EXPECT_EQ(r.filas[2].nombre, "Marzo");
  EXPECT_EQ(r.filas[2].valor, 1);
  EXPECT_EQ(r.filas[11].valor, 1);
  EXPECT_EQ(r.total, 2);
  // The chart labels months by their short names; Dic is December.
  const TDatosGrafico g = DatosGrafico(TEstadistica::PacientesMes, r, 10);
  EXPECT_EQ(g[11].first, "Dic");

  MessageRecorder msgs;
  TfEstadisticas w(TEstadistica::PacientesSeguro);
  w.show();
  w.FrFechas->Dtp1->setDate(QDate(2024, 1, 1));
  w.FrFechas->Dtp2->setDate(QDate(2024, 12, 31));
  // Calcular is not called on this window; the exported file still has to hold SALUD's row.
  const QByteArray csv = Exportado([&] { w.Exportar(); }, "Estadisticas de pacientes por seguro");
  EXPECT_TRUE(csv.startsWith("SEGURO;VISITAS;NOMBRE;")) << csv.toStdString();
  // Each row carries the insurer id, its visit count and its name.
  EXPECT_TRUE(csv.contains("20;2;SALUD;")) << csv.toStdString();

  TfEstadisticas mes(TEstadistica::PacientesMes);
  mes.show();
  // The year spin box drives the monthly statistic, and 2023 has no visits.
  mes.EdAnio->setValue(2023);
  EXPECT_FALSE(mes.Calcular());
  EXPECT_EQ(msgs.messages.back().text, "No hay pacientes en este año");
}

TEST(Estadisticas, InvoicingNetOfWithholdingPerLineDoctorAndByMonthAndInsurer) {
  TestApp app;
  SeguroYMedicos(app);
  // Company 2 only owns the insurer's invoice.
  app.Exec("insert into empresas (id,nombre) values (1,'CLINICA')");
  app.Exec("insert into empresas (id,nombre) values (2,'OTRA')");
  // Invoice 1: visit 1, 15 % withheld; invoice 2: a monthly invoice to an insurer (no visit).
  app.Exec("insert into fracab (id,idempresa,idseguro,idvisita,fecha,irpfpor,importe) "
           "values (1,1,1,1,'2024-03-01',15,85)");
  app.Exec("insert into fracab (id,idempresa,idseguro,idvisita,fecha,irpfpor,importe) "
           "values (2,2,20,-1,'2024-12-31',12.5,40.10)");
  AddServicio(app, 1, 1, "A", 50, 50, 2);
  app.Exec("update fralin set idfra=1 where id=1");
  AddServicio(app, 2, 1, "B", 51, 20.05, 2);
  app.Exec("update fralin set idfra=2 where id=2");
  AddServicio(app, 3, 1, "C", 99, 1, 1);  // a doctor that does not exist
  app.Exec("update fralin set idfra=2 where id=3");
  TdmEstadisticas dm(Tdm->Ibt);
  const TFiltroEst anio{QDate(2024, 1, 1), QDate(2024, 12, 31)};
  TResultadoEst r = dm.Calcular(TEstadistica::FacturacionMedico, anio);
  // 2 x 50,00 less 15 % = 85,00; 2 x 20,05 less 12 % (12,5 rounded to even) = 35,288; 1 less 12 %.
  EXPECT_EQ(Nombres(r.filas), (QStringList{"DR. A=850000", "DR. B=352880", "No encontrado=8800"}));
  EXPECT_EQ(TextoValor(r.filas[0].valor, true), "85,00");
  r = dm.Calcular(TEstadistica::FacturacionMes, {{}, {}, 2024});
  // By month the sums match the invoices' importe, 85 in March and 40,10 on the 31/12, rather than
  // the net line totals.
  EXPECT_EQ(r.filas[2].valor, 850000);
  EXPECT_EQ(r.filas[11].valor, 401000);
  r = dm.Calcular(TEstadistica::FacturacionMes, {{}, {}, 2024, 50});  // the invoice without visit goes
  EXPECT_EQ(r.filas[11].valor, 0);
  EXPECT_EQ(r.total, 850000);
  // The sixth filter value 2 matches company 2, which owns only invoice 2, so 40,10 remains.
  r = dm.Calcular(TEstadistica::FacturacionMes, {{}, {}, 2024, 0, 0, 2});
  EXPECT_EQ(r.total, 401000);
  r = dm.Calcular(TEstadistica::FacturacionSeguro, anio);
  // Invoice 1, whose idseguro 1 is not a seeded insurer, is reported under PRIVADO.
  EXPECT_EQ(Nombres(r.filas), (QStringList{"PRIVADO=850000", "SALUD=401000"}));
  // Ending the range on the 30/12 drops invoice 2, which is dated the 31/12.
  r = dm.Calcular(TEstadistica::FacturacionSeguro, {QDate(2024, 1, 1), QDate(2024, 12, 30)});
  EXPECT_EQ(Nombres(r.filas), (QStringList{"PRIVADO=850000"}));
}

TEST(Estadisticas, DiagnosesByCodeBeginningsLiterallyToTheDayAfterTheRange) {
  TestApp app;
  AddSeguro(app, 20, "SALUD");
  AddMedico(app, 50, "DR. A");
  AddPaciente(app, {1, "UNO"});
  int id = 0;
  // "A0%" is a real catalogue code, so the tests can check that a wildcard in the search text is
  // taken literally.
  for (const char* c : {"A01", "A0%", "B20", "B30", "C10"})
    app.Exec("insert into ciedia (id,codigo,capitulo,seccion,\"DESC\") values (?,?,1,1,?)",
             {++id, QString(c), "DESC " + QString(c)});
  AddVisita(app, 1, 1, QDateTime(QDate(2024, 3, 10), QTime(9, 0)), 50, 20);
  // 00:00 on the day after the range still counts; one minute later does not.
  AddVisita(app, 2, 1, QDateTime(QDate(2024, 4, 1), QTime(0, 0)), 50);
  AddVisita(app, 3, 1, QDateTime(QDate(2024, 4, 1), QTime(0, 1)), 50);  // outside
  int c = 0;
  auto diag = [&](int visita, const char* codigo) {
    app.Exec("insert into ciepax (id,historia,idvis,usuario,coddiag) values (?,1,?,0,?)", {++c, visita, QString(codigo)});
  };
  diag(1, "A01");
  diag(2, "A01");
  diag(2, "B20");
  diag(1, "B30");
  diag(1, "C10");
  diag(3, "A01");
  diag(1, "A0%");
  diag(1, "Z99");  // not in the catalogue: left out
  TdmEstadisticas dm(Tdm->Ibt);
  // Opens March 2024's diagnoses for the given text and insurer, then returns every row's CODDIAG,
  // sorted and joined by commas.
  auto codigos = [&](const QString& texto, int seguro = 0) {
    dm.AbrirDiagnosticos(texto, seguro, QDate(2024, 3, 1), QDate(2024, 3, 31));
    QStringList out;
    for (int r = 0; r < dm.IbqDiag.RecordCount(); ++r)
      out << dm.IbqDiag.RowText(r, dm.IbqDiag.FieldIndex("CODDIAG"));
    out.sort();
    return out.join(",");
  };
  // Empty text keeps every catalogued diagnosis of visits 1 and 2; Z99 and visit 3 stay out.
  EXPECT_EQ(codigos(""), "A0%,A01,A01,B20,B30,C10");
  // Words match case-insensitively as code beginnings, any of them: a0 gives A0% and both A01, and
  // B2 gives B20.
  EXPECT_EQ(codigos("a0 B2"), "A0%,A01,A01,B20");
  EXPECT_EQ(codigos("A0%"), "A0%");  // the wildcard is a character of the code
  // No code begins with a percent sign, and the quote stays part of the searched text.
  EXPECT_EQ(codigos("%"), "");
  EXPECT_EQ(codigos("' or 1=1"), "");
  // Insurer 20 keeps only visit 1, so visit 2's A01 and B20 go.
  EXPECT_EQ(codigos("", 20), "A0%,A01,B30,C10");
  codigos("A01 B2");
  // Resumen groups the open rows by first letter and counts each code; A01 appears on two visits.
  const std::vector<TGrupoDiag> g = dm.Resumen();
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[0].letra, QChar('A'));
  ASSERT_EQ(g[0].lineas.size(), 1u);
  EXPECT_EQ(g[0].lineas[0].codigo, "A01");
  EXPECT_EQ(g[0].lineas[0].num, 2);
  EXPECT_EQ(g[0].lineas[0].desc, "DESC A01");
  EXPECT_EQ(g[1].letra, QChar('B'));
  EXPECT_EQ(g[1].lineas[0].num, 1);
  // The insurer name comes from the visit; the patient has none.
  EXPECT_EQ(dm.IbqDiag.RowText(0, dm.IbqDiag.FieldIndex("NOMSEGURO")), "SALUD");  // by visit ID
  EXPECT_EQ(dm.IbqDiag.RowText(0, dm.IbqDiag.FieldIndex("APPNOM")), "UNO");
  EXPECT_EQ(dm.IbqDiag.RowText(0, dm.IbqDiag.FieldIndex("DESC")), "DESC A01");
  EXPECT_EQ(dm.IbqDiag.RowText(2, dm.IbqDiag.FieldIndex("NOMSEGURO")), "");  // visit 2 has no insurer

  // The window: the summary tab export.
  MessageRecorder msgs;
  TfEstDiag w;
  w.show();
  w.EdDiag->setText("A01 B2");
  w.FrFechas->Dtp1->setDate(QDate(2024, 3, 1));
  w.FrFechas->Dtp2->setDate(QDate(2024, 3, 31));
  // Ver fills the summary tree with one top-level item per letter.
  w.Ver();
  EXPECT_EQ(w.TvResumen->topLevelItemCount(), 2);
  // With tab 1 current the export writes the summary, and its suggested name says so.
  w.PageControl1->setCurrentIndex(1);
  const QByteArray csv = Exportado([&] { w.Exportar(); }, "Estadisticas de diagnosticos Resumen");
  // Rows end in CRLF, and every field, the last one too, is followed by a semicolon.
  EXPECT_TRUE(csv.startsWith("Codigo;Descripcion diagnostico;Numero;\r\nA01;DESC A01;2;\r\nB20;DESC B20;1;"))
      << csv.toStdString();
  EXPECT_EQ(msgs.Texts().join("|"), "");
}
