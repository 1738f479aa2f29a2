#include "core/dbcreate.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QStringList>
#include <cerrno>

#include <signal.h>

#include "core/basedll.h"
#include "core/db/query.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/progfolder.h"
#include "core/tklconfig.h"

QStringList DdlStatements(const char* text) {
  QStringList out;
  QString stmt;
  auto end = [&] {
    if (!stmt.trimmed().isEmpty()) out << stmt;
    stmt.clear();
  };
  for (QString line : QString::fromUtf8(text).split(QLatin1Char('\n'))) {
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    if (line.left(10) == QLatin1String("----------")) {
      end();
    } else {
      if (!stmt.isEmpty()) stmt += QLatin1Char('\n');
      stmt += line;
    }
  }
  end();
  return out;
}

void RunDdl(db::Transaction& tr, const char* text) {
  for (const QString& stmt : DdlStatements(text)) {
    db::Query q(tr, stmt);
    q.Execute();
  }
}

bool IsServerPath(const QString& path) {
  const qsizetype colon = path.indexOf(QLatin1Char(':'));
  if (colon <= 0) return false;
  const QString host = path.left(colon);
  if (host.contains(QLatin1Char('\\'))) return false;
  // "host/port:": one slash, between a host and a port or service
  const qsizetype slash = host.indexOf(QLatin1Char('/'));
  if (slash >= 0 && (slash == 0 || slash == host.size() - 1 || host.indexOf(QLatin1Char('/'), slash + 1) >= 0))
    return false;
  return !(colon == 1 && path.at(0).isLetter());  // a drive letter
}

namespace {

// A database being built: the final name, a dot, the id of the process building it, ".tmp".
const QString kBuildingSuffix = QStringLiteral(".tmp");

QString BuildingName(const QString& path) {
  return QStringLiteral("%1.%2%3").arg(path).arg(QCoreApplication::applicationPid()).arg(kBuildingSuffix);
}

// Removes the files a killed creation left behind; those of a process still running stay.
void RemoveLeftovers(const QString& folder, const QStringList& files) {
  QDir dir(folder);
  for (const QString& file : files) {
    for (const QString& name : dir.entryList({file + ".*" + kBuildingSuffix}, QDir::Files | QDir::Hidden)) {
      bool ok = false;
      const qint64 pid = name.mid(file.size() + 1).chopped(kBuildingSuffix.size()).toLongLong(&ok);
      if (ok && pid > 0 && pid != QCoreApplication::applicationPid() && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        dir.remove(name);
    }
  }
}

}  // namespace

bool CreateDatabaseFromDdl(const QString& path, const char* ddl, QString* error, int pageSize) {
  // A local file is built under a name of its own and renamed once complete, so that a start killed
  // half-way never leaves a half-built file under the final name. A file on a server cannot be
  // renamed from here: it is built under its final name.
  const bool server = IsServerPath(path);
  const QString building = server ? path : BuildingName(path);
  bool created = false;
  try {
    db::Database d;
    d.Create(building, QStringLiteral("SYSDBA"), QString(), pageSize);
    created = true;
    db::Transaction tr(d, db::TxMode::Snapshot);
    tr.Start();
    RunDdl(tr, ddl);
    tr.Commit();
    d.Close();
    // Never over an existing file: another program starting at the same time may have finished first.
    if (server || QFile::rename(building, path)) return true;
    if (QFile::exists(path)) {
      QFile::remove(building);
      return true;
    }
    if (error) *error = QStringLiteral("No se ha podido renombrar %1 a %2.").arg(building, path);
  } catch (const db::Error& e) {
    if (error) *error = e.Message();
  }
  // A half-built schema must not count as present at the next start.
  if (created) QFile::remove(building);
  return false;
}

bool CreateMissingDatabases() {
  const QString folder = ProgramFolder();
  struct Target {
    const char* file;
    const char* ddl;
    int pageSize;
  };
  // With forced writes every page is a write of its own that waits for the disk: the documents'
  // blobs take a quarter of the writes in pages of 16 KB.
  const Target targets[] = {{"clinora.db", MemoGdb(), 4096},
                            {"clinoradoc.db", MemoGdbDoc(), kDocumentsPageSize},
                            {"logs.db", MemoGdbLog(), 4096}};
  RemoveLeftovers(folder, {"clinora.db", "clinoradoc.db", "logs.db"});
  bool allPresent = true;
  for (const Target& t : targets) allPresent = allPresent && QFile::exists(folder + t.file);
  if (allPresent) return true;
  if (klIni.MainDbPath() != folder + QStringLiteral("clinora.db")) return true;  // client installation

  QString errors;
  {
    HourGlass cursor;
    for (const Target& t : targets) {
      const QString path = folder + t.file;
      if (QFile::exists(path)) continue;
      QString error;
      if (!CreateDatabaseFromDdl(path, t.ddl, &error, t.pageSize)) {
        if (!errors.isEmpty()) errors += QStringLiteral("\n\n");
        errors += error;
      }
    }
  }
  if (errors.isEmpty()) return true;
  MsgAtencion(QStringLiteral("Ha ocurrido un error al crear las bases de datos.\n\n") + errors, MsgIcon::Error);
  return false;
}
