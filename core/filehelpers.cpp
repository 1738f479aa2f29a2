#include "core/filehelpers.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QScreen>
#include <stdexcept>

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/db/dataset.h"
#include "core/progfolder.h"
#include "core/tklconfig.h"

namespace {

QString PerUserFile(const QString& stem, const QString& ext) {
  const int id = klConfig ? klConfig->Usuario.Id : 0;
  return ProgramFolder() + stem + (id ? QString::number(id) : QString()) + ext;
}

}  // namespace

bool IsValidFileName(const QString& name) {
  if (name.isEmpty()) return false;
  for (QChar c : name)
    if (QStringView(u"\"*/:<>?\\|").contains(c)) return false;
  return true;
}

QString FormsIniPath() { return PerUserFile(QStringLiteral("forms"), QStringLiteral(".ini")); }

QString BrowserHistoryPath() { return PerUserFile(QStringLiteral("historial"), QStringLiteral(".dat")); }

bool LoadFileToBlob(const QString& fileName, db::DsField field) {
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly))
    throw std::runtime_error(
        QStringLiteral("No se puede abrir el archivo \"%1\". %2").arg(fileName, f.errorString()).toStdString());
  const QByteArray data = f.readAll();
  if (f.error() != QFileDevice::NoError)
    throw std::runtime_error(
        QStringLiteral("No se puede leer el archivo \"%1\". %2").arg(fileName, f.errorString()).toStdString());
  field.SetBytes(data);
  return true;
}

QString SelectFolderDialog(const QString& title, QFileDialog::Options options) {
  QFileDialog dlg(QApplication::activeWindow(), title);
  dlg.setFileMode(QFileDialog::Directory);
  dlg.setOptions(options | QFileDialog::ShowDirsOnly);
  if (QScreen* screen = dlg.screen()) {
    dlg.adjustSize();
    dlg.move(screen->availableGeometry().center() - dlg.rect().center());
  }
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
  return dlg.selectedFiles().constFirst();
}

namespace {

// A folder only this user may enter: made with mode 0700, refused when it is a link or someone else's.
bool MakeOwnFolder(const QString& folder) {
  const QByteArray path = QFile::encodeName(folder);
  const bool made = ::mkdir(path.constData(), 0700) == 0 || errno == EEXIST;
  struct stat sb {};
  return made && ::lstat(path.constData(), &sb) == 0 && S_ISDIR(sb.st_mode) && sb.st_uid == getuid() &&
         ((sb.st_mode & 0777) == 0700 || ::chmod(path.constData(), 0700) == 0);
}

QString NoTempFolder(QString* error) {
  if (error) *error = QStringLiteral("No se ha encontrado un directorio temporal.");
  return {};
}

}  // namespace

QString PrivateTempFolder(QString* error) {
  QString base;
  for (const char* var : {"TEMP", "TMP", "HOMEDRIVE"}) {
    base = qEnvironmentVariable(var);
    if (!base.isEmpty()) break;
  }
  if (base.isEmpty()) base = QDir::tempPath();
  const QString folder = QDir(base).filePath(QStringLiteral("kalvendra-%1").arg(getuid()));
  return MakeOwnFolder(folder) ? folder : NoTempFolder(error);
}

QString ProcessTempFolder(QString* error) {
  const QString parent = PrivateTempFolder(error);
  if (parent.isEmpty()) return {};
  const QString folder = QDir(parent).filePath(QString::number(::getpid()));
  return MakeOwnFolder(folder) ? folder : NoTempFolder(error);
}

void RemoveProcessTempFolder() {
  const QString parent = PrivateTempFolder();
  if (!parent.isEmpty()) QDir(QDir(parent).filePath(QString::number(::getpid()))).removeRecursively();
}

void RemoveDeadProcessTempFolders() {
  const QString parent = PrivateTempFolder();
  if (parent.isEmpty()) return;
  QDir dir(parent);
  for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
    bool ok = false;
    const qint64 pid = name.toLongLong(&ok);
    // Only a process that is gone: another program of this user may be showing its copies.
    if (ok && pid > 0 && pid != ::getpid() && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
      QDir(dir.filePath(name)).removeRecursively();
  }
}

QString CleanFileName(const QString& name) {
  QString n = name;
  const qsizetype slash = std::max(n.lastIndexOf(QLatin1Char('/')), n.lastIndexOf(QLatin1Char('\\')));
  if (slash >= 0) n = n.mid(slash + 1);
  QString out;
  for (const QChar c : n) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control) continue;
    out += QStringLiteral(":*?\"<>|").contains(c) ? QLatin1Char('_') : c;
  }
  // No hidden or parent names, no trailing dots or blanks; long names keep their end (the extension).
  while (!out.isEmpty() && (out.front() == QLatin1Char('.') || out.front().isSpace())) out.remove(0, 1);
  while (!out.isEmpty() && (out.back() == QLatin1Char('.') || out.back().isSpace())) out.chop(1);
  while (out.toUtf8().size() > 200) out.remove(0, 1);
  return out.isEmpty() ? QStringLiteral("documento") : out;
}

bool WriteWholeFile(const QString& path, const QByteArray& bytes, QString* error) {
  QSaveFile f(path);
  f.setDirectWriteFallback(true);
  // The buffer is flushed first: a flush that fails inside commit() goes unreported.
  if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush() && f.commit()) return true;
  if (error) *error = f.errorString();
  f.cancelWriting();
  return false;
}

bool SyncToDisk(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

QString WithoutTrailingSlash(QString path) {
  while (path.size() > 1 && (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\')))) path.chop(1);
  return path;
}
