// PDF files, printing and the program's shared export settings.
#include <QPrinter>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>
// Must be defined before the qpdf header is included, because that header reads it while it is
// being preprocessed.
#define POINTERHOLDER_TRANSITION 4  // qpdf: std::shared_ptr only
#include <qpdf/QPDF.hh>

#include "core/filedialogs.h"
#include "core/msgbox.h"
#include "core/report/reporthelpers.h"
#include "core/report/tklreport.h"
#include "core/syshelpers.h"
#include "core/tklconfig.h"
#include "tests/core/report/reporttest.h"

using namespace report;

namespace {

// A report of n pages, each saying which it is.
void Pages(TklReport& r, int n) {
  // The 250-high band holds one text that reads its own page number and the page total; the assert
  // below relies on that height to give one page per row.
  ReportBand data = rt::Band(BandType::MasterData, QStringLiteral("Datos"), 250,
                             {rt::Text(QStringLiteral("D"), 0, 0, 100, 8, QStringLiteral("Página [Page] de [TotalPages]"))});
  // Binds the band to the data set registered below under the same name, so it prints once for
  // each row.
  data.dataSet = QStringLiteral("Cds");
  r.Template = rt::A4({data});
  // Static, so every call shares one table; Clear drops the rows an earlier call left before this
  // call adds n rows holding 0 to n-1 in field X.
  static MemTable rows({{QStringLiteral("X"), db::FieldType::Integer, 0}});
  rows.Clear();
  for (int i = 0; i < n; ++i) rows.SetValue(rows.Append(), QStringLiteral("X"), i);
  r.SetDataSet(QStringLiteral("Cds"), rows);
  r.PrepareReport();
  // A fatal assertion in a void helper only returns from Pages; the calling test goes on, so a
  // wrong count also shows up as later failures.
  ASSERT_EQ(r.Prepared().PageCount(), n);
}

// Sets the dialogs of the report layer for one test and puts the real ones back.
class DialogScript {
 public:
  // Copies the current report-layer dialogs so a test may replace any of them, as the printing
  // test does with Dialogs().print.
  DialogScript() : saved_(Dialogs()) {}
  // Restores the copy when the test's scope ends, including after a failed ASSERT, so no
  // replacement reaches the next test.
  ~DialogScript() { Dialogs() = saved_; }

 private:
  ReportDialogs saved_;
};

class ConfigScope {
 public:
  // Keeps the global klConfig pointer and points it at a local configuration with a known SetRnom
  // name and UrlLarga, which the export tests expect back as Author, Creator and Producer.
  ConfigScope() : previous_(klConfig) {
    cfg_.SetRnom(QStringLiteral("Clínica Ñandú"));
    cfg_.Distribuidor.UrlLarga = QStringLiteral("https://www.kalvendra.es");
    klConfig = &cfg_;
  }
  // Puts the previous pointer back before cfg_ is destroyed, so klConfig is never left pointing at
  // a dead object.
  ~ConfigScope() { klConfig = previous_; }

 private:
  TklConfig cfg_;
  TklConfig* previous_;
};

}  // namespace

// ConfigurarPdfExport fills the names from the configuration and the document name, turns the
// interactive switches back on, clears OpenAfterExport and keeps only the print, copy and annotate
// permissions; LimpiarPdfExport clears the part that belongs to one document.
TEST(ReportHelpers, PdfExportIsPreparedPerDocumentAndCleared) {
  ConfigScope cfg;
  TklPdfExport pdf;
  pdf.OpenAfterExport = true;
  pdf.ShowDialog = false;
  pdf.ShowProgress = false;
  pdf.OverwritePrompt = false;
  // A fresh export allows everything, so the narrowing checked below comes from
  // ConfigurarPdfExport.
  ASSERT_EQ(pdf.ProtectionFlags, ppAll);
  ConfigurarPdfExport(pdf, QStringLiteral("Pie de página"));
  EXPECT_EQ(pdf.Creator, QStringLiteral("https://www.kalvendra.es"));
  EXPECT_EQ(pdf.Producer, QStringLiteral("https://www.kalvendra.es"));
  EXPECT_EQ(pdf.Author, QStringLiteral("Clínica Ñandú"));
  EXPECT_EQ(pdf.Subject, QStringLiteral("Pie de página"));
  EXPECT_EQ(pdf.Title, QStringLiteral("Pie de página"));
  EXPECT_EQ(pdf.FileName, QStringLiteral("Pie de página.pdf"));
  EXPECT_FALSE(pdf.OpenAfterExport);
  EXPECT_TRUE(pdf.ShowDialog);
  EXPECT_TRUE(pdf.ShowProgress);
  EXPECT_TRUE(pdf.OverwritePrompt);
  // ppAll is narrowed to print, copy and annotate, so modifying is taken away.
  EXPECT_EQ(pdf.ProtectionFlags, ppPrint | ppCopy | ppAnnotate);

  // The next document gets its own names; permissions taken away stay away.
  pdf.ProtectionFlags = ppCopy | ppModify;
  // Called again on the same object, the flags are intersected: copy|modify gives copy alone, and
  // print and annotate are not given back.
  ConfigurarPdfExport(pdf, QStringLiteral("Historia Clinica-1234"));
  EXPECT_EQ(pdf.Subject, QStringLiteral("Historia Clinica-1234"));
  EXPECT_EQ(pdf.Title, QStringLiteral("Historia Clinica-1234"));
  EXPECT_EQ(pdf.FileName, QStringLiteral("Historia Clinica-1234.pdf"));
  EXPECT_EQ(pdf.ProtectionFlags, ppCopy);

  // Names the user typed (forms, paragraphs) name a file, never a folder.
  const struct {
    const char* documento;
    const char* file;
  } names[] = {{"Formulario Alta/baja", "Formulario Alta_baja.pdf"},
               {"Visita-7 ../../informe", "Visita-7 .._.._informe.pdf"},
               {"Visita-7 Eco\\Doppler: \"pie\"", "Visita-7 Eco_Doppler_ _pie_.pdf"}};
  // Each pair is a typed name and its expected file. Slash, backslash, colon and double quote
  // become underscores, so '../' turns into '.._' and cannot climb folders, while Title keeps the
  // name as typed.
  for (const auto& n : names) {
    ConfigurarPdfExport(pdf, QString::fromUtf8(n.documento));
    EXPECT_EQ(pdf.Title, QString::fromUtf8(n.documento));
    EXPECT_EQ(pdf.FileName, QString::fromUtf8(n.file));
  }

  pdf.OpenAfterExport = true;
  // Clears the document-specific names and OpenAfterExport but keeps Author, which comes from the
  // configuration.
  LimpiarPdfExport(pdf);
  EXPECT_FALSE(pdf.OpenAfterExport);
  EXPECT_TRUE(pdf.Subject.isEmpty());
  EXPECT_TRUE(pdf.Title.isEmpty());
  EXPECT_TRUE(pdf.FileName.isEmpty());
  EXPECT_EQ(pdf.Author, QStringLiteral("Clínica Ñandú"));
}

TEST(ReportHelpers, PreviewOptions) {
  TklReport r;
  ConfigurarVistaPrevia(r);
  // Every value checked here is set by ConfigurarVistaPrevia; only the print, zoom, navigator and
  // quick export buttons are shown.
  const TklPreviewOptions& o = r.PreviewOptions;
  EXPECT_FALSE(o.AllowDesignerEdit);
  EXPECT_FALSE(o.AllowEdit);
  EXPECT_EQ(o.Buttons, pbPrint | pbZoom | pbNavigator | pbExportQuick);
  EXPECT_TRUE(o.FullScreenLocked);
  EXPECT_TRUE(o.OutlineExpanded);
  EXPECT_FALSE(o.OutlineVisible);
  EXPECT_EQ(o.OutlineWidth, 120);
  EXPECT_TRUE(o.ThumbnailsVisible);
}

// Exports a two-page report into the temporary folder and reads the document information and
// encryption back from the written file.
TEST(ReportOutput, ExportWritesDocumentInformationAndTakesAwayModifying) {
  ConfigScope cfg;
  TklReport r;
  Pages(r, 2);
  QTemporaryDir dir;
  TklPdfExport pdf;
  ConfigurarPdfExport(pdf, QStringLiteral("Historia Clínica-77"));
  pdf.ShowDialog = false;
  // With no dialog, the file goes to DefaultPath joined with FileName, as the next check shows.
  pdf.DefaultPath = dir.path();
  QString file;
  // file receives the path actually written, which is checked against DefaultPath plus FileName.
  ASSERT_TRUE(r.ExportPdf(pdf, nullptr, &file));
  EXPECT_EQ(file, dir.filePath(QStringLiteral("Historia Clínica-77.pdf")));
  EXPECT_EQ(rt::PdfInfoField(file, QStringLiteral("Title")), QStringLiteral("Historia Clínica-77"));
  EXPECT_EQ(rt::PdfInfoField(file, QStringLiteral("Subject")), QStringLiteral("Historia Clínica-77"));
  EXPECT_EQ(rt::PdfInfoField(file, QStringLiteral("Author")), QStringLiteral("Clínica Ñandú"));
  EXPECT_EQ(rt::PdfInfoField(file, QStringLiteral("Creator")), QStringLiteral("https://www.kalvendra.es"));
  EXPECT_EQ(rt::PdfInfoField(file, QStringLiteral("Producer")), QStringLiteral("https://www.kalvendra.es"));
  // The Encrypted field starts with yes and lists each permission as name:yes or name:no; change
  // is the only one expected to be refused.
  const QString encrypted = rt::PdfInfoField(file, QStringLiteral("Encrypted"));
  EXPECT_TRUE(encrypted.startsWith(QStringLiteral("yes"))) << encrypted.toStdString();
  for (const char* p : {"print:yes", "copy:yes", "change:no", "addNotes:yes"})
    EXPECT_TRUE(encrypted.contains(QLatin1String(p))) << encrypted.toStdString();
  EXPECT_EQ(rt::PdfPages(file).size(), 2);
  EXPECT_TRUE(rt::PdfText(file).contains(QStringLiteral("Página 2 de 2")));

  // Everything allowed: no encryption; and a file written again is replaced.
  const QString plain = dir.filePath(QStringLiteral("libre.pdf"));
  // Fills the target with 100000 bytes first: if the export only overwrote the start instead of
  // replacing the file, the trailing junk would corrupt it and the page count would fail.
  QFile junk(plain);
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write(QByteArray(100000, 'x'));
  junk.close();
  // Sets a Title, leaves the next four fields empty and allows everything with ppAll; with every
  // permission granted, no encryption is applied.
  ASSERT_TRUE(r.ExportPdfTo(plain, {QStringLiteral("Título"), {}, {}, {}, {}, ppAll}));
  EXPECT_EQ(rt::PdfInfoField(plain, QStringLiteral("Encrypted")), QStringLiteral("no"));
  EXPECT_EQ(rt::PdfInfoField(plain, QStringLiteral("Title")), QStringLiteral("Título"));
  EXPECT_EQ(rt::PdfPages(plain).size(), 2);
}

// The protection is made in the program itself: a missing qpdf program changes nothing, and the
// file opens without a password with modifying refused.
TEST(ReportOutput, ProtectionNeedsNoExternalProgram) {
  TklReport r;
  Pages(r, 2);
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("protegido.pdf"));
  const QByteArray path = qgetenv("PATH");
  // PATH now names only the empty temporary folder, so no external program can be found during the
  // export.
  qputenv("PATH", dir.path().toLocal8Bit());
  QString error;
  const bool ok = r.ExportPdfTo(file, {QStringLiteral("Receta"), {}, {}, {}, {}, ppPrint | ppCopy | ppAnnotate}, &error);
  // PATH is restored before the assertion, because a failed ASSERT leaves the test at once and
  // would keep the changed PATH for later tests.
  qputenv("PATH", path);
  ASSERT_TRUE(ok) << error.toStdString();
  QPDF pdf;
  // Opens the file in process with the qpdf library, without a password, to read the permissions
  // it grants.
  pdf.processFile(QFile::encodeName(file).constData(), "");
  EXPECT_TRUE(pdf.isEncrypted());
  // The file opened without the owner password matching, so the allow checks below report the
  // restricted user rights.
  EXPECT_FALSE(pdf.ownerPasswordMatched());
  EXPECT_FALSE(pdf.allowModifyOther());
  EXPECT_FALSE(pdf.allowModifyAll());
  EXPECT_TRUE(pdf.allowPrintHighRes());
  EXPECT_TRUE(pdf.allowExtractAll());
  EXPECT_TRUE(pdf.allowModifyAnnotation());
  EXPECT_EQ(pdf.getAllPages().size(), 2u);
  EXPECT_EQ(rt::PdfInfoField(file, QStringLiteral("Title")), QStringLiteral("Receta"));
}

TEST(ReportOutput, AFileThatCannotBeProtectedIsRefusedWithTheReason) {
  // A sentinel in out: each failing call must leave it exactly as it was.
  const QByteArray kept = "sin tocar";
  const struct {
    const char* name;
    QByteArray pdf;
  } cases[] = {{"garbage", QByteArray(5000, 'x')}, {"empty", QByteArray()}, {"cut short", "%PDF-1.4\n1 0 obj\n<< /Type /Catalog"}};
  for (const auto& c : cases) {
    QByteArray out = kept;
    QString error;
    // Each input is refused, and the reason starts with a fixed Spanish prefix followed by the
    // cause in parentheses.
    EXPECT_FALSE(ProtectPdf(c.pdf, ppPrint, &out, &error)) << c.name;
    EXPECT_TRUE(error.startsWith(QStringLiteral("no se ha podido proteger el documento ("))) << c.name << error.toStdString();
    EXPECT_EQ(out, kept) << c.name;
  }
}

// The export first asks for a file name, suggesting FileName and requesting overwrite
// confirmation. A cancelled dialog writes nothing, and a path that cannot be created reports one
// message.
TEST(ReportOutput, ExportAsksForTheFileAndReportsFailures) {
  DialogScript script;
  TklReport r;
  Pages(r, 1);
  QTemporaryDir dir;
  TklPdfExport pdf;
  pdf.FileName = QStringLiteral("Cita de agenda.pdf");
  pdf.OverwritePrompt = true;
  QString suggested;
  bool confirm = false;
  QString answer;
  FileDialogRecorder dialogs;
  // Records what the dialog was offered; an empty answer returns an empty FileDialogAnswer, which
  // the export treats as a cancel.
  dialogs.onDialog = [&](const FileDialogRequest& r) {
    suggested = r.fileName;
    confirm = r.confirmOverwrite;
    return answer.isEmpty() ? FileDialogAnswer{} : FileDialogAnswer{{answer}, {}};
  };
  // Cancelled: nothing written.
  EXPECT_FALSE(r.ExportPdf(pdf));
  EXPECT_EQ(suggested, QStringLiteral("Cita de agenda.pdf"));
  EXPECT_TRUE(confirm);

  // A non-empty answer makes the dialog return this path as the chosen file.
  answer = dir.filePath(QStringLiteral("elegido.pdf"));
  QString file;
  EXPECT_TRUE(r.ExportPdf(pdf, nullptr, &file));
  EXPECT_EQ(file, answer);
  EXPECT_EQ(rt::PdfPages(file).size(), 1);

  // The unwritable path below must produce exactly one message, which is checked through rec.
  MessageRecorder rec;
  answer = QStringLiteral("/no/existe/carpeta/x.pdf");
  EXPECT_FALSE(r.ExportPdf(pdf));
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_TRUE(rec.messages[0].text.startsWith(QStringLiteral("No se ha podido crear el archivo PDF /no/existe/carpeta/x.pdf")))
      << rec.messages[0].text.toStdString();
}

// A PDF that cannot be written says why in Spanish and names the path: a missing folder, a folder
// that is a file, a path that is a folder, and a folder without write permission (not for root,
// whom permissions do not stop).
TEST(ReportOutput, APdfThatCannotBeWrittenSaysWhyInSpanish) {
  DialogScript script;
  TklReport r;
  Pages(r, 1);
  QTemporaryDir dir;
  const QString d = dir.path();
  // A folder whose name ends in .pdf, used as the output path in the case where the path is a
  // folder, not a file.
  ASSERT_TRUE(QDir(d).mkpath(QStringLiteral("carpeta.pdf")));
  ASSERT_TRUE(QDir(d).mkpath(QStringLiteral("protegida")));
  {
    // An ordinary file, later used as if it were a parent folder.
    QFile f(d + QStringLiteral("/fichero.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  // Owner may read and enter but not write, which sets up the last case.
  QFile::setPermissions(d + QStringLiteral("/protegida"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  const struct {
    QString ruta, motivo;
    bool permisos;
  } casos[] = {
      {d + "/no/existe/x.pdf", "La carpeta \"" + d + "/no/existe\" no existe.", false},
      {d + "/fichero.txt/x.pdf", "\"" + d + "/fichero.txt\" no es una carpeta.", false},
      {d + "/carpeta.pdf", "\"" + d + "/carpeta.pdf\" es una carpeta, no un archivo.", false},
      {d + "/protegida/x.pdf", "No tiene permiso para escribir en la carpeta \"" + d + "/protegida\".", true},
  };
  TklPdfExport pdf;
  QString answer;
  FileDialogRecorder dialogs;
  dialogs.onDialog = [&](const FileDialogRequest&) { return FileDialogAnswer{{answer}, {}}; };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.ruta.toStdString());
    // Root is not stopped by folder permissions, so the permission case is skipped when running as
    // root.
    if (c.permisos && ::geteuid() == 0) continue;
    MessageRecorder rec;
    answer = c.ruta;
    EXPECT_FALSE(r.ExportPdf(pdf));
    ASSERT_EQ(rec.messages.size(), 1u);
    // Each message is the fixed prefix, the path, a colon and the case's reason, and the reason
    // names the part at fault: for fichero.txt/x.pdf it names the file fichero.txt.
    EXPECT_EQ(rec.messages[0].text, "No se ha podido crear el archivo PDF " + c.ruta + ": " + c.motivo);
  }
}

TEST(ReportOutput, PrintingChoosesThePrinterCopiesAndRange) {
  DialogScript script;
  TklReport r;
  Pages(r, 3);
  QTemporaryDir dir;
  int asked = 0;
  int from = 0, to = 0;
  bool accept = true;
  QString out;
  // Stands in for the print dialog. It counts calls, sends output to a PDF file so the pages can
  // be counted, and sets a page range when from is not zero; its return value accepts or cancels.
  Dialogs().print = [&](QPrinter& p, QWidget*) {
    ++asked;
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(out);
    if (from) {
      p.setPrintRange(QPrinter::PageRange);
      p.setFromTo(from, to);
    }
    return accept;
  };
  struct Case {
    int printerIndex;
    bool showDialog;
    int copies;
    int from, to;
    int pages;  // printed; 0 = nothing
  };
  // Expected pages are copies times printed pages: 2 copies of 3 pages give 6, and pages 2 to 3 in
  // 3 copies give 2 × 3 = 6.
  const Case cases[] = {
      {-1, false, 1, 0, 0, 3},    // no printer chosen: the dialog asks
      {999, false, 2, 0, 0, 6},   // a printer index out of the list: the dialog asks
      {-1, true, 3, 2, 3, 6},     // a range of two pages, three copies
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    out = dir.filePath(QStringLiteral("impreso%1.pdf").arg(n++));
    from = c.from;
    to = c.to;
    const int before = asked;
    PrintOptions o;
    o.printerIndex = c.printerIndex;
    o.showDialog = c.showDialog;
    o.copies = c.copies;
    ASSERT_TRUE(r.Print(o));
    // Every case asks exactly once; an unset or out-of-list printer index brings up the dialog
    // even when showDialog is false.
    EXPECT_EQ(asked, before + 1);
    const QStringList pages = rt::PdfPages(out);
    EXPECT_EQ(pages.size(), c.pages);
    if (c.from) {
      // The range starts at page 2, so the first printed page reads Página 2 de 3.
      EXPECT_TRUE(pages[0].contains(QStringLiteral("Página 2 de 3")));
    }
  }
  // The dialog now refuses, so Print must return false and create no file at out.
  accept = false;
  from = 0;
  out = dir.filePath(QStringLiteral("cancelado.pdf"));
  EXPECT_FALSE(r.Print({}));
  EXPECT_FALSE(QFile::exists(out));
}

TEST(ReportOutput, APdfWithNoProgramToOpenItSaysSoWithItsPath) {
  DialogScript script;
  TklReport r;
  Pages(r, 1);
  QTemporaryDir dir;
  const QString ruta = dir.path() + QStringLiteral("/informe.pdf");
  FileDialogRecorder dialogs;
  // The file dialog answers with ruta.
  dialogs.Answer(ruta);
  auto saved = UrlOpener();
  QUrl pedida;
  // Replaces the URL opener so it records the requested URL and reports failure, as happens when
  // no program handles PDF files.
  UrlOpener() = [&](const QUrl& u) {
    pedida = u;
    return false;
  };
  TklPdfExport pdf;
  pdf.OpenAfterExport = true;
  MessageRecorder rec;
  // The export itself succeeds; only opening fails, which gives one message naming the path.
  EXPECT_TRUE(r.ExportPdf(pdf));
  // Restored before the checks so a failing ASSERT cannot leave the stub in place.
  UrlOpener() = saved;
  EXPECT_TRUE(QFileInfo::exists(ruta));
  EXPECT_EQ(pedida, QUrl::fromLocalFile(ruta));
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].text, "No hay ningún programa para abrir el documento:\n" + ruta);
}
