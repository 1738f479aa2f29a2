#include "core/dbcreate.h"

#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QStringList>

#include "core/basedll.h"
#include "core/db/query.h"
#include "core/msgbox.h"
#include "core/progfolder.h"
#include "core/tklconfig.h"

void RunDdl(db::Transaction& tr, const char* text) {
  const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
  QString stmt;
  auto run = [&] {
    if (!stmt.trimmed().isEmpty()) {
      db::Query q(tr, stmt);
      q.Execute();
    }
    stmt.clear();
  };
  for (QString line : lines) {
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    if (line.left(10) == QLatin1String("----------")) {
      run();
    } else {
      if (!stmt.isEmpty()) stmt += QLatin1Char('\n');
      stmt += line;
    }
  }
  run();
}

namespace {

struct OverrideCursor {
  bool set = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
  OverrideCursor() {
    if (set) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~OverrideCursor() {
    if (set) QGuiApplication::restoreOverrideCursor();
  }
};

}  // namespace

bool CreateDatabaseFromDdl(const QString& path, const char* ddl, QString* error) {
  bool created = false;
  try {
    db::Database d;
    d.Create(path, QStringLiteral("SYSDBA"), QString(), 4096);
    created = true;
    db::Transaction tr(d, db::TxMode::Snapshot);
    tr.Start();
    RunDdl(tr, ddl);
    tr.Commit();
    d.Close();
    return true;
  } catch (const db::Error& e) {
    if (error) *error = e.Message();
  }
  // A half-built schema must not count as present at the next start.
  if (created) QFile::remove(path);
  return false;
}

bool CreateMissingDatabases() {
  const QString folder = ProgramFolder();
  struct Target {
    const char* file;
    const char* ddl;
  };
  const Target targets[] = {{"clinora.db", MemoGdb}, {"clinoradoc.db", MemoGdbDoc}, {"logs.db", MemoGdbLog}};
  bool allPresent = true;
  for (const Target& t : targets) allPresent = allPresent && QFile::exists(folder + t.file);
  if (allPresent) return true;
  if (klIni.MainDbPath() != folder + QStringLiteral("clinora.db")) return true;  // client installation

  QString errors;
  {
    OverrideCursor cursor;
    for (const Target& t : targets) {
      const QString path = folder + t.file;
      if (QFile::exists(path)) continue;
      QString error;
      if (!CreateDatabaseFromDdl(path, t.ddl, &error)) {
        if (!errors.isEmpty()) errors += QStringLiteral("\n\n");
        errors += error;
      }
    }
  }
  if (errors.isEmpty()) return true;
  ShowMessage(QStringLiteral("Ha ocurrido un error al crear las bases de datos.\n\n") + errors,
              QStringLiteral("¡ Atención !"), MsgIcon::Error);
  return false;
}
