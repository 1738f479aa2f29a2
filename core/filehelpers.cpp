/*
 * Gathers file, path and temporary-folder helpers built on Qt's file classes and POSIX calls.
 * FileErrorText turns a failed device into a sentence for the user by looking at the path as it is
 * now: which folders exist, permissions through access(), a read-only disk, and free space through
 * statvfs. LoadFileToBlob and WriteWholeFile report through it. The temporary-folder functions
 * share one per-user parent named from getuid(), holding one subfolder per process id, and each
 * call works the parent out again.
 */
#include "core/filehelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <stdexcept>

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "core/db/dataset.h"
#include "core/progfolder.h"
#include "core/tklconfig.h"

namespace {

// Puts the user id between stem and extension, in the program folder. With id 7, "forms" and
// ".ini" give "forms7.ini"; with no klConfig or id 0, they give "forms.ini".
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

QString FileErrorText(const QFileDevice& f, FileAccess access) {
  // The device's own error outranks the caller's guess: a read error is reported as a read, and a
  // write or resource error as a write.
  if (f.error() == QFileDevice::ReadError) access = FileAccess::Read;
  if (f.error() == QFileDevice::WriteError || f.error() == QFileDevice::ResourceError) access = FileAccess::Write;
  return FileErrorText(f.fileName(), f.error(), access);
}

QString FileErrorText(const QString& path, QFileDevice::FileError error, FileAccess access) {
  // A relative path is made absolute and shown with native separators, so the sentence names the
  // full path.
  const QString ruta = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
  const bool escribe = access == FileAccess::Write;
  const QFileInfo fichero(ruta);
  // The checks go from the most basic cause to the least, and the first one that holds is
  // returned.
  if (fichero.isDir()) return QStringLiteral("\"%1\" es una carpeta, no un archivo.").arg(ruta);
  // The nearest folder above that exists; a file on the way is no folder.
  QString carpeta = fichero.absolutePath(), falta;
  // Climbs until a path exists, and stops at the root, where absolutePath returns the path itself.
  // For /a/b/c/f.txt with only /a present, carpeta ends as /a and falta as /a/b.
  while (!QFileInfo::exists(carpeta)) {
    const QString arriba = QFileInfo(carpeta).absolutePath();
    if (arriba == carpeta) break;
    falta = carpeta;
    carpeta = arriba;
  }
  if (QFileInfo::exists(carpeta) && !QFileInfo(carpeta).isDir()) return QStringLiteral("\"%1\" no es una carpeta.").arg(carpeta);
  // Any missing folder on the way is reported as the file's own folder.
  if (!falta.isEmpty()) return QStringLiteral("La carpeta \"%1\" no existe.").arg(fichero.absolutePath());
  // Only a read needs the file to exist; a write would create it.
  if (!escribe && !fichero.exists()) return QStringLiteral("El archivo \"%1\" no existe.").arg(ruta);
  if (error == QFileDevice::RemoveError) {
    // Deleting a file takes write permission on its folder, not on the file.
    if (::access(QFile::encodeName(carpeta).constData(), W_OK) != 0)
      return QStringLiteral("No tiene permiso para eliminar archivos de la carpeta \"%1\".").arg(carpeta);
    return QStringLiteral("No se ha podido eliminar el archivo \"%1\".").arg(ruta);
  }
  // Tests the file when it exists, otherwise the folder where it would be created. access() leaves
  // its cause in errno, which the lines below read.
  const QByteArray nativo = QFile::encodeName(fichero.exists() ? ruta : carpeta);
  if (::access(nativo.constData(), escribe ? W_OK : R_OK) != 0) {
    if (errno == EROFS) return QStringLiteral("El disco de \"%1\" es de solo lectura.").arg(ruta);
    if (errno == EACCES || errno == EPERM)
      return fichero.exists() ? QStringLiteral("No tiene permiso para %1 el archivo \"%2\".").arg(escribe ? QStringLiteral("escribir en") : QStringLiteral("leer"), ruta)
                              : QStringLiteral("No tiene permiso para escribir en la carpeta \"%1\".").arg(carpeta);
  }
  struct statvfs sv {};
  // A resource error counts as a full disk; otherwise statvfs must report no blocks available to
  // unprivileged users.
  if (escribe && (error == QFileDevice::ResourceError || (::statvfs(QFile::encodeName(carpeta).constData(), &sv) == 0 && sv.f_bavail == 0)))
    return QStringLiteral("No queda espacio en el disco para escribir \"%1\".").arg(ruta);
  return escribe ? QStringLiteral("No se ha podido escribir el archivo \"%1\".").arg(ruta)
                 : QStringLiteral("No se ha podido leer el archivo \"%1\".").arg(ruta);
}

QString FormsIniPath() { return PerUserFile(QStringLiteral("forms"), QStringLiteral(".ini")); }

QString BrowserHistoryPath() { return PerUserFile(QStringLiteral("historial"), QStringLiteral(".dat")); }

bool LoadFileToBlob(const QString& fileName, db::DsField field) {
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly))
    throw std::runtime_error(
        QStringLiteral("No se puede abrir el archivo \"%1\". %2").arg(fileName, FileErrorText(f, FileAccess::Read)).toStdString());
  const QByteArray data = f.readAll();
  // readAll gives back what it could without failing, so the device's error is checked afterwards.
  if (f.error() != QFileDevice::NoError)
    throw std::runtime_error(
        QStringLiteral("No se puede leer el archivo \"%1\". %2").arg(fileName, FileErrorText(f, FileAccess::Read)).toStdString());
  field.SetBytes(data);
  return true;
}

namespace {

// A folder only this user may enter: made with mode 0700, refused when it is a link or someone else's.
bool MakeOwnFolder(const QString& folder) {
  const QByteArray path = QFile::encodeName(folder);
  // EEXIST lets a folder that already exists go on to the checks below. lstat, unlike stat,
  // reports a link as a link, so S_ISDIR rejects it.
  const bool made = ::mkdir(path.constData(), 0700) == 0 || errno == EEXIST;
  struct stat sb {};
  // A wrong mode on the user's own folder is corrected with chmod, not refused.
  return made && ::lstat(path.constData(), &sb) == 0 && S_ISDIR(sb.st_mode) && sb.st_uid == getuid() &&
         ((sb.st_mode & 0777) == 0700 || ::chmod(path.constData(), 0700) == 0);
}

// Fills *error and returns "", so callers can return its result directly.
QString NoTempFolder(QString* error) {
  if (error) *error = QStringLiteral("No se ha encontrado un directorio temporal.");
  return {};
}

}  // namespace

QString PrivateTempFolder(QString* error) {
  QString base;
  // The first non-empty variable wins, and its value is taken as it is.
  for (const char* var : {"TEMP", "TMP", "HOMEDRIVE"}) {
    base = qEnvironmentVariable(var);
    if (!base.isEmpty()) break;
  }
  if (base.isEmpty()) base = QDir::tempPath();
  // The uid keeps users apart: uid 1000 gives "kalvendra-1000".
  const QString folder = QDir(base).filePath(QStringLiteral("kalvendra-%1").arg(getuid()));
  return MakeOwnFolder(folder) ? folder : NoTempFolder(error);
}

QString ProcessTempFolder(QString* error) {
  // On failure the parent's *error is passed on unchanged.
  const QString parent = PrivateTempFolder(error);
  if (parent.isEmpty()) return {};
  const QString folder = QDir(parent).filePath(QString::number(::getpid()));
  return MakeOwnFolder(folder) ? folder : NoTempFolder(error);
}

void RemoveProcessTempFolder() {
  const QString parent = PrivateTempFolder();
  // PrivateTempFolder makes the parent again if it is gone before this folder is removed.
  if (!parent.isEmpty()) QDir(QDir(parent).filePath(QString::number(::getpid()))).removeRecursively();
}

void RemoveDeadProcessTempFolders() {
  const QString parent = PrivateTempFolder();
  if (parent.isEmpty()) return;
  QDir dir(parent);
  for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
    bool ok = false;
    // toLongLong fails on any name that is not a whole number, so other folders are left alone.
    // kill with signal 0 sends nothing. Only ESRCH means the process is gone, and EPERM, a process
    // of someone else, keeps the folder.
    const qint64 pid = name.toLongLong(&ok);
    // Only a process that is gone: another program of this user may be showing its copies.
    if (ok && pid > 0 && pid != ::getpid() && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
      QDir(dir.filePath(name)).removeRecursively();
  }
}

QString CleanFileName(const QString& name) {
  QString n = name;
  // Both separators count, so "C:\docs\a.pdf" and "/docs/a.pdf" both keep "a.pdf".
  const qsizetype slash = std::max(n.lastIndexOf(QLatin1Char('/')), n.lastIndexOf(QLatin1Char('\\')));
  if (slash >= 0) n = n.mid(slash + 1);
  QString out;
  for (const QChar c : n) {
    // Control characters are dropped, not replaced.
    if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control) continue;
    // Reserved characters become "_": "a:b?.txt" gives "a_b_.txt".
    out += QStringLiteral(":*?\"<>|").contains(c) ? QLatin1Char('_') : c;
  }
  // No hidden or parent names, no trailing dots or blanks; long names keep their end (the extension).
  while (!out.isEmpty() && (out.front() == QLatin1Char('.') || out.front().isSpace())) out.remove(0, 1);
  while (!out.isEmpty() && (out.back() == QLatin1Char('.') || out.back().isSpace())) out.chop(1);
  while (out.toUtf8().size() > 200) out.remove(0, 1);
  // Names left empty, such as "..." or "/", become "documento".
  return out.isEmpty() ? QStringLiteral("documento") : out;
}

bool WriteWholeFile(const QString& path, const QByteArray& bytes, QString* error) {
  QSaveFile f(path);
  f.setDirectWriteFallback(true);
  // The buffer is flushed first: a flush that fails inside commit() goes unreported.
  if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush() && f.commit()) return true;
  // The sentence is taken from f before cancelWriting discards the temporary copy, which leaves
  // the old file as it was.
  if (error) *error = FileErrorText(f, FileAccess::Write);
  f.cancelWriting();
  return false;
}

bool SyncToDisk(const QString& path) {
  // A read-only open also works on a folder, so a folder can be synced after a rename. O_CLOEXEC
  // keeps the descriptor out of child processes.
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
