/*
 * Tests the program's file dialog helpers in two ways. One is a real QFileDialog driven from a
 * zero-delay timer; the other is answers scripted through FileDialogRecorder, so no window
 * appears. WhenFileDialogOpens must be armed before the blocking Ask call it targets, because its
 * timer only fires once that call's modal loop is running. VisibleTexts and Row then read the
 * dialog's widgets and its tree view model. The checks cover the translated texts, the size, type
 * and date columns, the suffix added from the chosen filter, and the folder a dialog starts in.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "core/filedialogs.h"
#include "core/progfolder.h"
#include "core/startup.h"

namespace {

// Creates or truncates the file and fills it with `size` 'x' bytes, so the size column has a known
// value. A failed open records a failure and returns from this helper only, since ASSERT_TRUE
// returns from the enclosing void function.
void Touch(const QString& path, qint64 size) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray(size, 'x'));
}

// Runs `body` on the file dialog once it is up and has listed its folder (`rows` entries).
void WhenFileDialogOpens(int rows, std::function<void(QFileDialog*, QTreeView*)> body) {
  // The zero-delay timer fires once the event loop turns, which is inside the modal loop of the
  // caller's Ask call. While no file dialog is modal yet, the callback re-arms itself and so polls
  // on each pass of the loop until one is up.
  QTimer::singleShot(0, [=] {
    auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dlg) return WhenFileDialogOpens(rows, body);
    // The lookup needs a widget-based QFileDialog; without a child named "treeView" the assertion
    // fails and `body` is not run.
    auto* view = dlg->findChild<QTreeView*>("treeView");
    ASSERT_NE(view, nullptr);
    // The folder is listed asynchronously, so this waits up to five seconds for the root to hold
    // exactly `rows` entries. On a timeout it records a failure but still runs `body`.
    EXPECT_TRUE(QTest::qWaitFor([view, rows] { return view->model()->rowCount(view->rootIndex()) == rows; }, 5000));
    body(dlg, view);
  });
}

// Every text a user can read in the dialog: labels, buttons, choices, tips, headers and cells.
QStringList VisibleTexts(QFileDialog* dlg, QTreeView* view) {
  // Only the first four columns of the header and of each row under the root index are read; in
  // these tests they are name, size, type and date.
  QStringList out{dlg->windowTitle()};
  for (auto* l : dlg->findChildren<QLabel*>()) out << l->text();
  for (auto* b : dlg->findChildren<QAbstractButton*>()) out << b->text() << b->toolTip();
  for (auto* c : dlg->findChildren<QComboBox*>())
    for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
  for (int c = 0; c < 4; ++c) out << view->model()->headerData(c, Qt::Horizontal).toString();
  for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r)
    for (int c = 0; c < 4; ++c) out << view->model()->index(r, c, view->rootIndex()).data().toString();
  return out;
}

// Gives columns 1 to 3 of the row whose first cell equals `name`, joined by " | ", for example
// "1,5 KB | Documento PDF | " followed by the date and time. A name that is not listed gives "no
// está", so the failing expectation prints it.
QString Row(QTreeView* view, const QString& name) {
  QAbstractItemModel* m = view->model();
  for (int r = 0; r < m->rowCount(view->rootIndex()); ++r)
    if (m->index(r, 0, view->rootIndex()).data().toString() == name) {
      QStringList cells;
      for (int c = 1; c < 4; ++c) cells << m->index(r, c, view->rootIndex()).data().toString();
      return cells.join(" | ");
    }
  return "no está";
}

}  // namespace

// The dialog itself, as a user sees it: Spanish everywhere, whatever the desktop's language, with
// the types, sizes and dates the program writes.
TEST(FileDialogs, TheDialogSpeaksSpanishAndAnswersWhatWasChosen) {
  // Loaded before any dialog is built, so its widgets and model are created with the translated
  // texts.
  LoadQtTranslations();
  QTemporaryDir dir;
  // One folder and three files make the four entries the dialog waits for.
  QDir(dir.path()).mkdir("carpeta");
  Touch(dir.filePath("informe.pdf"), 1536);
  Touch(dir.filePath("notas"), 10);
  // Three MiB with a suffix the program has no name for, to check both the MB size and the
  // "Archivo QQQ" fallback type.
  Touch(dir.filePath("raro.qqq"), 3 * 1024 * 1024);
  // The files were just created, so the date column is checked by today's day in dd/MM/yyyy form,
  // with the time left out.
  const QString today = QDate::currentDate().toString("dd/MM/yyyy");

  QStringList texts;
  QString pdf, carpeta, notas, raro;
  // Armed before AskOpenFile, whose modal loop runs the callback; rejecting the dialog makes
  // AskOpenFile return an empty string.
  WhenFileDialogOpens(4, [&](QFileDialog* dlg, QTreeView* view) {
    texts = VisibleTexts(dlg, view);
    pdf = Row(view, "informe.pdf");
    carpeta = Row(view, "carpeta");
    notas = Row(view, "notas");
    raro = Row(view, "raro.qqq");
    dlg->reject();
  });
  EXPECT_EQ(AskOpenFile(nullptr, "Seleccione el archivo", {}, dir.path()), "");
  // Sizes use a decimal comma and one decimal: 1536 / 1024 = 1.5 gives "1,5 KB". The date is
  // followed by a space and the time.
  EXPECT_TRUE(pdf.startsWith("1,5 KB | Documento PDF | " + today + " ")) << pdf.toStdString();
  // A folder's size cell is empty, hence the leading " | ".
  EXPECT_TRUE(carpeta.startsWith(" | Carpeta | " + today)) << carpeta.toStdString();
  EXPECT_TRUE(notas.startsWith("10 bytes | Archivo | ")) << notas.toStdString();
  EXPECT_TRUE(raro.startsWith("3,0 MB | Archivo QQQ | ")) << raro.toStdString();
  EXPECT_TRUE(texts.contains("Seleccione el archivo"));
  EXPECT_TRUE(texts.contains("Nombre")) << texts.join(" / ").toStdString();
  EXPECT_TRUE(texts.contains("Fecha de modificación"));
  EXPECT_TRUE(texts.contains("Buscar en:"));
  EXPECT_TRUE(texts.contains("Abrir"));
  EXPECT_TRUE(texts.contains("Cancelar"));
  // The \b anchors make only whole words count, so any English word left untranslated in a label,
  // button, header, cell or month name fails the loop below.
  static const QRegularExpression english(
      "\\b(Folder|unknown|Unknown|Files?|Open|Save|Cancel|Look in|Name|Size|Type|Date|Modified|Computer|Back|"
      "Forward|Parent|Detail|List|Jan|Feb|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)\\b");
  for (const QString& t : texts) EXPECT_FALSE(english.match(t).hasMatch()) << t.toStdString();

  // A name typed into the save dialog comes back, with the chosen type's suffix when asked for.
  WhenFileDialogOpens(4, [](QFileDialog* dlg, QTreeView*) {
    EXPECT_EQ(dlg->findChild<QLabel*>("fileNameLabel")->text(), "Nombre:");
    dlg->findChild<QLineEdit*>("fileNameEdit")->setText("copia");
    // Calling the slot by name runs QFileDialog's own accept handling of the typed name, as
    // pressing the button would.
    QMetaObject::invokeMethod(dlg, "accept");
  });
  FileDialogRequest r = SaveRequest("Exportar a PDF", dir.filePath("documento.pdf"), "Archivo PDF (*.pdf)");
  // "copia" has no suffix, so the only filter's "*.pdf" gives copia.pdf in the start folder.
  r.suffixFromFilter = true;
  const FileDialogAnswer a = AskFiles(nullptr, r);
  EXPECT_EQ(a.files, QStringList({dir.filePath("copia.pdf")}));
  EXPECT_EQ(a.filter, "Archivo PDF (*.pdf)");

  // A folder dialog lists only folders, so `dir` shows the single entry "carpeta".
  WhenFileDialogOpens(1, [&](QFileDialog* dlg, QTreeView*) {
    // Moving into "carpeta" before accepting makes it the folder the dialog answers.
    dlg->setDirectory(dir.filePath("carpeta"));
    QMetaObject::invokeMethod(dlg, "accept");
  });
  EXPECT_EQ(AskFolder(nullptr, "Seleccione directorio para copias de seguridad", dir.path()), dir.filePath("carpeta"));
  EXPECT_EQ(StartFolder(), dir.filePath("carpeta"));  // the next dialog opens where the last one ended
}

// Where a dialog opens: never the program folder, which holds the databases.
TEST(FileDialogs, StartFolderIsNeverTheProgramFolder) {
  QTemporaryDir program, elsewhere;
  const QString old = ProgramFolder();
  // Set with a trailing slash; the cases below check that both spellings of the path are refused.
  SetProgramFolder(program.path() + "/");
  Touch(elsewhere.filePath("a.txt"), 1);
  FileDialogRecorder dialogs;  // no folder chosen yet
  // With no argument and nothing chosen yet, the test only requires an existing folder other than
  // the program folder.
  const QString fallback = StartFolder();
  EXPECT_FALSE(QDir(fallback) == QDir(program.path()));
  EXPECT_TRUE(QFileInfo(fallback).isDir());
  // Each case is a start path for StartFolder and the folder it must give. The program folder with
  // or without its slash, a file inside it, an empty path and a path under a missing folder all
  // give the fallback. A file elsewhere gives its own folder.
  const struct {
    QString start, folder;
  } cases[] = {
      {"", fallback},
      {program.path(), fallback},
      {program.path() + "/", fallback},
      {program.filePath("clinora.db"), fallback},  // a file in the program folder
      {elsewhere.path(), elsewhere.path()},
      {elsewhere.filePath("a.txt"), elsewhere.path()},
      {elsewhere.filePath("no-existe/b.txt"), fallback},
  };
  for (const auto& c : cases) EXPECT_EQ(StartFolder(c.start), c.folder) << c.start.toStdString();

  // The scripted answer is taken by AskOpenFile. The recorded request still shows the fallback as
  // the folder the dialog would open in, and the answer's folder becomes the last folder chosen.
  dialogs.Answer(elsewhere.filePath("a.txt"));
  AskOpenFile(nullptr, "Seleccione foto");
  EXPECT_EQ(dialogs.requests.at(0).folder, fallback);
  // Once a folder has been chosen, even a start inside the program folder yields that folder
  // instead of the fallback.
  EXPECT_EQ(StartFolder(program.path()), elsewhere.path());  // the last folder chosen
  SetProgramFolder(old);
}

// Answers are queued in order and each Ask call, of any kind, takes the next one.
TEST(FileDialogs, TheRecorderAnswersEachRequestInTurn) {
  FileDialogRecorder dialogs;
  dialogs.Answer("/tmp/uno.csv");
  // Cancel queues an answer that makes the next call return nothing, here AskFolder's empty
  // string.
  dialogs.Cancel();
  dialogs.Answer(QStringList{"/tmp/a", "/tmp/b"});
  // The filter string is split on ";;" into two filters, and the last argument becomes
  // confirmOverwrite, as request 0 shows below.
  EXPECT_EQ(AskSaveFile(nullptr, "Guardar como", "Registro.csv", "Fichero CSV (*.csv);;Fichero XML (*.xml)", false),
            "/tmp/uno.csv");
  EXPECT_EQ(AskFolder(nullptr, "Carpeta"), "");
  EXPECT_EQ(AskOpenFiles(nullptr, "Seleccione el archivo"), QStringList({"/tmp/a", "/tmp/b"}));
  EXPECT_EQ(AskOpenFile(nullptr, "Nada más"), "");  // an empty script cancels
  ASSERT_EQ(dialogs.requests.size(), 4u);
  const FileDialogRequest& save = dialogs.requests[0];
  EXPECT_EQ(save.kind, FileDialogKind::Save);
  EXPECT_EQ(save.fileName, "Registro.csv");
  EXPECT_EQ(save.filters, QStringList({"Fichero CSV (*.csv)", "Fichero XML (*.xml)"}));
  EXPECT_FALSE(save.confirmOverwrite);
  EXPECT_EQ(dialogs.requests[1].kind, FileDialogKind::Folder);
  EXPECT_EQ(dialogs.requests[2].kind, FileDialogKind::OpenMany);
  EXPECT_EQ(dialogs.requests[3].title, "Nada más");

  // The suffix of the chosen type, only for a name without one and only when asked for.
  const struct {
    QString answer, filter;
    bool suffix;
    QString file;
  } cases[] = {
      {"/tmp/x", "Fichero XML (*.xml)", true, "/tmp/x.xml"},
      {"/tmp/x", "", true, "/tmp/x.csv"},  // the first filter
      {"/tmp/x.txt", "Fichero XML (*.xml)", true, "/tmp/x.txt"},
      {"/tmp/x", "Fichero XML (*.xml)", false, "/tmp/x"},
      {"/tmp/x", "Todos los ficheros (*)", true, "/tmp/x"},
  };
  for (const auto& c : cases) {
    // The second argument is the filter the answer reports as chosen; an empty one falls back to
    // the request's first filter, giving .csv.
    dialogs.Answer(c.answer, c.filter);
    FileDialogRequest r =
        SaveRequest("Guardar como", "", "Fichero CSV (*.csv);;Fichero XML (*.xml);;Todos los ficheros (*)");
    r.suffixFromFilter = c.suffix;
    // value(0) yields an empty string if no file came back, so the failure prints instead of
    // crashing.
    EXPECT_EQ(AskFiles(nullptr, r).files.value(0), c.file) << c.answer.toStdString() << " " << c.filter.toStdString();
  }
}

TEST(FileDialogs, SizesAndTypesAsTheProgramWritesThem) {
  // Below 1024 the count is in bytes. From 1024, 1,0 and 1,5 KB keep a decimal while 20 KB shows
  // none, and 5 MiB plus one byte still shows "5,0 MB".
  const std::pair<qint64, const char*> sizes[] = {
      {0, "0 bytes"},
      {1023, "1023 bytes"},
      {1024, "1,0 KB"},
      {1536, "1,5 KB"},
      {20 * 1024, "20 KB"},
      {5 * 1024 * 1024 + 1, "5,0 MB"},
      {qint64(3) << 30, "3,0 GB"},
  };
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(FileSizeText(bytes), text) << bytes;
  // The suffix is matched regardless of case ("a.PDF"). An unknown suffix is written in capitals
  // after "Archivo", and a name without one is just "Archivo".
  const std::pair<const char*, const char*> types[] = {
      {"/x/a.PDF", "Documento PDF"},      {"/x/b.jpeg", "Imagen JPEG"},         {"/x/c.csv", "Hoja de cálculo"},
      {"/x/d.txt", "Documento de texto"}, {"/x/e.fr3", "Plantilla de informe"}, {"/x/f.xyz", "Archivo XYZ"},
      {"/x/sin-tipo", "Archivo"},
  };
  for (const auto& [path, text] : types) EXPECT_EQ(FileTypeText(path), QString::fromUtf8(text)) << path;
  // An existing folder's path gives "Carpeta", so the type depends on what the path is on disk,
  // not only on its name.
  EXPECT_EQ(FileTypeText(QDir::tempPath()), "Carpeta");
}
