/*
 * Tests that a visit's paragraphs are composed into a printed medical report, one group of pages
 * per layout section, and then previewed, printed or packed into a password ZIP. The Visita
 * fixture seeds a database with one doctor, patient and visit. Its Parrafo and Impreso helpers add
 * paragraph rows and print layouts, and they must run before Abre, which loads the visit and its
 * paragraph rows. Rtf and Plano build and flatten paragraph bodies, and Pdf reads back the
 * rendered text and fonts with poppler's command-line tools. The Zip fixture points the ZIP
 * settings at a temporary folder, and its destructor turns AES off again.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include "core/filedialogs.h"
#include "core/msgbox.h"
#include "core/report/reportoutput.h"
#include "core/report/reportxml.h"
#include "core/report/tfklpreview.h"
#include "core/richtext/rtf.h"
#include "core/tklconfig.h"
#include "core/report/reportoptions.h"
#include "core/texthelpers.h"
#include "core/tklinifile.h"
#include "herramientas.h"
#include "printqueue.h"
#include "testenv.h"
#include "visit/informeimpreso.h"
#include "visit/tdmv.h"

namespace {

// Wraps a body in a minimal RTF document with one Arial font at size 20 half-points (10 pt); the
// body may carry its own control words, such as extra \par marks.
QByteArray Rtf(const char* cuerpo) {
  return QByteArray("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\pard\\f0\\fs20 ") + cuerpo +
         "\\par}";
}

// Flattens RTF to plain text so the tests can check the layout of headings, blank lines and text,
// e.g. "ANAMNESIS\n\nTexto".
QString Plano(const QByteArray& rtf) { return RtfPlainText(rtf); }

QByteArray Png(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::darkBlue);
  QBuffer buf;
  // An empty array comes back if the buffer cannot be opened or the PNG cannot be written, so such
  // a failure looks like a doctor without a picture.
  return buf.open(QIODevice::WriteOnly) && img.save(&buf, "PNG") ? buf.data() : QByteArray();
}

// The text and the fonts of a PDF, through poppler's tools.
struct Pdf {
  // Members are initialised before the body runs, so dir exists here even though it is declared
  // below; the PDF is kept in it so Pagina can run pdftotext again later.
  explicit Pdf(const QByteArray& bytes) {
    const QString f = dir.filePath("doc.pdf");
    QFile out(f);
    out.open(QIODevice::WriteOnly);
    out.write(bytes);
    out.close();
    // The "-" argument sends pdftotext's output to standard output, which is what ends up in
    // texto.
    texto = Ejecuta("pdftotext", {f, "-"});
    fuentes = Ejecuta("pdffonts", {f});
  }
  // The text of one page (from 1).
  QString Pagina(int n) { return Ejecuta("pdftotext", {"-f", QString::number(n), "-l", QString::number(n), dir.filePath("doc.pdf"), "-"}); }
  QTemporaryDir dir;
  QString texto, fuentes;
};

// Renders the prepared report with default options; a failure is recorded but does not stop the
// test, and the possibly empty bytes are still returned.
QByteArray PdfDe(const InformeImpreso& inf) {
  QByteArray b;
  QString error;
  EXPECT_TRUE(report::PdfBytes(inf.Report.Prepared(), {}, &b, &error)) << error.toStdString();
  return b;
}

// A seeded database with doctor 5, patient 1, visit 57 of that patient by doctor 5, and the
// paragraph types 101 "ANAMNESIS", 102 "EXPLORACION", 103 "JUICIO".
struct Visita {
  Visita() : app(5) {
    // The doctor's lopdsw is 'N', so the practice footnote is used unless a test changes it;
    // colegiado feeds the "Colegiado nº" header line.
    app.Exec("insert into medicos (id,nombre,tipo,activo,colegiado,lopdsw) values (5,'DRA. LUNA','M','S','28/1234','N')");
    app.Exec("insert into pacientes (historia,nombre,app1,appnom,fnaci,sexo) values (1,'ANA','RUIZ','RUIZ, ANA',?,'M')",
             {QDate(1980, 5, 1)});
    // The visit date of 10/01/2025 is what vfecing shows and is the date the age is counted to.
    app.Exec("insert into visitas (id,historia,fecha,medico,seguro) values (57,1,?,5,1)",
             {QDateTime(QDate(2025, 1, 10), QTime(10, 0))});
    app.Exec("insert into parrafos (id,nombre) values (101,'ANAMNESIS')");
    app.Exec("insert into parrafos (id,nombre) values (102,'EXPLORACION')");
    app.Exec("insert into parrafos (id,nombre) values (103,'JUICIO')");
  }
  // Row ids come from ++ultimo, so the rows are numbered 1, 2, 3… in the order they are added;
  // Abre sorts by id, so this is also their order within one paragraph type.
  void Parrafo(int parrafo, const QByteArray& memo, const char* activo = "S", int medico = 5) {
    app.Exec("insert into resultados (id,visita,medico,parrafo,fecha,activo,memo) values (?,57,?,?,?,?,?)",
             {++ultimo, medico, parrafo, QDateTime(QDate(2025, 1, 10), QTime(10, 0)), activo, memo});
  }
  // A print layout: lines of (paragraph, NPAGE).
  void Impreso(int id, const QString& nombre, const std::vector<std::pair<int, const char*>>& lineas) {
    // Layout line ids are id*100+orden, e.g. layout 50 with three lines gives 5000, 5001 and 5002
    // with orden 1, 2 and 3; they stay unique for up to 100 lines per layout.
    app.Exec("insert into impresoscab (id,nombre) values (?,?)", {id, nombre});
    int orden = 0;
    // The comma operator moves orden on only after each insert has used it.
    for (const auto& [parrafo, npage] : lineas)
      app.Exec("insert into impresoslin (id,idcab,parrafo,orden,npage) values (?,?,?,?,?)",
               {id * 100 + orden, id, parrafo, orden + 1, npage}), ++orden;
  }
  // Reloads the visit and its paragraph rows; tests call it again after changing rows so the
  // changes are seen.
  void Abre() {
    ASSERT_TRUE(dm.AbreVisita(57));
    dm.IbdResul.Open("select * from resultados where visita=? order by id", {57});
  }
  TestApp app;
  Tdmv dm;
  int ultimo = 0;
};

}  // namespace

TEST(InformeImpreso, LayoutLinesMakePageGroups) {
  Visita v;
  v.Parrafo(101, Rtf("Texto de anamnesis"));
  v.Parrafo(102, Rtf("Texto de exploracion"));
  v.Parrafo(103, Rtf("Texto de juicio"));
  v.Impreso(50, "COMPLETO", {{101, "N"}, {102, "S"}, {103, "N"}});
  v.Abre();
  // Leaves the row cursor on the first row so the test can check that composing puts it back where
  // it was.
  v.dm.IbdResul.MoveTo(1);  // the paragraph editor's row stays where it was

  InformeImpreso inf(v.dm);
  // The "S" on type 102 starts a new group, so 101 makes group 0 and 102 and 103 share group 1.
  const auto r = inf.ComponeImpreso(50);
  ASSERT_TRUE(r.ok) << r.mensaje.toStdString();
  EXPECT_EQ(r.nombre, "COMPLETO");
  EXPECT_EQ(v.dm.IbdResul.RecNo(), 1);
  ASSERT_EQ(r.grupos.size(), 2u);
  // Each paragraph type prints as its heading, a blank line and then its text.
  EXPECT_EQ(Plano(r.grupos[0]).split('\n').mid(0, 3), QStringList({"ANAMNESIS", "", "Texto de anamnesis"}));
  EXPECT_FALSE(Plano(r.grupos[0]).contains("EXPLORACION"));
  const QString segundo = Plano(r.grupos[1]);
  EXPECT_TRUE(segundo.startsWith("EXPLORACION\n\nTexto de exploracion\n\nJUICIO\n\nTexto de juicio")) << segundo.toStdString();

  // The second group starts on a page of its own, after the first group's pages.
  ASSERT_EQ(r.primeraPagina, (std::vector<int>{0, 1}));
  ASSERT_EQ(inf.Report.Prepared().PageCount(), 2);
  Pdf pdf(PdfDe(inf));
  EXPECT_TRUE(pdf.Pagina(1).contains("Texto de anamnesis"));
  EXPECT_FALSE(pdf.Pagina(1).contains("JUICIO"));
  EXPECT_TRUE(pdf.Pagina(2).contains("Texto de exploracion"));
  EXPECT_TRUE(pdf.Pagina(2).contains("Texto de juicio"));
  // Each page carries the header, the doctor's summary and the footer.
  for (int p : {1, 2}) {
    const QString t = pdf.Pagina(p);
    EXPECT_TRUE(t.contains("Visita nº 57")) << t.toStdString();
    EXPECT_TRUE(t.contains("Paciente : RUIZ, ANA"));
    EXPECT_TRUE(t.contains("Colegiado nº 28/1234"));
    EXPECT_TRUE(t.contains("DRA. LUNA"));
    // Both pages show 1/1, so the page count in the footer is taken within each group, not over
    // the whole report.
    EXPECT_TRUE(t.contains("Pag. 1/1"));
  }
}

TEST(InformeImpreso, GroupsWithoutPrintableParagraphsMakeNoPages) {
  struct Case {
    const char* nombre;
    std::vector<std::pair<int, const char*>> lineas;
    // Each case's group count is also the page count it should produce, as every group fits on one
    // page.
    int grupos;  // 0: nothing to print
    const char* inicio;  // the first group's text
  } cases[] = {
      // The first line starting a page makes no empty page before it.
      {"first line ticked", {{101, "S"}, {103, "N"}}, 1, "ANAMNESIS"},
      // Type 102 is inactive once and empty once: its group disappears.
      {"inactive or empty only", {{101, "N"}, {102, "S"}, {103, "S"}}, 2, "ANAMNESIS"},
      // A type the visit lacks.
      {"missing type", {{103, "N"}, {104, "S"}}, 1, "JUICIO"},
      {"nothing printable", {{102, "N"}, {104, "S"}}, 0, ""},
  };
  Visita v;
  v.app.Exec("insert into parrafos (id,nombre) values (104,'PLAN')");
  v.Parrafo(101, Rtf("Anamnesis"));
  // Type 102 has one inactive row and one whose body is only spaces; neither counts as printable.
  v.Parrafo(102, Rtf("Inactivo"), "N");
  v.Parrafo(102, Rtf("   "));
  v.Parrafo(103, Rtf("Juicio"));
  // Layouts get ids 61 to 64 in the order of the cases; id is reset below so each case composes
  // its own layout.
  int id = 60;
  for (const Case& c : cases) v.Impreso(++id, c.nombre, c.lineas);
  v.Abre();
  id = 60;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nombre);
    InformeImpreso inf(v.dm);
    const auto r = inf.ComponeImpreso(++id);
    // Having nothing to print is not an error: ok is false but error stays false, and the message
    // is only informative.
    if (!c.grupos) {
      EXPECT_FALSE(r.ok);
      EXPECT_FALSE(r.error);
      EXPECT_EQ(r.mensaje, "No hay ningún párrafo para imprimir con este impreso.");
      continue;
    }
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(int(r.grupos.size()), c.grupos);
    EXPECT_TRUE(Plano(r.grupos[0]).startsWith(c.inicio));
    EXPECT_EQ(inf.Report.Prepared().PageCount(), c.grupos);
    // The inactive row's text never reaches any group.
    for (const QByteArray& g : r.grupos) EXPECT_FALSE(Plano(g).contains("Inactivo"));
  }
}

TEST(InformeImpreso, TypeTwiceInTheVisitPrintsTwiceUnderOneHeading) {
  Visita v;
  v.Parrafo(101, Rtf("Primera anamnesis"));
  v.Parrafo(103, Rtf("Juicio"));
  // Added after type 103, yet it prints beside the first anamnesis: the layout's order of types
  // decides the order, and rows of one type follow their id order.
  v.Parrafo(101, Rtf("Segunda anamnesis\\par\\par"));  // trailing blank lines go
  v.Impreso(50, "INFORME", {{101, "N"}, {103, "N"}});
  v.Abre();
  InformeImpreso inf(v.dm);
  const auto r = inf.ComponeImpreso(50);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.grupos.size(), 1u);
  // The trailing \par\par marks are dropped, so exactly one blank line separates each block.
  EXPECT_EQ(Plano(r.grupos[0]),
            "ANAMNESIS\n\nPrimera anamnesis\n\nSegunda anamnesis\n\nJUICIO\n\nJuicio\n\n");
}

TEST(InformeImpreso, BoxesThatStopTheReport) {
  Visita v;
  // Written by doctor 99, who does not exist, so composing this paragraph must fail.
  v.Parrafo(101, Rtf("Texto"), "S", 99);
  v.Impreso(50, "VACIO", {});
  v.Impreso(51, "INFORME", {{101, "N"}});
  v.Abre();
  {
    InformeImpreso inf(v.dm);
    // A layout without lines gives an informative message, not an error.
    const auto r = inf.ComponeImpreso(50);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.mensaje, "El impreso VACIO no tiene definido ningún párrafo");
  }
  {  // The paragraph's own doctor is gone.
    InformeImpreso inf(v.dm);
    const auto r = inf.ComponeParrafo();
    EXPECT_TRUE(r.error);
    EXPECT_EQ(r.mensaje, "El médico del párrafo no existe.");
  }
  // The visit's doctor now points at a missing row; Abre reloads the visit so the change is seen.
  v.app.Exec("update visitas set medico=98 where id=57");
  v.Abre();
  MessageRecorder rec;
  // The 'V' output shows an error box and stops before anything is logged under action 7, the
  // action this preview logs when it opens.
  ImprimeImpreso(v.dm, nullptr, 'V', 51);
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].text, "El médico de la visita no existe.");
  EXPECT_EQ(rec.messages[0].title, "Error");
  EXPECT_EQ(rec.messages[0].icon, MsgIcon::Error);
  EXPECT_EQ(TestApp::LogCount("accion=7"), 0);
}

TEST(InformeImpreso, VariablesOfVisitPatientAndDoctor) {
  struct Case {
    QVariant sexo;
    const char* texto;
  } cases[] = {{"H", "Hombre"}, {"M", "Mujer"}, {"X", ""}, {QVariant(), ""}};
  Visita v;
  v.Parrafo(101, Rtf("Texto"));
  v.Abre();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texto);
    // Abre runs after each update so the patient row the variables read is fresh.
    v.app.Exec("update pacientes set sexo=? where historia=1", {c.sexo});
    v.Abre();
    InformeImpreso inf(v.dm);
    ASSERT_TRUE(inf.PreparaVariables(5, false));
    EXPECT_EQ(inf.Report.Variable("vsexo").toString(), c.texto);
  }
  InformeImpreso inf(v.dm);
  ASSERT_TRUE(inf.PreparaVariables(5, false));
  EXPECT_EQ(inf.Report.Variable("vpaciente").toString(), "RUIZ, ANA");
  EXPECT_EQ(inf.Report.Variable("vcodigo").toInt(), 57);
  EXPECT_EQ(inf.Report.Variable("vhistoria").toInt(), 1);
  EXPECT_EQ(inf.Report.Variable("vfecing").toString(), "10/01/2025");
  EXPECT_EQ(inf.Report.Variable("vfecnaci").toString(), "01/05/1980");
  // The expected age is built with AgeText from the same two dates, birth and visit, instead of a
  // fixed string.
  EXPECT_EQ(inf.Report.Variable("vedad").toString(), AgeText(QDate(1980, 5, 1), QDate(2025, 1, 10)));
  EXPECT_EQ(inf.Report.Variable("vcolegiado").toString(), "Colegiado nº 28/1234");
  v.app.Exec("update medicos set colegiado=null where id=5");
  // The same object is filled again after the update, so PreparaVariables reads the doctor again
  // on each call; a null number leaves the whole line empty, prefix included.
  ASSERT_TRUE(inf.PreparaVariables(5, false));
  EXPECT_EQ(inf.Report.Variable("vcolegiado").toString(), "");
}

TEST(InformeImpreso, SignatureAndDataProtectionFootnote) {
  Visita v;
  // Paragraph -1, with its template 900 named LOPD, holds the practice's own data-protection
  // footnote.
  v.app.Exec("insert into parrafos (id,nombre,recupera) values (-1,'Parrafo oculto','.')");
  v.app.Exec("insert into plantillas (id,idparrafo,nombre,texto) values (900,-1,'LOPD',?)",
             {Rtf("Coletilla de la consulta")});
  // With no logo, the signature is the only picture that can appear.
  v.app.Exec("update config set logo=null");
  v.Parrafo(101, Rtf("Texto"));
  v.Abre();
  const QByteArray firma = Png(120, 50);
  struct Case {
    const char* nombre;
    QVariant imgfirma;
    const char* swfirma;
    const char* lopdsw;
    bool conFirma;
    const char* coletilla;
  } cases[] = {
      {"signature shown", firma, "S", "N", true, "Coletilla de la consulta"},
      {"no picture", QVariant(QMetaType(QMetaType::QByteArray)), "S", "N", false, "Coletilla de la consulta"},
      {"switch off", firma, "N", "S", false, "Texto propio del medico"},
      {"own footnote", firma, "S", "S", true, "Texto propio del medico"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nombre);
    v.app.Exec("update medicos set imgfirma=?, swfirma=?, lopdsw=?, lopdtxt=? where id=5",
               {c.imgfirma, c.swfirma, c.lopdsw, Rtf("Texto propio del medico")});
    InformeImpreso inf(v.dm);
    const auto r = inf.ComponeParrafo();
    ASSERT_TRUE(r.ok) << r.mensaje.toStdString();
    EXPECT_EQ(inf.Report.Variable("swFirma").toBool(), c.conFirma);
    // The signature is the only picture of the report (the practice has no logo here).
    int imagenes = 0;
    // Counts the image items on every prepared page, which here can only be the signature.
    for (const auto& page : inf.Report.Prepared().pages)
      for (const auto& item : page.items) imagenes += std::holds_alternative<report::ImageItem>(item);
    EXPECT_EQ(imagenes, c.conFirma ? 1 : 0);
    Pdf pdf(PdfDe(inf));
    EXPECT_TRUE(pdf.texto.contains(c.coletilla)) << pdf.texto.toStdString();
    // Whichever footnote is chosen, the other one must not appear anywhere in the PDF.
    EXPECT_FALSE(pdf.texto.contains(QString(c.coletilla).startsWith("Texto") ? "Coletilla de la consulta"
                                                                               : "Texto propio del medico"));
  }
}

TEST(InformeImpreso, RichTextKeepsItsFormattingInThePdf) {
  // As LibreOffice writes it: style sheet, \plain runs, a bulleted list and a table.
  const QByteArray lo =
      "{\\rtf1\\ansi\\deff4\\adeflang1025{\\fonttbl{\\f0\\froman\\fprq2\\fcharset0 Times New Roman;}"
      "{\\f4\\fswiss\\fprq2\\fcharset0 Liberation Sans;}}{\\colortbl;\\red0\\green0\\blue0;}"
      "{\\stylesheet{\\s0\\snext0\\hich\\af4\\loch\\f4\\fs24 Normal;}}"
      "{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc23\\levelstartat1{\\leveltext \\'01\\u8226 ?;}"
      "{\\levelnumbers;}\\fi-360\\li720}\\listid1}}{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}}"
      "\\pard\\plain \\s0\\loch\\f4\\fs24 Paciente con {\\b\\loch Negrita clave} y {\\i\\loch Cursiva nota}.\\par"
      "\\pard\\plain \\s0\\ls1\\ilvl0\\li720\\fi-360{\\listtext\\pard\\plain \\u8226 ?\\tab}\\loch\\f4 Primer punto\\par"
      "\\pard\\plain \\s0\\ls1\\ilvl0\\li720\\fi-360{\\listtext\\pard\\plain \\u8226 ?\\tab}\\loch\\f4 Segundo punto\\par"
      "\\trowd\\trql\\trpaddft3\\trpaddl55\\clbrdrt\\brdrs\\brdrw10\\cellx4819\\clbrdrt\\brdrs\\brdrw10\\cellx9638"
      "\\pard\\plain \\s0\\intbl\\loch\\f4 Tension\\cell\\pard\\plain \\s0\\intbl\\loch\\f4 120/80\\cell\\row"
      "\\trowd\\trql\\cellx4819\\cellx9638"
      "\\pard\\plain \\s0\\intbl\\loch\\f4 Pulso\\cell\\pard\\plain \\s0\\intbl\\loch\\f4 72\\cell\\row"
      "\\pard\\plain \\s0\\loch\\f4 Fin.\\par}";
  Visita v;
  v.Parrafo(101, lo);
  v.Impreso(50, "INFORME", {{101, "N"}});
  v.Abre();
  InformeImpreso inf(v.dm);
  const auto r = inf.ComponeImpreso(50);
  ASSERT_TRUE(r.ok);
  // In the composed body the text took the text font but kept bold, italics, list and table.
  QTextDocument doc;
  ReadRtf(r.grupos[0], doc);
  bool negrita = false, cursiva = false, lista = false;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    lista = lista || (b.textList() && b.text().contains("Primer punto"));
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      // A weight of Bold or more counts as bold, so heavier weights also pass.
      if (f.text().contains("Negrita")) negrita = f.charFormat().fontWeight() >= QFont::Bold;
      if (f.text().contains("Cursiva")) cursiva = f.charFormat().fontItalic();
      if (f.text().contains("Paciente")) {
        // The run's first font family must be Arial, the family of the test's Rtf helper, not the
        // Liberation Sans the LibreOffice text declares.
        EXPECT_EQ(f.charFormat().fontFamilies().toStringList().value(0), "Arial");
      }
    }
  }
  EXPECT_TRUE(negrita);
  EXPECT_TRUE(cursiva);
  EXPECT_TRUE(lista);
  Pdf pdf(PdfDe(inf));
  for (const char* t : {"Negrita clave", "Cursiva nota", "Primer punto", "Segundo punto", "Tension", "120/80", "Pulso", "Fin."})
    EXPECT_TRUE(pdf.texto.contains(t)) << t << "\n" << pdf.texto.toStdString();
  // pdffonts lists bold and italic faces, showing the formatting survived into the embedded fonts
  // and not only into the text.
  EXPECT_TRUE(pdf.fuentes.contains("Bold")) << pdf.fuentes.toStdString();
  EXPECT_TRUE(pdf.fuentes.contains("Italic")) << pdf.fuentes.toStdString();
}

TEST(InformeImpreso, HeaderShift) {
  report::ReportTemplate base, movida;
  ASSERT_TRUE(InformeImpreso::CargaPlantilla(base, 0));
  ASSERT_TRUE(InformeImpreso::CargaPlantilla(movida, 30));
  // The expected shift of the header objects, in the template's units.
  const double mm = 30 / report::kUnitsPerMm;
  for (const char* n : {"MemoRegistro", "MemoPax", "MemoFnaci", "MemoEdad", "MemoSexo", "MemoVisita"}) {
    SCOPED_TRACE(n);
    const report::ReportObject *a = base.FindObject(n), *b = movida.FindObject(n);
    ASSERT_TRUE(a && b);
    // Every checked object except MemoVisita moves right by the shift; MemoRegistro and MemoPax
    // also get narrower by the same amount, so their right edges stay in place.
    const bool mueve = QString(n) != "MemoVisita";
    const bool estrecha = QString(n) == "MemoRegistro" || QString(n) == "MemoPax";
    EXPECT_NEAR(b->left, a->left + (mueve ? mm : 0), 1e-9);
    EXPECT_NEAR(b->width, a->width - (estrecha ? mm : 0), 1e-9);
  }
  // The bands and texts of the medical report.
  for (const char* n : {"Logo", "Rich1", "Firma", "RvColetillaLopd", "RichPie", "MemoPagina"}) EXPECT_TRUE(base.FindObject(n)) << n;
  // The total in [TotalPages] is only known after a full layout, which is why the template must
  // run in two passes.
  EXPECT_EQ(base.FindObject("MemoPagina")->text, "Pag. [PAGE]/[TotalPages]");
  // The signature band shows only while the swFirma variable is true.
  EXPECT_EQ(base.FindBand("ChildFirma")->visible, "[swFirma]");
  EXPECT_TRUE(base.FindBand("MasterData1")->allowSplit);
  EXPECT_TRUE(base.twoPass);
}

// ----- The password ZIP.

namespace {

// Printable ASCII: every archive tool types the same bytes.
const QByteArray kClave("Clave-7 #$");

struct Zip : Visita {
  Zip() {
    Parrafo(101, Rtf("Texto del informe"));
    Impreso(50, "INFORME", {{101, "N"}});
    Abre();
    // The archive goes into a temporary folder that stands for the desktop, under the shown
    // password.
    klConfig->Zip.Path = escritorio.path();
    klConfig->Zip.Pwd = QString::fromLatin1(kClave);
  }
  // Turns AES off again so a test that switches it on does not change the ones that follow.
  ~Zip() { klConfig->Zip.Aes = false; }
  // The archive is named after the visit id.
  QString Archivo() const { return escritorio.filePath("Visita-57.zip"); }
  QTemporaryDir escritorio;
};

}  // namespace

TEST(InformeImpreso, ZipHoldsTheEncryptedPdfOnly) {
  Zip z;
  {
    // An earlier file that is not a ZIP sits in the archive's place; it must be replaced without
    // an error.
    QFile viejo(z.Archivo());
    ASSERT_TRUE(viejo.open(QIODevice::WriteOnly));
    viejo.write("no es un zip");
  }
  MessageRecorder rec;
  ImprimeImpreso(z.dm, nullptr, 'P', 50);
  ASSERT_EQ(rec.Texts(), QStringList{"Se ha creado el fichero Visita-57.zip en su escritorio."});
  EXPECT_EQ(rec.messages[0].title, "Info");
  // The intermediate PDF must not remain beside the archive.
  EXPECT_EQ(QDir(z.escritorio.path()).entryList(QDir::Files), QStringList{"Visita-57.zip"});  // no PDF beside it
  // Action 14 is logged once, naming the history number, the visit and the layout.
  EXPECT_EQ(TestApp::LogCount("accion=14 and comentario=?", {"HIST=1 VISITA=57 INF=INFORME"}), 1);

  // unzip -Z1 lists the entry names only: the archive holds a single PDF.
  EXPECT_EQ(Ejecuta("unzip", {"-Z1", z.Archivo()}), "Visita-57.pdf\n");
  QTemporaryDir fuera;
  ASSERT_EQ(Extrae("unzip", z.Archivo(), kClave, fuera.path()), 0);
  QFile f(fuera.filePath("Visita-57.pdf"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray pdf = f.readAll();
  EXPECT_TRUE(pdf.startsWith("%PDF-"));
  EXPECT_TRUE(Pdf(pdf).texto.contains("Texto del informe"));
  QTemporaryDir siete;
  // 7-Zip must extract the same bytes as unzip, which shows both tools read the encryption alike.
  ASSERT_EQ(Extrae("7z", z.Archivo(), kClave, siete.path()), 0);
  QFile g(siete.filePath("Visita-57.pdf"));
  ASSERT_TRUE(g.open(QIODevice::ReadOnly));
  EXPECT_EQ(g.readAll(), pdf);
  // Another password does not open it.
  QTemporaryDir otra;
  // The password without its last character must fail and leave no non-empty PDF.
  EXPECT_NE(Extrae("unzip", z.Archivo(), QByteArray("Clave-7 #"), otra.path()), 0);
  EXPECT_FALSE(QFile::exists(otra.filePath("Visita-57.pdf")) && QFileInfo(otra.filePath("Visita-57.pdf")).size() > 0);
}

// A password with an accent, stored by an older release, would give an archive the desktop's tools
// refuse: no archive is written and the box says where to change the password; a desktop folder that
// cannot be written is told in Spanish. Neither leaves a PDF behind or logs a zip.
TEST(InformeImpreso, ZipRefusedIsToldInSpanishAndLeavesNothing) {
  Zip z;
  // A password containing ñ is refused before any archive is written.
  klConfig->Zip.Pwd = QString::fromUtf8("Señal7");
  MessageRecorder rec;
  ImprimeImpreso(z.dm, nullptr, 'P', 50);
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].icon, MsgIcon::Error);
  EXPECT_TRUE(rec.messages[0].text.startsWith("No se ha podido crear el fichero " + z.Archivo() +
                                              QString::fromUtf8(": la contraseña de los ficheros zip lleva caracteres "
                                                                "que no todos los programas de compresión leen igual (ñ)")))
      << rec.messages[0].text.toStdString();
  // The message also tells where in the menus the password can be changed.
  EXPECT_TRUE(rec.messages[0].text.contains(QString::fromUtf8("Configuracion -> Configuracion -> Contraseña Zip")));
  EXPECT_TRUE(QDir(z.escritorio.path()).isEmpty());

  klConfig->Zip.Pwd = QString::fromLatin1(kClave);
  rec.messages.clear();
  {
    // Kept in its own scope so the file is released as soon as the output call returns.
    ReadOnlyFile bloqueado(z.Archivo());
    ImprimeImpreso(z.dm, nullptr, 'P', 50);
  }
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].text.toStdString(),
            ("No se ha podido crear el fichero " + z.Archivo() + ": no se puede crear un fichero temporal en la carpeta " +
             z.escritorio.path() + " (no tiene permiso de escritura)")
                .toStdString());
  EXPECT_TRUE(QDir(z.escritorio.path()).isEmpty());
  EXPECT_EQ(TestApp::LogCount("accion=14"), 0);
}

TEST(InformeImpreso, ZipWithAesWhenTheSettingAsks) {
  Zip z;
  // Writes the setting to the INI file and reads it back, so the test covers the way the option is
  // loaded.
  TklIniFile(IniFileName()).WriteString("Config", "ZipAes", "1");
  TklIniValues ini;
  ASSERT_TRUE(LeerIni(*klConfig, ini));
  EXPECT_TRUE(klConfig->Zip.Aes);
  // Path and password are set again after the settings are read, so the archive still goes to the
  // temporary folder.
  klConfig->Zip.Path = z.escritorio.path();
  klConfig->Zip.Pwd = "clave-aes";
  MessageRecorder rec;
  ImprimeImpreso(z.dm, nullptr, 'P', 50);
  ASSERT_EQ(rec.Texts(), QStringList{"Se ha creado el fichero Visita-57.zip en su escritorio."});
  // Classic unzip cannot open AES entries; 7-Zip can.
  const QString info = Ejecuta("7z", {"l", "-slt", "-pclave-aes", z.Archivo()});
  // The test is skipped only when 7z is both missing from the path and its listing failed.
  if (info == "<failed>" && QStandardPaths::findExecutable("7z").isEmpty()) GTEST_SKIP() << "7z is not installed";
  // Listing the archive shows whether its entry is encrypted with AES-256.
  EXPECT_TRUE(info.contains("Method = AES-256")) << info.toStdString();
  QTemporaryDir fuera;
  ASSERT_EQ(Extrae("7z", z.Archivo(), "clave-aes", fuera.path()), 0);
  QFile f(fuera.filePath("Visita-57.pdf"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll().startsWith("%PDF-"));
}

TEST(InformeImpreso, ZipWithoutPasswordShowsTheAdvice) {
  Zip z;
  // With no password, only advice is shown: no archive is written and nothing is logged.
  klConfig->Zip.Pwd.clear();
  MessageRecorder rec;
  ImprimeImpreso(z.dm, nullptr, 'P', 50);
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].title, "Info");
  EXPECT_EQ(rec.messages[0].icon, MsgIcon::Information);
  const QString& t = rec.messages[0].text;
  EXPECT_TRUE(t.startsWith("No tiene definida una contraseña para los ficheros zip.\nPara definir la contraseña vaya al menú\n"
                           "Configuracion -> Configuracion -> Contraseña Zip\n\nCONSEJO:"));
  // The advice quotes the regulation on transmitting medical data.
  EXPECT_TRUE(t.contains("RD 994/1999\nLOPD: \" La transmisión"));
  EXPECT_TRUE(t.endsWith("ni manipulada por terceros.\"\n"));
  EXPECT_TRUE(QDir(z.escritorio.path()).isEmpty());
  EXPECT_EQ(TestApp::LogCount("accion=14"), 0);
}

TEST(InformeImpreso, PreviewLogsViewAndExportStart) {
  Zip z;
  FileDialogRecorder dialogos;
  QString sugerido;
  dialogos.onDialog = [&](const FileDialogRequest& r) {
    sugerido = r.fileName;
    // Returning an empty answer cancels the dialog; the export start is logged even so.
    return FileDialogAnswer{};  // cancelled: the start is logged all the same
  };
  // The zero-delay timer fires once the preview's event loop runs; it finds the preview window,
  // starts a PDF export and then closes the window.
  QTimer::singleShot(0, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* p = qobject_cast<TfklPreview*>(w)) {
        p->ExportPdf();
        p->reject();
      }
  });
  ImprimeImpreso(z.dm, nullptr, 'V', 50);
  // The suggested name joins the visit id and the layout name.
  EXPECT_EQ(QFileInfo(sugerido).fileName(), "Visita-57 INFORME.pdf");
  const std::vector<QVariant> c{"HIST=1 VISITA=57 INF=INFORME"};
  // Opening the preview logs action 7 and starting the export logs action 40, once each; action 8
  // is never logged.
  EXPECT_EQ(TestApp::LogCount("accion=7 and comentario=?", c), 1);
  EXPECT_EQ(TestApp::LogCount("accion=40 and comentario=?", c), 1);
  EXPECT_EQ(TestApp::LogCount("accion=8"), 0);
  // The shared export file name is cleared once the preview closes, so it does not carry over to a
  // later export.
  EXPECT_TRUE(SharedPdfExport().FileName.isEmpty());  // reset after the preview

  // The paragraph preview: 19, and 41 when an export starts.
  QTimer::singleShot(0, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* p = qobject_cast<TfklPreview*>(w)) p->reject();
  });
  ImprimeParrafo(z.dm, nullptr, 'V');
  // The paragraph preview logs action 19, naming the paragraph type instead of the layout.
  EXPECT_EQ(TestApp::LogCount("accion=19 and comentario=?", {"HIST=1 VISITA=57 PAR=ANAMNESIS"}), 1);
  EXPECT_EQ(TestApp::LogCount("accion=41"), 0);
}

// The printed report goes to the default printer, a print queue, with the copies of the settings:
// two pages twice, on A4, with their text.
TEST(InformeImpreso, TwoPagesTwiceArriveAtThePrintQueue) {
  TestPrintQueue& cola = TestPrintQueue::Get();
  // The test needs its own print queue running, or there is nothing to read back.
  ASSERT_TRUE(cola.Running());
  Visita v;
  v.Parrafo(101, Rtf("Texto de anamnesis"));
  v.Parrafo(102, Rtf("Texto de exploracion"));
  v.Impreso(50, "COMPLETO", {{101, "N"}, {102, "S"}});
  v.Abre();
  // The setting asks for two copies; two one-page groups printed twice give four pages.
  klIni.CopiasInforme = 2;
  cola.Clear();
  MessageRecorder rec;
  ImprimeImpreso(v.dm, nullptr, u'I', 50);
  EXPECT_TRUE(rec.messages.empty()) << rec.Texts().join(" | ").toStdString();
  // Waits for the job to reach the queue and reads the resulting PDF's page count, size and text.
  const PdfFacts pdf = ReadPdf(cola.WaitForOutput());
  EXPECT_EQ(pdf.pages, 4);
  EXPECT_TRUE(pdf.pageSize.endsWith("(A4)")) << pdf.pageSize.toStdString();
  EXPECT_EQ(pdf.text.count("Texto de anamnesis"), 2) << pdf.text.toStdString();
  EXPECT_EQ(pdf.text.count("Texto de exploracion"), 2);
  // The header is printed on every page of every copy, so it appears four times.
  EXPECT_EQ(pdf.text.count("Visita nº 57"), 4);
  // Reset here because only non-fatal checks come after the change, so this line is always
  // reached.
  klIni.CopiasInforme = 1;
}

// Without any printer the program says so and goes on.
TEST(InformeImpreso, WithoutAPrinterABoxSaysSo) {
  // Runs only when the process has no printer at all.
  if (!NoPrinters()) GTEST_SKIP() << "this process already prints to its own queue";
  Visita v;
  v.Parrafo(101, Rtf("Texto de anamnesis"));
  v.Impreso(50, "COMPLETO", {{101, "N"}});
  v.Abre();
  MessageRecorder rec;
  ImprimeImpreso(v.dm, nullptr, u'I', 50);
  ASSERT_EQ(rec.messages.size(), 1u) << rec.Texts().join(" | ").toStdString();
  EXPECT_TRUE(rec.messages[0].text.startsWith("No hay ninguna impresora instalada en este ordenador."));
  // The box has the "Imprimir" title and no other box is shown.
  EXPECT_EQ(rec.messages[0].title, "Imprimir");
  // The window's other outputs still work.
  InformeImpreso inf(v.dm);
  // The composed report and its PDF still work without a printer.
  ASSERT_TRUE(inf.ComponeImpreso(50).ok);
  EXPECT_TRUE(Pdf(PdfDe(inf)).texto.contains("Texto de anamnesis"));
}
