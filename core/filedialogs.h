#pragma once
// Every open, save and folder dialog of the program goes through here: Spanish labels (names, types,
// sizes and dates as the program writes them), a start folder away from the program folder, and a
// recorder that answers them in tests without showing a dialog.
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

class QWidget;

enum class FileDialogKind { Open, OpenMany, Save, Folder };

struct FileDialogRequest {
  FileDialogKind kind = FileDialogKind::Open;
  QString title;
  QString folder;                 // where it opens
  QString fileName;               // the name proposed (save), without its folder
  QStringList filters;            // "Archivo PDF (*.pdf)", ...; the first is chosen
  bool confirmOverwrite = true;   // save: the dialog asks before replacing a file
  bool suffixFromFilter = false;  // save: a name without suffix gets the chosen filter's ("*.csv" -> ".csv")
};

struct FileDialogAnswer {
  QStringList files;  // empty when cancelled
  QString filter;     // the filter chosen (one of the request's), "" without filters
};

// The general form; the shorthands below cover the usual cases.
FileDialogAnswer AskFiles(QWidget* parent, FileDialogRequest request);

// `filters` are separated by ";;" ("Imágenes (*.jpg *.png);;Todos los archivos (*)"). `start` is a
// folder or a file whose folder opens; empty or the program folder: see StartFolder.
QString AskOpenFile(QWidget* parent, const QString& title, const QString& filters = {}, const QString& start = {});
QStringList AskOpenFiles(QWidget* parent, const QString& title, const QString& filters = {}, const QString& start = {});
// `suggested` is a file name, or a path whose folder opens. "" when cancelled.
QString AskSaveFile(QWidget* parent, const QString& title, const QString& suggested, const QString& filters,
                    bool confirmOverwrite = true);
// The request AskSaveFile makes, for callers that set more of it.
FileDialogRequest SaveRequest(const QString& title, const QString& suggested, const QString& filters,
                              bool confirmOverwrite = true);
QString AskFolder(QWidget* parent, const QString& title, const QString& start = {});

// Where a dialog opens: the folder of `start` when it exists and is not the program folder (which
// holds the databases); else the last folder chosen in a dialog of this run; else the user's
// documents folder, or the home folder.
QString StartFolder(const QString& start = {});

// What the dialogs' columns show: "Carpeta", "Documento PDF", "Archivo XYZ"; "1,5 KB"; "16/12/2026 09:05".
QString FileTypeText(const QString& path);
QString FileSizeText(qint64 bytes);

// While alive, no dialog is shown: each request is recorded and answered by onDialog, else from the
// script (front first), else cancelled. It starts with no last folder chosen.
class FileDialogRecorder {
 public:
  FileDialogRecorder();
  ~FileDialogRecorder();
  FileDialogRecorder(const FileDialogRecorder&) = delete;
  FileDialogRecorder& operator=(const FileDialogRecorder&) = delete;

  void Answer(const QString& file, const QString& filter = {}) { script.push_back({{file}, filter}); }
  void Answer(const QStringList& files) { script.push_back({files, {}}); }
  void Cancel() { script.push_back({}); }
  std::function<FileDialogAnswer(const FileDialogRequest&)> onDialog;
  std::vector<FileDialogRequest> requests;
  std::deque<FileDialogAnswer> script;

 private:
  FileDialogRecorder* previous_;
  QString lastFolder_;
  friend FileDialogAnswer AskFiles(QWidget*, FileDialogRequest);
};
