/*
 * Tests the XML form of report templates. EverythingTemplate sets page, band and object properties
 * away from their defaults. WriteTemplate turns it into bytes, and ReadTemplate must rebuild an
 * equal template that, when written again, gives the same bytes; the file functions are checked
 * the same way through a temporary folder. Other tests check that defaults are left out, that
 * unknown elements and attributes are skipped, that bad input fails with a reason without touching
 * the target, and that each built-in template reads back in the writer's own form with the layout
 * its table names.
 */
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/builtintemplates.h"
#include "core/report/reportxml.h"
#include "tests/core/report/reporttest.h"

using namespace report;

namespace {

// Every property away from its default, and texts XML has to escape.
ReportTemplate EverythingTemplate() {
  ReportTemplate t;
  t.name = QStringLiteral("Completo");
  t.twoPass = true;
  t.variables = {{QStringLiteral("swFirma"), QStringLiteral("False")}, {QStringLiteral("vacía"), {}}};
  ReportPage p;
  p.name = QStringLiteral("Hoja");
  p.width = 297.5;
  p.height = 210.25;
  p.landscape = true;
  p.leftMargin = 7.9375;
  p.topMargin = 0;
  p.rightMargin = 12.7;
  // Fractions such as 1/3 here and 100/3 below have no short decimal form, so they check that
  // sizes survive writing and reading.
  p.bottomMargin = 1.0 / 3.0;

  ReportBand header = rt::Band(BandType::PageHeader, QStringLiteral("Cabecera"), 20.125);
  header.printOnFirstPage = false;
  // The text has leading and trailing spaces, quotes, an ampersand, angle brackets, CR LF and a
  // tab, and the XML must carry all of them back unchanged.
  ReportObject t1 = rt::Text(QStringLiteral("Memo1"), 1.5, 2.25, 100.0 / 3.0, 5,
                             QStringLiteral("  Línea 1 <b> & \"comillas\" 'apóstrofo'\nLínea 2\r\nfin\t[Cds.\"NOMBRE\"]  "));
  // A condition in the visible property, holding a reference and a quoted string that the XML must
  // escape.
  t1.visible = QStringLiteral("[swFirma] and [Cds.\"X\"] <> ''");
  t1.stretch = true;
  t1.shift = true;
  t1.fontName = QStringLiteral("Times New Roman");
  t1.fontSize = 8.5;
  t1.fontStyle = fnBold | fnItalic | fnUnderline | fnStrikeOut;
  t1.color = QColor(0x12, 0x34, 0x56);
  t1.hAlign = HAlign::Justify;
  t1.vAlign = VAlign::Bottom;
  t1.wordWrap = false;
  t1.rotation = 90;
  t1.format = FormatKind::Date;
  t1.formatText = QStringLiteral("dddd d mmmm yyyy");
  t1.frame = fsLeft | fsBottom;
  t1.frameWidth = 1.5;
  t1.frameColor = QColor(255, 0, 0);
  // A fill with alpha 128, so transparency is part of the colour that must survive.
  t1.fill = QColor(10, 20, 30, 128);
  header.objects.push_back(t1);
  ReportObject all = rt::Text(QStringLiteral("Memo2"), 0, 0, 10, 10, {});
  all.frame = fsAll;
  all.format = FormatKind::Number;
  all.formatText = QStringLiteral("#,##0.00");
  header.objects.push_back(all);

  ReportBand group = rt::Band(BandType::GroupHeader, QStringLiteral("Grupo"), 8);
  group.condition = QStringLiteral("[Cds.\"FECHA\"]");
  ReportBand master = rt::Band(BandType::MasterData, QStringLiteral("Datos"), 10);
  master.dataSet = QStringLiteral("Cds");
  master.child = QStringLiteral("Hijo");
  master.printChildIfInvisible = true;
  master.startNewPage = true;
  master.allowSplit = true;
  master.visible = QStringLiteral("not [ocultar]");
  ReportObject rich;
  rich.type = ObjectType::RichText;
  rich.name = QStringLiteral("Rich1");
  rich.width = 190;
  rich.height = 10;
  rich.stretch = true;
  rich.dataSet = QStringLiteral("Cds");
  rich.field = QStringLiteral("MEMO");
  master.objects.push_back(rich);
  // Copies rich and clears its data link, so this object carries inline RTF text instead of a
  // field.
  ReportObject inlineRtf = rich;
  inlineRtf.name = QStringLiteral("Rich2");
  inlineRtf.dataSet.clear();
  inlineRtf.field.clear();
  inlineRtf.text = QStringLiteral("{\\rtf1\\ansi{\\b PRESCRIPCI\\'d3N} texto}");
  master.objects.push_back(inlineRtf);
  ReportObject pic;
  pic.type = ObjectType::Picture;
  pic.name = QStringLiteral("Firma");
  pic.dataSet = QStringLiteral("MedicoFirma");
  pic.field = QStringLiteral("IMGFIRMA");
  pic.keepAspect = false;
  pic.center = false;
  pic.transparent = true;
  master.objects.push_back(pic);
  ReportObject file = pic;
  file.name = QStringLiteral("Logo");
  file.dataSet.clear();
  file.field.clear();
  // A file path containing a bracketed reference, which must be kept as plain text.
  file.file = QStringLiteral("/tmp/[carpeta]/logo.png");
  master.objects.push_back(file);
  ReportObject data = pic;
  data.name = QStringLiteral("Icono");
  data.dataSet.clear();
  data.field.clear();
  // The explicit length 11 keeps the bytes after the embedded zero, so binary data containing a
  // zero must round-trip.
  data.data = QByteArray("\x89PNG\r\n\x1a\n\0\x01\x02", 11);
  master.objects.push_back(data);
  ReportObject line;
  line.type = ObjectType::Line;
  line.name = QStringLiteral("Line1");
  line.width = 190;
  line.lineWidth = 2;
  line.lineStyle = LineStyle::Dash;
  master.objects.push_back(line);
  ReportObject shape;
  shape.type = ObjectType::Shape;
  shape.name = QStringLiteral("Shape1");
  shape.shape = ShapeKind::Ellipse;
  shape.lineStyle = LineStyle::Dot;
  master.objects.push_back(shape);
  ReportObject bar;
  bar.type = ObjectType::Barcode;
  bar.name = QStringLiteral("Barcode1");
  bar.symbology = Symbology::Ean;
  bar.showText = false;
  bar.text = QStringLiteral("[codigobarras]");
  master.objects.push_back(bar);
  ReportObject chart;
  chart.type = ObjectType::Chart;
  chart.name = QStringLiteral("Chart1");
  master.objects.push_back(chart);

  ReportBand child = rt::Band(BandType::Child, QStringLiteral("Hijo"), 3);
  ReportBand footer = rt::Band(BandType::GroupFooter, QStringLiteral("PieGrupo"), 4);
  ReportBand summary = rt::Band(BandType::Summary, QStringLiteral("Resumen"), 5);
  ReportBand pageFooter = rt::Band(BandType::PageFooter, QStringLiteral("Pie"), 6);
  pageFooter.printOnLastPage = false;
  p.bands = {header, group, master, child, footer, summary, pageFooter};
  t.pages.push_back(p);
  // A second page left at every default.
  ReportPage second;
  second.name = QStringLiteral("Segunda");
  t.pages.push_back(second);
  return t;
}

}  // namespace

TEST(ReportXml, WriterAndReaderRoundTripEveryProperty) {
  const ReportTemplate original = EverythingTemplate();
  const QByteArray xml = WriteTemplate(original);
  ReportTemplate back;
  QString error;
  ASSERT_TRUE(ReadTemplate(xml, back, &error)) << error.toStdString();
  // The whole template is compared first; text and data are then compared directly so a failure
  // prints the differing value. FindObject finds Memo1 by the name 'memo1' in the read-back
  // template.
  EXPECT_TRUE(back == original);
  EXPECT_EQ(back.FindObject(QStringLiteral("memo1"))->text, original.FindObject(QStringLiteral("Memo1"))->text);
  EXPECT_EQ(back.FindObject(QStringLiteral("Icono"))->data, original.FindObject(QStringLiteral("Icono"))->data);
  // Writing the read-back template gives the same bytes, so one template has one written form.
  EXPECT_EQ(WriteTemplate(back), xml);

  // Through a file as well.
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("Completo.fr3"));
  ASSERT_TRUE(SaveTemplateFile(path, original, &error)) << error.toStdString();
  ReportTemplate fromFile;
  ASSERT_TRUE(LoadTemplateFile(path, fromFile, &error)) << error.toStdString();
  EXPECT_TRUE(fromFile == original);
}

TEST(ReportXml, DefaultsAreLeftOutAndUnknownPartsSkipped) {
  ReportTemplate t = rt::A4({rt::Band(BandType::MasterData, QStringLiteral("Datos"), 10,
                                      {rt::Text(QStringLiteral("Memo1"), 0, 0, 50, 5, QStringLiteral("Hola"))})});
  const QByteArray xml = WriteTemplate(t);
  // A Text element with nothing beyond its name and geometry is written exactly like this, with
  // the text as content; no font attributes appear because they are at their defaults.
  EXPECT_TRUE(xml.contains(R"(<Text Name="Memo1" Left="0" Top="0" Width="50" Height="5">Hola</Text>)")) << xml.constData();
  EXPECT_FALSE(xml.contains("FontName")) << xml.constData();

  // A newer file: unknown elements and attributes are passed over.
  QByteArray newer = xml;
  // Inserts an unknown Script element and an unknown attribute, and the next line puts an unknown
  // Gauge with a child inside the band; reading must skip them all and yield a template equal to
  // t.
  newer.replace("<Text Name=\"Memo1\"", "<Script>beforePrint()</Script><Text Futuro=\"1\" Name=\"Memo1\"");
  newer.replace("</Band>", "<Gauge Name=\"G\"><Part/></Gauge></Band>");
  ReportTemplate back;
  QString error;
  ASSERT_TRUE(ReadTemplate(newer, back, &error)) << error.toStdString();
  EXPECT_TRUE(back == t);
}

TEST(ReportXml, BadFilesAreRefusedWithAReason) {
  struct Case {
    QByteArray xml;
    const char* message;
  };
  const Case cases[] = {
      {"", "no es una plantilla"},
      {"<Informe/>", "no es una plantilla"},
      {"{\\rtf1 texto}", "no es una plantilla"},
      {"<Report Name=\"x\"><Page><Band></Page></Report>", "línea 1"},
  };
  for (const Case& c : cases) {
    ReportTemplate t;
    t.name = QStringLiteral("sin tocar");
    QString error;
    EXPECT_FALSE(ReadTemplate(c.xml, t, &error)) << c.xml.constData();
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.message))) << error.toStdString();
    EXPECT_EQ(t.name, QStringLiteral("sin tocar"));
  }
  ReportTemplate t;
  QString error;
  EXPECT_FALSE(LoadTemplateFile(QStringLiteral("/no/existe/Cita.fr3"), t, &error));
  // A missing file gives exactly this message, including the path.
  EXPECT_EQ(error, QStringLiteral("No se ha encontrado la plantilla /no/existe/Cita.fr3"));
}

// The start-up writes these; each one is in the writer's own form and has the layout it names.
TEST(ReportXml, BuiltInTemplatesReadBackUnchanged) {
  struct Expect {
    const char* file;
    double width, height, margin;
    const char* dataSet;
    int objects;
  };
  const Expect expected[] = {
      {"EtiquetaVisita.fr3", 100, 70, 5, "Etiquetas", 5},
      {"EtiquetaPaciente.fr3", 100, 70, 5, "Etiquetas", 4},
      {"Cita.fr3", 210, 297, 10, "", 23},
      {"Recetasof.fr3", 210, 297, 7.9375, "", -1},
  };
  // The built-in table and this list must have the same length, since the loop pairs them by
  // index.
  ASSERT_EQ(std::size(kBuiltInTemplates), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const Expect& e = expected[i];
    SCOPED_TRACE(e.file);
    EXPECT_STREQ(kBuiltInTemplates[i].file, e.file);
    // Content is looked up by file name; an unknown name gives an empty array, as the last check
    // shows.
    const QByteArray xml = BuiltInTemplateContent(QString::fromLatin1(e.file));
    ReportTemplate t;
    QString error;
    ASSERT_TRUE(ReadTemplate(xml, t, &error)) << error.toStdString();
    // Writing what was read reproduces the stored bytes, so each built-in file is already in the
    // writer's form.
    EXPECT_EQ(WriteTemplate(t), xml);
    ASSERT_EQ(t.pages.size(), 1u);
    const ReportPage& p = t.pages[0];
    EXPECT_EQ(p.width, e.width);
    EXPECT_EQ(p.height, e.height);
    EXPECT_EQ(p.leftMargin, e.margin);
    EXPECT_EQ(p.bottomMargin, e.margin);
    ASSERT_EQ(p.bands.size(), 1u);
    EXPECT_EQ(p.bands[0].dataSet, QString::fromLatin1(e.dataSet));
    // A count of -1 skips the object count check, which Recetasof.fr3 uses.
    if (e.objects >= 0) {
      EXPECT_EQ(int(p.bands[0].objects.size()), e.objects);
    }
    for (const ReportObject& o : p.bands[0].objects) {
      // Each object must fit inside the page width less the left and right margins and inside the
      // band height, with 0.01 slack for rounding in the sums.
      EXPECT_LE(o.left + o.width, p.width - p.leftMargin - p.rightMargin + 0.01) << o.name.toStdString();
      EXPECT_LE(o.top + o.height, p.bands[0].height + 0.01) << o.name.toStdString();
    }
  }
  EXPECT_TRUE(BuiltInTemplateContent(QStringLiteral("Otro.fr3")).isEmpty());
}
