/*
 * Every file and folder dialog runs through AskFiles: it picks the start folder, then either the
 * live FileDialogRecorder answers or Qt's own dialog is shown with Spanish labels, and afterwards
 * it adds a save suffix and remembers the chosen folder. Two globals hold the shared state: the
 * innermost recorder and the last folder chosen in this run. Each recorder saves the previous
 * recorder and last folder when created and puts them back when destroyed, so nested recorders
 * must end in reverse order. SpanishFileModel sits between the dialog and its file system model
 * and rewrites the size, type and date columns.
 */
#include "core/filedialogs.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>

#include "core/progfolder.h"

namespace {

// The innermost live recorder; null when dialogs are shown for real.
FileDialogRecorder* recorder = nullptr;
QString lastFolder;  // the folder of the last file or folder chosen in this run

bool SameFolder(const QString& a, const QString& b) {
  // canonicalFilePath is empty for a path that does not exist, so a missing folder never matches.
  const QString ca = QFileInfo(a).canonicalFilePath(), cb = QFileInfo(b).canonicalFilePath();
  return !ca.isEmpty() && ca == cb;
}

bool Usable(const QString& folder) {
  return !folder.isEmpty() && QFileInfo(folder).isDir() && !SameFolder(folder, ProgramFolder());
}

// The folder part of a path: the path itself when it is a folder.
QString FolderOf(const QString& path) {
  if (path.isEmpty()) return {};
  const QFileInfo fi(path);
  // A path that does not exist counts as a file and gives its parent: "/x/a.pdf" gives "/x".
  return fi.isDir() ? fi.absoluteFilePath() : fi.absolutePath();
}

// The suffix of a filter's first pattern: "Archivo CSV (*.csv)" -> "csv"; "" for "*" or none.
QString FilterSuffix(const QString& filter) {
  static const QRegularExpression re(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
  const auto m = re.match(filter);
  // Only the first "*.ext" counts: "Imágenes (*.jpg *.png)" gives "jpg".
  return m.hasMatch() ? m.captured(1).toLower() : QString();
}

QString WithSuffix(const QString& file, const QString& filter) {
  const QString suffix = FilterSuffix(filter);
  // A name with any suffix is kept: "informe" with "Archivo CSV (*.csv)" gives "informe.csv",
  // while "informe.txt" stays.
  if (suffix.isEmpty() || !QFileInfo(file).suffix().isEmpty()) return file;
  return file + QLatin1Char('.') + suffix;
}

// The file system as the program writes it: Spanish headers and types, sizes with a decimal comma,
// dates as dd/mm/yyyy hh:mm, whatever the desktop's language.
class SpanishFileModel : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant data(const QModelIndex& index, int role) const override {
    auto* fs = qobject_cast<QFileSystemModel*>(sourceModel());
    // Column 0 and every role but display keep the file system model's own data, icons included.
    if (role != Qt::DisplayRole || !fs || index.column() == 0) return QIdentityProxyModel::data(index, role);
    const QFileInfo fi = fs->fileInfo(mapToSource(index));
    switch (index.column()) {
      // Columns follow QFileSystemModel's order of size, type and date; folders show no size.
      case 1: return fi.isDir() ? QString() : FileSizeText(fi.size());
      case 2: return FileTypeText(fi.absoluteFilePath());
      case 3: return fi.lastModified().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    }
    return QIdentityProxyModel::data(index, role);
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    static const char* const names[] = {"Nombre", "Tamaño", "Tipo", "Fecha de modificación"};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 4)
      return QString::fromUtf8(names[section]);
    return QIdentityProxyModel::headerData(section, orientation, role);
  }
};

FileDialogAnswer RunDialog(QWidget* parent, const FileDialogRequest& r) {
  QFileDialog dlg(parent ? parent : QApplication::activeWindow(), r.title);
  dlg.setObjectName(QStringLiteral("FileDialog"));
  // The proxy model and the label texts apply only to Qt's own dialog, not to a native one.
  dlg.setOption(QFileDialog::DontUseNativeDialog);
  dlg.setProxyModel(new SpanishFileModel(&dlg));
  dlg.setDirectory(r.folder);
  dlg.setLabelText(QFileDialog::LookIn, QStringLiteral("Buscar en:"));
  dlg.setLabelText(QFileDialog::FileName,
                   r.kind == FileDialogKind::Folder ? QStringLiteral("Carpeta:") : QStringLiteral("Nombre:"));
  dlg.setLabelText(QFileDialog::FileType, QStringLiteral("Tipo:"));
  dlg.setLabelText(QFileDialog::Reject, QStringLiteral("Cancelar"));
  switch (r.kind) {
    case FileDialogKind::Open:
      dlg.setFileMode(QFileDialog::ExistingFile);
      dlg.setLabelText(QFileDialog::Accept, QStringLiteral("Abrir"));
      break;
    case FileDialogKind::OpenMany:
      dlg.setFileMode(QFileDialog::ExistingFiles);
      dlg.setLabelText(QFileDialog::Accept, QStringLiteral("Abrir"));
      break;
    case FileDialogKind::Save:
      dlg.setAcceptMode(QFileDialog::AcceptSave);
      dlg.setFileMode(QFileDialog::AnyFile);
      dlg.setLabelText(QFileDialog::Accept, QStringLiteral("Guardar"));
      if (!r.confirmOverwrite) dlg.setOption(QFileDialog::DontConfirmOverwrite);
      break;
    case FileDialogKind::Folder:
      dlg.setFileMode(QFileDialog::Directory);
      dlg.setOption(QFileDialog::ShowDirsOnly);
      dlg.setLabelText(QFileDialog::Accept, QStringLiteral("Elegir"));
      break;
  }
  if (!r.filters.isEmpty()) {
    dlg.setNameFilters(r.filters);
    dlg.selectNameFilter(r.filters.constFirst());
    if (r.kind == FileDialogKind::Save && r.suffixFromFilter) {
      // A name typed without suffix gets the chosen type's, before the dialog checks for an existing file.
      dlg.setDefaultSuffix(FilterSuffix(r.filters.constFirst()));
      // The default suffix follows each filter the user switches to.
      QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg,
                       [&dlg](const QString& f) { dlg.setDefaultSuffix(FilterSuffix(f)); });
    }
  }
  if (!r.fileName.isEmpty()) dlg.selectFile(r.fileName);
  // With no window to sit on, the dialog is centered on its screen.
  if (!parent && !QApplication::activeWindow())
    if (QScreen* screen = dlg.screen()) {
      dlg.adjustSize();
      dlg.move(screen->availableGeometry().center() - dlg.rect().center());
    }
  // A cancel returns an empty answer, which callers read as no file.
  if (dlg.exec() != QDialog::Accepted) return {};
  // The chosen filter is reported only when the request had filters.
  return {dlg.selectedFiles(), r.filters.isEmpty() ? QString() : dlg.selectedNameFilter()};
}

}  // namespace

// Each candidate must be an existing folder other than the program folder; the home folder is the
// last resort and is not checked.
QString StartFolder(const QString& start) {
  const QString own = FolderOf(start);
  if (Usable(own)) return own;
  if (Usable(lastFolder)) return lastFolder;
  const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (Usable(docs)) return docs;
  return QDir::homePath();
}

FileDialogAnswer AskFiles(QWidget* parent, FileDialogRequest request) {
  // The folder is resolved before the recorder sees the request, so recorded requests show the
  // folder a dialog would open.
  request.folder = StartFolder(request.folder);
  FileDialogAnswer answer;
  if (recorder) {
    recorder->requests.push_back(request);
    if (recorder->onDialog) {
      // onDialog takes precedence over the script; with neither, the answer stays empty, which is
      // a cancel.
      answer = recorder->onDialog(request);
    } else if (!recorder->script.empty()) {
      answer = recorder->script.front();
      recorder->script.pop_front();
    }
    // A recorded answer without a filter gets the first one, as the real dialog preselects it, so
    // the suffix step below behaves the same.
    if (answer.filter.isEmpty() && !request.filters.isEmpty()) answer.filter = request.filters.constFirst();
  } else {
    answer = RunDialog(parent, request);
  }
  // Applied to real and recorded answers alike; for a real dialog the default suffix has usually
  // added it already.
  if (request.kind == FileDialogKind::Save && request.suffixFromFilter)
    for (QString& f : answer.files) f = WithSuffix(f, answer.filter);
  // A cancel leaves the last folder as it was; a folder dialog keeps the chosen folder itself, the
  // others the first file's folder.
  if (!answer.files.isEmpty())
    lastFolder = request.kind == FileDialogKind::Folder ? answer.files.constFirst()
                                                        : QFileInfo(answer.files.constFirst()).absolutePath();
  return answer;
}

namespace {

FileDialogRequest Request(FileDialogKind kind, const QString& title, const QString& filters, const QString& start) {
  FileDialogRequest r;
  r.kind = kind;
  r.title = title;
  r.folder = start;
  // "A (*.a);;B (*.b)" gives two filters; an empty string gives none.
  r.filters = filters.split(QStringLiteral(";;"), Qt::SkipEmptyParts);
  return r;
}

QString First(const FileDialogAnswer& a) { return a.files.isEmpty() ? QString() : a.files.constFirst(); }

}  // namespace

QString AskOpenFile(QWidget* parent, const QString& title, const QString& filters, const QString& start) {
  return First(AskFiles(parent, Request(FileDialogKind::Open, title, filters, start)));
}

QStringList AskOpenFiles(QWidget* parent, const QString& title, const QString& filters, const QString& start) {
  return AskFiles(parent, Request(FileDialogKind::OpenMany, title, filters, start)).files;
}

FileDialogRequest SaveRequest(const QString& title, const QString& suggested, const QString& filters,
                              bool confirmOverwrite) {
  const QFileInfo fi(suggested);
  // Only a suggestion containing "/" opens its own folder; a bare name leaves the folder empty for
  // StartFolder to choose.
  const bool withFolder = suggested.contains(QLatin1Char('/'));
  FileDialogRequest r = Request(FileDialogKind::Save, title, filters, withFolder ? fi.absolutePath() : QString());
  r.fileName = fi.fileName();
  r.confirmOverwrite = confirmOverwrite;
  return r;
}

QString AskSaveFile(QWidget* parent, const QString& title, const QString& suggested, const QString& filters,
                    bool confirmOverwrite) {
  return First(AskFiles(parent, SaveRequest(title, suggested, filters, confirmOverwrite)));
}

QString AskFolder(QWidget* parent, const QString& title, const QString& start) {
  return First(AskFiles(parent, Request(FileDialogKind::Folder, title, {}, start)));
}

QString FileTypeText(const QString& path) {
  const QFileInfo fi(path);
  if (fi.isDir()) return QStringLiteral("Carpeta");
  static const struct {
    const char* suffixes;
    const char* name;
  } known[] = {
      {" pdf ", "Documento PDF"},
      {" rtf ", "Documento RTF"},
      {" txt log ", "Documento de texto"},
      {" doc docx odt ", "Documento de texto con formato"},
      {" xls xlsx ods csv ", "Hoja de cálculo"},
      {" jpg jpeg ", "Imagen JPEG"},
      {" png ", "Imagen PNG"},
      {" bmp ", "Imagen BMP"},
      {" gif ", "Imagen GIF"},
      {" tif tiff ", "Imagen TIFF"},
      {" xml ", "Documento XML"},
      {" htm html ", "Página web"},
      {" zip ", "Archivo comprimido ZIP"},
      {" db fdb ", "Base de datos"},
      {" ini ", "Archivo de configuración"},
      {" fr3 ", "Plantilla de informe"},
  };
  const QString suffix = fi.suffix().toLower();
  if (suffix.isEmpty()) return QStringLiteral("Archivo");
  // Spaces around the suffix keep "doc" from matching inside "docx": " doc " is found in " doc
  // docx odt ".
  const QString key = QLatin1Char(' ') + suffix + QLatin1Char(' ');
  for (const auto& k : known)
    if (QString::fromLatin1(k.suffixes).contains(key)) return QString::fromUtf8(k.name);
  // An unknown suffix shows in capitals: "abc" gives "Archivo ABC".
  return QStringLiteral("Archivo ") + suffix.toUpper();
}

QString FileSizeText(qint64 bytes) {
  if (bytes < 1024) return QStringLiteral("%1 bytes").arg(bytes);
  static const char* const units[] = {"KB", "MB", "GB", "TB"};
  double v = double(bytes);
  int u = -1;
  // Divides until the value is under 1024 or the unit is TB: 1536 bytes gives "1,5 KB", 10240
  // gives "10 KB" with no decimal.
  do {
    v /= 1024;
    ++u;
  } while (v >= 1024 && u < 3);
  QString n = QString::number(v, 'f', v < 10 ? 1 : 0);
  n.replace(QLatin1Char('.'), QLatin1Char(','));
  return n + QLatin1Char(' ') + QLatin1String(units[u]);
}

FileDialogRecorder::FileDialogRecorder() : previous_(recorder), lastFolder_(lastFolder) {
  recorder = this;
  // Clearing it makes StartFolder ignore folders chosen before this recorder existed.
  lastFolder.clear();
}

FileDialogRecorder::~FileDialogRecorder() {
  recorder = previous_;
  lastFolder = lastFolder_;
}
