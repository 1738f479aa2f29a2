// The built-in label, appointment and prescription templates, filled and written to PDF.
#include <QBuffer>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/builtintemplates.h"
#include "core/db/dataset.h"
#include "core/msgbox.h"
#include "core/report/labels.h"
#include "core/report/tklreport.h"
#include "core/tdm.h"
#include "tests/core/report/reporttest.h"
#include "testenv.h"

using namespace report;

namespace {

constexpr double kPtPerMm = 72 / 25.4;

// ASSERT_TRUE may only be used in a function returning void. On failure it returns from this
// helper with the error text from LoadFromBytes printed, and the calling test carries on.
void LoadBuiltIn(TklReport& r, const char* file) {
  QString error;
  ASSERT_TRUE(r.LoadFromBytes(BuiltInTemplateContent(QString::fromLatin1(file)), &error)) << error.toStdString();
}

// "Page size:  283.465 x 198.425 pts" of the first page, in millimetres.
QSizeF PdfPageSizeMm(const QString& pdf) {
  // Splitting on spaces and skipping empty parts turns "283.465 x 198.425 pts" into four parts, so
  // the width is part 0 and the height is part 2. With fewer than three parts, as when pdfinfo
  // gives no such line or does not run, the result is an empty size.
  const QStringList parts = rt::PdfInfoField(pdf, QStringLiteral("Page size")).split(u' ', Qt::SkipEmptyParts);
  if (parts.size() < 3) return {};
  return QSizeF(parts[0].toDouble() / kPtPerMm, parts[2].toDouble() / kPtPerMm);
}

// Fills one row with the fields the label templates read. APELLIDOS and APPNOM are built from the
// parts, so "Ruiz", "Gil", "Ana" gives "Ruiz Gil" and "Ruiz Gil, Ana".
void AddPatient(MemTable& t, int historia, const QString& app1, const QString& app2, const QString& nombre) {
  const int row = t.Append();
  t.SetValue(row, QStringLiteral("HISTORIA"), historia);
  t.SetValue(row, QStringLiteral("NOMBRE"), nombre);
  t.SetValue(row, QStringLiteral("APP1"), app1);
  t.SetValue(row, QStringLiteral("APP2"), app2);
  t.SetValue(row, QStringLiteral("APELLIDOS"), app1 + u' ' + app2);
  t.SetValue(row, QStringLiteral("APPNOM"), app1 + u' ' + app2 + QStringLiteral(", ") + nombre);
}

// Encodes a solid-colour image to PNG bytes in memory, in the form a blob field holds a picture.
QByteArray Png(const QColor& color, QSize size) {
  QImage img(size, QImage::Format_RGB32);
  img.fill(color);
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  return bytes;
}

}  // namespace

// The surnames and name carry quotes and square brackets, which must reach the PDF exactly as
// typed. The page size is read back from pdfinfo and checked to within 0.01 mm of 100 x 70.
TEST(ReportLabels, PatientLabelIsOne100x70PageWithTheRowAsTyped) {
  TklReport r;
  LoadBuiltIn(r, "EtiquetaPaciente.fr3");
  MemTable cds = NewCdsEtiPac();
  AddPatient(cds, 1234, QStringLiteral("O'Connor"), QStringLiteral("[Pérez] García"), QStringLiteral("Ana 'María' [x]"));
  r.SetDataSet(QStringLiteral("Etiquetas"), cds);
  ASSERT_TRUE(r.PrepareReport());
  ASSERT_EQ(r.Prepared().PageCount(), 1);

  QTemporaryDir dir;
  const QString pdf = dir.filePath(QStringLiteral("etiqueta.pdf"));
  QString error;
  ASSERT_TRUE(r.ExportPdfTo(pdf, {}, &error)) << error.toStdString();
  const QSizeF size = PdfPageSizeMm(pdf);
  EXPECT_NEAR(size.width(), 100, 0.01);
  EXPECT_NEAR(size.height(), 70, 0.01);
  EXPECT_EQ(rt::PdfInfoField(pdf, QStringLiteral("Pages")), QStringLiteral("1"));
  const QString text = rt::PdfText(pdf);
  // Both the row's values and the template's fixed texts must appear in the extracted text; on
  // failure the whole text is printed.
  for (const char* expected : {"O'Connor [Pérez] García", "Ana 'María' [x]", "Historia nº 1234", "Etiqueta de pacientes"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
}

TEST(ReportLabels, OneLabelPerRowAndTheVisitLabelShowsItsDate) {
  TklReport r;
  LoadBuiltIn(r, "EtiquetaVisita.fr3");
  MemTable cds = NewCdsEtiVis();
  // Row i gets historia 100+i, visit 500+i and the date 5+i March 2024. Row 0 is therefore
  // expected as "Visita nº 500", "Fecha 05/03/2024" and "Historia nº 100". The leading 0 of the
  // day is written into the expected pattern, so this holds only for days under 10.
  for (int i = 0; i < 3; ++i) {
    AddPatient(cds, 100 + i, QStringLiteral("Ruiz"), QStringLiteral("Gil"), QStringLiteral("Paciente %1").arg(i));
    cds.SetValue(i, QStringLiteral("VISITA"), 500 + i);
    cds.SetValue(i, QStringLiteral("FECHA"), QDate(2024, 3, 5 + i));
  }
  r.SetDataSet(QStringLiteral("Etiquetas"), cds);
  r.PrepareReport();
  // One page per row, each listing its texts in the order the template places them.
  ASSERT_EQ(r.Prepared().PageCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(rt::PageTexts(r.Prepared().pages[size_t(i)]),
              QStringList({QStringLiteral("Ruiz Gil"), QStringLiteral("Paciente %1").arg(i), QStringLiteral("Visita nº %1").arg(500 + i),
                           QStringLiteral("Fecha 0%1/03/2024").arg(5 + i), QStringLiteral("Historia nº %1").arg(100 + i)}));
  }
  // An empty table prints no label.
  MemTable none = NewCdsEtiVis();
  r.SetDataSet(QStringLiteral("Etiquetas"), none);
  // With no rows the report still yields a single page, and that page has no text on it.
  r.PrepareReport();
  ASSERT_EQ(r.Prepared().PageCount(), 1);
  EXPECT_TRUE(rt::PageTexts(r.Prepared().pages[0]).isEmpty());
}

TEST(ReportLabels, LabelFromThePatientsTable) {
  TestApp app;
  // The patient goes through the database set up by TestApp and comes back as a live db::DataSet.
  // The same template therefore prints from a query as well as from a MemTable.
  app.Exec("insert into pacientes (historia, nombre, app1, app2, apellidos) values (?, ?, ?, ?, ?)",
           {4321, QStringLiteral("José"), QStringLiteral("Núñez"), QStringLiteral("D'Alba"), QStringLiteral("Núñez D'Alba")});
  db::DataSet pac(Tdm->Ibt);
  pac.Open(QStringLiteral("select * from pacientes where historia = ?"), {4321});
  TklReport r;
  LoadBuiltIn(r, "EtiquetaPaciente.fr3");
  r.SetDataSet(QStringLiteral("Etiquetas"), pac);
  r.PrepareReport();
  ASSERT_EQ(r.Prepared().PageCount(), 1);
  EXPECT_EQ(rt::PageTexts(r.Prepared().pages[0]), QStringList({QStringLiteral("Núñez D'Alba"), QStringLiteral("José"),
                                                               QStringLiteral("Historia nº 4321"), QStringLiteral("Etiqueta de pacientes")}));
}

// A dataset that reads its rows a packet at a time (as grids do) still prints every row.
TEST(ReportLabels, LabelsFromADataSetReadInPacketsPrintEveryRow) {
  TestApp app;
  for (int h = 501; h <= 505; ++h)
    app.Exec("insert into pacientes (historia, nombre, apellidos) values (?, ?, ?)", {h, QStringLiteral("N%1").arg(h), QStringLiteral("A")});
  db::DataSet pac(Tdm->Ibt);
  // Fetching on demand in packets of 2 leaves only 2 of the 5 rows loaded after Open, as
  // RecordCount shows. The report must fetch the rest itself to reach 5 pages.
  pac.SetFetchOnDemand(2);
  pac.Open(QStringLiteral("select * from pacientes where historia between 501 and 505 order by historia"));
  ASSERT_EQ(pac.RecordCount(), 2);
  TklReport r;
  LoadBuiltIn(r, "EtiquetaPaciente.fr3");
  r.SetDataSet(QStringLiteral("Etiquetas"), pac);
  r.PrepareReport();
  ASSERT_EQ(r.Prepared().PageCount(), 5);
  EXPECT_EQ(rt::PageTexts(r.Prepared().pages[4])[1], QStringLiteral("N505"));
  // After printing, the dataset's current record is back at the first row.
  EXPECT_EQ(pac.RecNo(), 0);
}

TEST(ReportLabels, MissingTemplateIsReported) {
  MessageRecorder rec;
  const MemTable cds = NewCdsEtiPac();
  // A path that does not exist gives NoTemplate and exactly one recorded message. Its text names
  // the path and its title is the warning title.
  EXPECT_EQ(ImprimirEtiquetas(QStringLiteral("/no/existe/EtiquetaPaciente.fr3"), cds, {}), LabelPrint::NoTemplate);
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].text, QStringLiteral("No se ha encontrado la plantilla /no/existe/EtiquetaPaciente.fr3"));
  EXPECT_EQ(rec.messages[0].title, QStringLiteral("¡ Atención !"));
}

TEST(ReportLabels, LabelTablesCutTextsToTheirFieldSizes) {
  MemTable t = NewCdsEtiPac();
  const int row = t.Append();
  // Field names match regardless of case, since "cp" is set and "CP" is read. Values are cut to
  // the field size: "280010" keeps 5 characters and the 40-character name keeps 30.
  t.SetValue(row, QStringLiteral("cp"), QStringLiteral("280010"));
  t.SetValue(row, QStringLiteral("NOMBRE"), QString(40, u'a'));
  EXPECT_EQ(t.Text(row, QStringLiteral("CP")), QStringLiteral("28001"));
  EXPECT_EQ(t.Text(row, QStringLiteral("NOMBRE")).size(), 30);
  // An unknown field throws std::out_of_range. Only the visit table has MEDICO; the patient
  // table's FieldIndex is negative for it.
  EXPECT_THROW(t.SetValue(row, QStringLiteral("NO_EXISTE"), 1), std::out_of_range);
  EXPECT_GE(NewCdsEtiVis().FieldIndex(QStringLiteral("MEDICO")), 0);
  EXPECT_LT(NewCdsEtiPac().FieldIndex(QStringLiteral("MEDICO")), 0);
}

TEST(ReportTemplates, AppointmentSlipPrintsItsValuesInBothHalves) {
  TklReport r;
  LoadBuiltIn(r, "Cita.fr3");
  // The slip is printed in two halves, so every variable's text and the fixed "tiene cita con el
  // Dr." each appear exactly twice, quotes and brackets included.
  r.SetVariable(QStringLiteral("paciente"), QStringLiteral("O'Brien [Ana] \"la 'jefa'\""));
  r.SetVariable(QStringLiteral("dia"), QStringLiteral("martes 5 marzo 2024"));
  r.SetVariable(QStringLiteral("hora"), QStringLiteral("10:30"));
  r.SetVariable(QStringLiteral("agenda"), QStringLiteral("Dra. López"));
  r.SetVariable(QStringLiteral("seguro"), QStringLiteral("Privado"));
  r.PrepareReport();
  ASSERT_EQ(r.Prepared().PageCount(), 1);
  const QStringList texts = rt::PageTexts(r.Prepared().pages[0]);
  EXPECT_EQ(texts.count(QStringLiteral("O'Brien [Ana] \"la 'jefa'\"")), 2);
  EXPECT_EQ(texts.count(QStringLiteral("tiene cita con el Dr.")), 2);
  EXPECT_EQ(texts.count(QStringLiteral("Dra. López")), 2);
  EXPECT_EQ(rt::CountItems<ImageItem>(r.Prepared().pages[0]), 2);
  EXPECT_EQ(rt::CountItems<LineItem>(r.Prepared().pages[0]), 1);
}

// Every value shows twice on the page, once per copy. This includes the 18-digit number, which is
// printed as text and under each of the two barcodes.
TEST(ReportTemplates, PrescriptionPrintsTextsAsStoredAndTheSignatureOnlyWhenAsked) {
  TklReport r;
  LoadBuiltIn(r, "Recetasof.fr3");
  const QString numero = QStringLiteral("280000123456789012");
  r.SetVariable(QStringLiteral("codigo"), numero);
  r.SetVariable(QStringLiteral("codigobarras"), numero);
  r.SetVariable(QStringLiteral("prescripcion"), QStringLiteral("Ibuprofeno 600 mg\nD'Alba's [forte]"));
  r.SetVariable(QStringLiteral("fecha"), QDate(2024, 3, 5));
  r.SetVariable(QStringLiteral("envases"), 2);
  // With swFirma false no picture is placed even though MedicoFirma holds a signature. The box
  // count is kept to compare against later.
  r.SetVariable(QStringLiteral("swFirma"), false);
  MemTable firma({{QStringLiteral("IMGFIRMA"), db::FieldType::Blob, 0}});
  firma.SetValue(firma.Append(), QStringLiteral("IMGFIRMA"), Png(Qt::blue, QSize(300, 120)));
  r.SetDataSet(QStringLiteral("MedicoFirma"), firma);
  r.PrepareReport();
  ASSERT_EQ(r.Prepared().PageCount(), 1);
  const PreparedPage& page = r.Prepared().pages[0];
  const QStringList texts = rt::PageTexts(page);
  EXPECT_EQ(texts.count(QStringLiteral("Nº receta : ") + numero), 2);
  EXPECT_EQ(texts.count(QStringLiteral("Ibuprofeno 600 mg\nD'Alba's [forte]")), 2);
  EXPECT_EQ(texts.count(QStringLiteral("05/03/2024")), 2);
  EXPECT_EQ(texts.count(numero), 2);  // under both barcodes
  EXPECT_EQ(rt::CountItems<BarItem>(page), 2);
  EXPECT_EQ(rt::CountItems<ImageItem>(page), 0);
  EXPECT_TRUE(texts.contains(QStringLiteral("RECETA MÉDICA PRIVADA")));
  EXPECT_TRUE(texts.contains(QStringLiteral("INFORMACIÓN AL PACIENTE - ASISTENCIA PRIVADA")));
  const int boxes = rt::CountItems<BoxItem>(page);

  r.SetVariable(QStringLiteral("swFirma"), true);
  r.PrepareReport();
  // With swFirma true and a signature blob present, exactly one image is drawn.
  EXPECT_EQ(rt::CountItems<ImageItem>(r.Prepared().pages[0]), 1);
  // Wanted, but the doctor has no signature: nothing is drawn, not even a frame.
  MemTable sinFirma({{QStringLiteral("IMGFIRMA"), db::FieldType::Blob, 0}});
  // The row exists but its IMGFIRMA is left unset. No image is drawn and the box count matches the
  // unsigned run, so no empty frame takes the signature's place.
  sinFirma.Append();
  r.SetDataSet(QStringLiteral("MedicoFirma"), sinFirma);
  r.PrepareReport();
  EXPECT_EQ(rt::CountItems<ImageItem>(r.Prepared().pages[0]), 0);
  EXPECT_EQ(rt::CountItems<BoxItem>(r.Prepared().pages[0]), boxes);

  QTemporaryDir dir;
  const QString pdf = dir.filePath(QStringLiteral("receta.pdf"));
  ASSERT_TRUE(r.ExportPdfTo(pdf));
  const QString text = rt::PdfText(pdf);
  // The second line of the prescription reaches the PDF twice, and no quote appears before
  // "Ibuprofeno", so the multi-line text is printed as stored.
  EXPECT_EQ(text.count(QStringLiteral("D'Alba's [forte]")), 2) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("\"Ibuprofeno")));
  EXPECT_TRUE(text.contains(QStringLiteral("PRESCRIPCIÓN Consignar el medicamento")));
}
