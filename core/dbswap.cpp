/*
 * Replaces a set of database files with new ones as one step that a crash can be recovered from.
 * For each path, the new file waits at path + ".restaurando". SwapDatabasesIn writes a journal
 * next to the first database, keeps each live file under a hard link at path + ".anterior" and
 * renames the new file over the live one. On a failure it writes a backward journal and puts the
 * live files back. FinishInterruptedSwap, given the same first path, reads a leftover journal and
 * either completes the forward renames or undoes the recorded ones, then removes the helper files.
 */
#include "core/dbswap.h"

#include <cstdio>
#include <unistd.h>
#include <vector>

#include <QFile>
#include <QFileInfo>

#include "core/filehelpers.h"

QString SwapNewFile(const QString& dbPath) { return dbPath + QStringLiteral(".restaurando"); }
QString SwapKeptFile(const QString& dbPath) { return dbPath + QStringLiteral(".anterior"); }
QString SwapJournalFile(const QString& firstDbPath) { return firstDbPath + QStringLiteral(".sustitucion"); }

// An optional hook, empty unless set. It is called after each rename, forward or back, with the
// count of renames so far.
std::function<void(int)>& AfterSwapRename() {
  static std::function<void(int)> f;
  return f;
}

namespace {

QByteArray Local(const QString& path) { return QFile::encodeName(path); }
QString FolderOf(const QString& path) { return QFileInfo(path).absolutePath(); }

// The journal's first line says which way the set goes; then one line per database, "<mark> <path>".
// Going back, the mark tells the databases already swapped: 'a' with its live file under the second
// name, 'n' with no live file before the swap; '=' is any other.
const QString kForward = QStringLiteral("sustituir");
const QString kBack = QStringLiteral("deshacer");

struct Entry {
  QChar mark;
  QString path;
};

bool WriteJournal(const QString& firstDb, const QString& mode, const std::vector<Entry>& entries, QString* error) {
  QString text = mode + QLatin1Char('\n');
  for (const Entry& e : entries) text += e.mark + QLatin1Char(' ') + e.path + QLatin1Char('\n');
  const QString journal = SwapJournalFile(firstDb);
  QString why;
  // The journal only counts once both it and its folder entry are synced, so it is on disk before
  // any rename it describes.
  if (WriteWholeFile(journal, text.toUtf8(), &why) && SyncToDisk(journal) && SyncToDisk(FolderOf(journal)))
    return true;
  if (error) *error = QStringLiteral("No se puede escribir el fichero %1 %2").arg(journal, why).trimmed();
  return false;
}

void RemoveJournal(const QString& firstDb) {
  const QString journal = SwapJournalFile(firstDb);
  QFile::remove(journal);
  SyncToDisk(FolderOf(journal));
}

void RemoveNewFiles(const QStringList& dbPaths) {
  for (const QString& p : dbPaths) QFile::remove(SwapNewFile(p));
}

}  // namespace

bool SwapDatabasesIn(const QStringList& dbPaths, QString* error) {
  if (dbPaths.isEmpty()) return true;
  const QString first = dbPaths.first();
  std::vector<Entry> set;
  // Forward marks are all '='; recovery going forward does not read them.
  for (const QString& p : dbPaths) set.push_back({QLatin1Char('='), p});
  if (!WriteJournal(first, kForward, set, error)) {
    RemoveNewFiles(dbPaths);
    return false;
  }
  struct Done {
    QString dbPath;
    bool had;  // a live file was there, now under its second name
  };
  std::vector<Done> done;
  QString failure;
  int renames = 0;
  auto renamed = [&renames] {
    if (AfterSwapRename()) AfterSwapRename()(++renames);
  };
  for (const QString& p : dbPaths) {
    // had is false when the database does not exist yet. Then nothing is kept, and going back
    // means deleting the new file.
    const bool had = QFile::exists(p);
    QFile::remove(SwapKeptFile(p));
    // The hard link leaves the live file at p and also reachable under the kept name. The rename
    // below then replaces p in one step, so p is never missing.
    if (had && ::link(Local(p).constData(), Local(SwapKeptFile(p)).constData()) != 0) {
      failure = QStringLiteral("No se puede preparar la sustitución de ") + p;
      break;
    }
    if (::rename(Local(SwapNewFile(p)).constData(), Local(p).constData()) != 0) {
      // The rename failed, so p is untouched and the new file is still where it was; only the
      // extra link is dropped.
      if (had) QFile::remove(SwapKeptFile(p));
      failure = QStringLiteral("No se puede sustituir ") + p;
      break;
    }
    done.push_back({p, had});
    renamed();
  }
  if (failure.isEmpty()) {
    // Folders are synced before the journal is removed, so a crash cannot lose renames once their
    // journal is gone.
    for (const Done& d : done) SyncToDisk(FolderOf(d.dbPath));
    RemoveJournal(first);
    // Kept files go only after the journal, since until then recovery might still need them.
    for (const Done& d : done) QFile::remove(SwapKeptFile(d.dbPath));
    return true;
  }
  // Going back is recorded first: a start after a kill half-way brings the rest back too.
  for (Entry& e : set)
    for (const Done& d : done)
      if (d.dbPath == e.path) e.mark = QLatin1Char(d.had ? 'a' : 'n');
  WriteJournal(first, kBack, set, nullptr);
  // The live files come back, newest swap first.
  QStringList notUndone;
  // Undone in reverse order of swapping. A restore that fails keeps the journal, so a later
  // FinishInterruptedSwap can retry it.
  for (auto it = done.rbegin(); it != done.rend(); ++it) {
    const bool ok = it->had ? ::rename(Local(SwapKeptFile(it->dbPath)).constData(), Local(it->dbPath).constData()) == 0
                            : QFile::remove(it->dbPath);
    if (ok) {
      SyncToDisk(FolderOf(it->dbPath));
      renamed();
    } else
      notUndone << (it->had ? SwapKeptFile(it->dbPath) : it->dbPath);
  }
  // Drops the new files that were never swapped in; those already renamed no longer exist under
  // that name.
  RemoveNewFiles(dbPaths);
  if (notUndone.isEmpty()) RemoveJournal(first);
  if (error) {
    *error = failure;
    if (!notUndone.isEmpty())
      *error += QStringLiteral("\nNo se han podido recuperar las bases de datos anteriores; están en: ") +
                notUndone.join(QStringLiteral(", "));
  }
  return false;
}

bool FinishInterruptedSwap(const QString& firstDbPath, QString* error) {
  const QString journal = SwapJournalFile(firstDbPath);
  if (!QFile::exists(journal)) return true;
  auto fail = [error](const QString& e) {
    if (error) *error = e;
    return false;
  };
  QFile f(journal);
  if (!f.open(QIODevice::ReadOnly))
    return fail(QStringLiteral("No se puede leer el fichero %1 %2").arg(journal, FileErrorText(f, FileAccess::Read)).trimmed());
  // Empty lines, such as the one after the final newline, are skipped.
  const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  f.close();
  const QString mode = lines.value(0);
  bool valid = mode == kForward || mode == kBack;
  std::vector<Entry> set;
  for (qsizetype i = 1; valid && i < lines.size(); ++i) {
    // Each entry needs a mark, a space and a non-empty path; one bad line makes the whole journal
    // invalid.
    valid = lines[i].size() > 2 && lines[i][1] == QLatin1Char(' ');
    set.push_back({lines[i][0], lines[i].mid(2)});
  }
  if (!valid || set.empty())
    return fail(QStringLiteral("El fichero %1 no es válido.").arg(journal));
  QStringList failed;
  for (const Entry& e : set) {
    bool ok = true;
    if (mode == kForward) {
      // Going forward, a new file still present was not yet swapped in and is renamed now; its
      // absence means it already was.
      if (QFile::exists(SwapNewFile(e.path)))
        ok = ::rename(Local(SwapNewFile(e.path)).constData(), Local(e.path).constData()) == 0;
    } else if (e.mark == QLatin1Char('a')) {
      if (QFile::exists(SwapKeptFile(e.path)))
        ok = ::rename(Local(SwapKeptFile(e.path)).constData(), Local(e.path).constData()) == 0;
    } else if (e.mark == QLatin1Char('n')) {
      // An 'n' database had no live file before the swap, so the swapped-in file is deleted.
      ok = !QFile::exists(e.path) || QFile::remove(e.path);
    }
    if (!ok) failed << e.path;
  }
  // Folders are synced even after a failure, so the renames that did succeed reach the disk.
  for (const Entry& e : set) SyncToDisk(FolderOf(e.path));
  // On failure the journal stays, so the next call tries again.
  if (!failed.isEmpty()) return fail(QStringLiteral("No se puede sustituir ") + failed.join(QStringLiteral(", ")));
  // Leftover new and kept files are removed only after full success, and the journal last.
  for (const Entry& e : set) {
    QFile::remove(SwapNewFile(e.path));
    QFile::remove(SwapKeptFile(e.path));
  }
  RemoveJournal(firstDbPath);
  return true;
}
