/*
 * Builds and caches program folders with seeded Firebird databases for the benchmarks: doctors,
 * patients, visits spread over a date range, and one big patient with many visits and report
 * paragraphs. Each folder is made under a ".tmp" name and renamed once a "completo" marker is
 * written, so a later run reuses it and a run cut short leaves nothing behind. The program's
 * globals klConfig, Tdm and klLog are created by ConnectProgram and deleted by DisconnectProgram,
 * and the fill code switches the database into a fast-write mode only between the two.
 * MakeCachedProgram and MakeOnVisitData share CachedProgram for folders that start empty or from a
 * copy of the visit data. The timing helpers run a step several times and return the median in
 * milliseconds.
 */
#include "bench/visitdata.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QStandardPaths>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "core/db/database.h"
#include "core/db/fbapi.h"
#include "core/db/query.h"
#include "core/dbhelpers.h"
#include "core/msgbox.h"
#include "core/progfolder.h"
#include "core/startup.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/tkllog.h"

namespace visitdata {

namespace {

// Raised when the layout of the data changes, so that an older cache is not used.
constexpr int kVersion = 4;     // 4: patients with provinces
// Each execute block inserts at most this many visits and is committed on its own: the first block
// covers visits 1 to 100000, the next starts at 100001, and the last ends at kVisits.
constexpr int kBatch = 100000;  // visits a transaction
// CopyFolder skips this file, so a copied folder counts as complete only once its own fill has
// finished.
const char* const kComplete = "completo";


// Every fill statement commits at once, so each step is a transaction of its own.
void Run(const QString& sql) {
  ExecMain(sql);
  Tdm->Ibt.Commit();
}

// Ids run from 1 to kDoctors with names padded to two digits: id 7 gives "DR. MEDICO 07" and user
// "MED7".
void FillDoctors() {
  for (int id = 1; id <= kDoctors; ++id)
    ExecMain("insert into medicos (id,nombre,activo,tipo,usuario) values (?,?,'S','M',?)",
            {id, QStringLiteral("DR. MEDICO %1").arg(id, 2, 10, QLatin1Char('0')), QStringLiteral("MED%1").arg(id)});
  Tdm->Ibt.Commit();
  // The generator is moved past the seeded ids so rows the program inserts later get new ids.
  Run(QStringLiteral("set generator idmedico to %1").arg(kDoctors));
}

// Patients first..last, in one statement of one transaction; nine in ten have a province.
void FillPatients(int first, int last) {
  // Every value derives from i. For example, i = 41 gives BLANCO (41 mod 8 = 1), IGLESIAS ((41 /
  // 8) mod 5 = 0), RAMON ((41 / 40) mod 4 = 1) and MADRID (41 mod 10 = 1, the default). The names
  // repeat every 160 patients, and the birth date is 2019-12-31 minus i mod 29000 days.
  Run(QStringLiteral(R"(execute block as
    declare i integer = %1;
  begin
    while (i <= %2) do begin
      insert into pacientes (historia, nombre, app1, app2, apellidos, appnom, fnaci, sexo, obs, lopdno, provincia)
      select :i, n, a1, a2, a1 || ' ' || a2, a1 || ' ' || a2 || ', ' || n,
             dateadd(-mod(:i, 29000) day to date '2019-12-31'), iif(mod(:i, 2) = 0, 'H', 'M'),
             iif(mod(:i, 5) = 0, 'Observaciones del paciente ' || :i, null), 'N',
             decode(mod(:i, 10), 0, null, 4, 'TOLEDO', 5, 'GUADALAJARA', 6, 'SEGOVIA', 7, 'AVILA', 8, 'CUENCA',
                    'MADRID')
      from (select decode(mod(:i, 8), 0, 'ALONSO', 1, 'BLANCO', 2, 'CASTRO', 3, 'DOMINGUEZ', 4, 'ESTEBAN',
                          5, 'FUENTES', 6, 'GALLEGO', 'HERRERO') as a1,
                   decode(mod(:i / 8, 5), 0, 'IGLESIAS', 1, 'LORENZO', 2, 'MEDINA', 3, 'NIETO', 'ORTEGA') as a2,
                   decode(mod(:i / 40, 4), 0, 'PILAR', 1, 'RAMON', 2, 'SOFIA', 'TOMAS') as n
            from rdb$database);
      i = i + 1;
    end
  end)")
          .arg(first)
          .arg(last));
  // The generator ends at the last patient, so the larger set's fill continues from the same
  // number.
  Run(QStringLiteral("set generator idhistoria to %1").arg(last));
}

// Visit i is on day (i - 1) * days / visits, at 8:00 plus i mod 600 minutes, with doctor i mod 10 + 1;
// every (visits / 700)th visit is the big patient's, the others go round the patients.
void FillVisits() {
  // Both ends are counted, hence the plus one.
  const int days = int(kFirstDay.daysTo(kLastDay)) + 1;
  // Visits every, 2 * every, up to kBigVisits * every are the big patient's. Since every is
  // kVisits / kBigVisits rounded down, that last visit is never past kVisits, so the big patient
  // gets exactly kBigVisits visits.
  const int every = kVisits / kBigVisits;
  for (int from = 1; from <= kVisits; from += kBatch) {
    // The others go to mod(i * 7919, kPatients) + 1, moved one on when that is the big patient.
    // The day is multiplied as a bigint so (i - 1) * days cannot overflow an integer, and visit 1
    // falls on kFirstDay at 8:01 (480 + 1 minutes).
    Run(QStringLiteral(R"(execute block as
      declare i integer = %1;
      declare h integer;
    begin
      while (i <= %2) do begin
        h = mod(i * 7919, %3) + 1;
        if (h = %4) then h = h + 1;
        if (mod(i, %5) = 0 and i / %5 <= %6) then h = %4;
        insert into visitas (id, historia, fecha, medico, seguro, visto, situacion, motivoc, fecins, usrins)
        values (:i, :h,
                dateadd(480 + mod(:i, 600) minute to cast(dateadd(((:i - 1) * cast(%7 as bigint)) / %8 day
                        to date '%9') as timestamp)),
                mod(:i, %10) + 1, 0, iif(mod(:i, 3) = 0, 'N', 'S'), 0, 'Motivo de la visita ' || :i,
                current_timestamp, mod(:i, %10) + 1);
        i = i + 1;
      end
    end)")
            .arg(from)
            .arg(std::min(from + kBatch - 1, kVisits))
            .arg(kPatients)
            .arg(kBigPatient)
            .arg(every)
            .arg(kBigVisits)
            .arg(days)
            .arg(kVisits)
            .arg(kFirstDay.toString(QStringLiteral("yyyy-MM-dd")))
            .arg(kDoctors));
  }
  // The visit ids were set explicitly, so the generator is moved past them here.
  Run(QStringLiteral("set generator idvisitas to %1").arg(kVisits));
}

// The big patient's report: four paragraphs a visit, five on the first visits, up to 3,000; they are
// paragraphs 1 to 5 of those a new database holds.
void FillParagraphs() {
  // This is the number of first visits that get kParagraphTypes paragraphs instead of one fewer,
  // which makes the total exactly kBigParagraphs. For example, 700 visits, five types and 3,000
  // paragraphs give 3000 - 700 * 4 = 200.
  const int extra = kBigParagraphs - kBigVisits * (kParagraphTypes - 1);
  // Visits are read in id order so the extra paragraph goes to the earliest ones. n numbers the
  // paragraphs from 1 across all visits, matching the generator set afterwards.
  Run(QStringLiteral(R"(execute block as
    declare n integer = 0;
    declare k integer = 0;
    declare p integer;
    declare v integer;
    declare m integer;
    declare f timestamp;
  begin
    for select id, medico, fecha from visitas where historia = %1 order by id into :v, :m, :f do begin
      k = k + 1;
      p = 1;
      while (p <= iif(k <= %2, %3, %3 - 1)) do begin
        n = n + 1;
        insert into resultados (id, visita, medico, parrafo, fecha, activo, memo)
        values (:n, :v, :m, :p, :f, 'S',
                '{\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fswiss Arial;}}\f0\fs20 P\''e1rrafo ' || :n ||
                ' de la visita ' || :v || '. {\b Sin hallazgos} de inter\''e9s.\par}');
        p = p + 1;
      end
    end
  end)")
          .arg(kBigPatient)
          .arg(extra)
          .arg(kParagraphTypes));
  Run(QStringLiteral("set generator idresultados to %1").arg(kBigParagraphs));
}

// While it is filled the database writes without waiting for the disk and keeps a large page cache;
// afterwards it is set back to what a new database has. Both settings are kept in the file.
void SetFillMode(const QString& path, bool filling) {
  using namespace Firebird;
  // The settings are applied by the attach itself, so the attachment is detached at once with
  // nothing run on it. Callers do this while the program is disconnected.
  IAttachment* att = db::fb::Call([&](db::fb::Status* st) {
    IXpbBuilder* dpb = db::fb::Util()->getXpbBuilder(st, IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(st, isc_dpb_user_name, "SYSDBA");
    dpb->insertInt(st, isc_dpb_force_write, filling ? 0 : 1);
    // Zero page buffers leaves the database on the server's default cache size.
    dpb->insertInt(st, isc_dpb_set_page_buffers, filling ? 50000 : 0);
    IAttachment* a = db::fb::Provider()->attachDatabase(st, path.toLocal8Bit().constData(),
                                                       dpb->getBufferLength(st), dpb->getBuffer(st));
    dpb->dispose();
    return a;
  });
  db::fb::Call([&](db::fb::Status* st) { att->detach(st); });
}

// Patients first..last; from the first patient on, also the doctors, visits and paragraphs.
bool Fill(QString* error, int first, int last) {
  try {
    // Done before connecting, so the program's own connection opens in fill mode.
    SetFillMode(klIni.MainDbPath(), true);
  } catch (const std::exception& e) {
    if (error) *error = QString::fromUtf8(e.what());
    return false;
  }
  if (!ConnectProgram(-1, error)) return false;
  try {
    QElapsedTimer t;
    t.start();
    auto step = [&t](const char* what) {
      std::printf("  %s: %.1f s\n", what, t.nsecsElapsed() / 1e9);
      std::fflush(stdout);
      t.restart();
    };
    // Doctors, visits and paragraphs are made only for the base set, which starts at patient 1;
    // the larger set only adds patients to a copy of it.
    if (first == 1) FillDoctors();
    FillPatients(first, last);
    step("patients");
    if (first == 1) {
      FillVisits();
      step("visits");
      FillParagraphs();
    }
    // Index statistics are recomputed after the bulk inserts, so the optimizer sees the filled
    // tables' selectivity.
    RecomputeStatistics({"PACIENTES", "VISITAS", "RESULTADOS", "PARRAFOS", "MEDICOS"});
    step("report paragraphs and index statistics");
    DisconnectProgram();
    // Disconnecting first lets the attach restore the normal write mode.
    SetFillMode(klIni.MainDbPath(), false);
  } catch (const std::exception& e) {
    if (error) *error = QString::fromUtf8(e.what());
    DisconnectProgram();
    return false;
  }
  return true;
}

// Copies recursively and stops at the first directory or file that cannot be made.
bool CopyFolder(const QString& from, const QString& to) {
  const QDir source(from);
  for (const QFileInfo& f : source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
    const QString target = QDir(to).filePath(f.fileName());
    if (f.isDir() ? !QDir().mkpath(target) || !CopyFolder(f.filePath(), target)
                  : f.fileName() != QLatin1String(kComplete) && !QFile::copy(f.filePath(), target))
      return false;
  }
  return true;
}

}  // namespace

void RecomputeStatistics(const QStringList& tables) {
  QStringList indices;
  db::Query q(Tdm->Ibt);
  // The table names are joined into one IN list; they must be upper case, as Firebird stores them
  // in rdb$relation_name.
  ExecSql(q, QStringLiteral("select trim(rdb$index_name) from rdb$indices where rdb$relation_name in ('%1')").arg(tables.join("','")));
  // All names are collected and the cursor closed before any statement runs, because Run commits
  // the same transaction the cursor reads in.
  for (; !q.Eof(); q.Next()) indices << q.Fields(0).AsString();
  q.Close();
  // Only names that pass IsPlainIdentifier are pasted into the statement.
  for (const QString& i : indices)
    if (db::IsPlainIdentifier(i)) Run(QStringLiteral("set statistics index ") + i);
}

// The program must be connected on entry. It is reconnected in normal mode afterwards, and a
// failed reconnect throws std::runtime_error with the connection's message.
void InFillMode(const std::function<void()>& fill) {
  QString error;
  DisconnectProgram();
  SetFillMode(klIni.MainDbPath(), true);
  if (!ConnectProgram(-1, &error)) throw std::runtime_error(error.toStdString());
  fill();
  DisconnectProgram();
  SetFillMode(klIni.MainDbPath(), false);
  if (!ConnectProgram(-1, &error)) throw std::runtime_error(error.toStdString());
}

void CreateDatabases() {
  MessageRecorder quiet;
  StartOptions o;
  o.runLoop = false;
  o.createMainWindow = [] { return new QMainWindow; };
  // The first start creates and upgrades the databases and the second seeds them. Both run without
  // an event loop, and the globals are freed between them so each start begins from nothing.
  for (int start = 0; start < 2; ++start) {
    StartApplication(o);
    delete MainWindow;
    MainWindow = nullptr;
    FreeGlobals();
  }
}

// The fill code passes -1 as usuarioId.
bool ConnectProgram(int usuarioId, QString* error) {
  klConfig = new TklConfig;
  if (!LeerIni(*klConfig, klIni, error)) return false;
  klConfig->Usuario.Id = usuarioId;
  // Message boxes raised while connecting are recorded rather than shown; on failure their texts,
  // joined, become the error.
  MessageRecorder quiet;
  Tdm = new TTdm;
  if (!Tdm->Connect()) {
    if (error) *error = quiet.Texts().join(u' ');
    return false;
  }
  // Ownership passes to the global klLog, which DisconnectProgram deletes.
  klLog = TklLog::Create(klIni.LogDbPath()).release();
  return true;
}

bool MakeEmptyProgram(const QString& folder, int usuarioId, QString* error) {
  QStandardPaths::setTestModeEnabled(true);
  SetProgramFileName(QStringLiteral("clinora"));
  SetProgramFolder(QDir(folder).absolutePath() + u'/');
  CreateDatabases();
  return ConnectProgram(usuarioId, error);
}

void DisconnectProgram() {
  delete klLog;
  klLog = nullptr;
  // Any open transaction is committed before Tdm is deleted. The pointers are nulled, so a second
  // call deletes nothing.
  if (Tdm && Tdm->Ibt.Active()) Tdm->Ibt.Commit();
  delete Tdm;
  Tdm = nullptr;
  delete klConfig;
  klConfig = nullptr;
}

QString MakeVisitData(const QString& cacheFolder, QString* error, double* msMade, int patients) {
  if (msMade) *msMade = 0;
  // A larger set first makes or reuses the usual one. It passes no msMade, so only the requested
  // set's time is reported.
  const bool larger = patients > kPatients;
  // The larger set starts from a copy of the usual one.
  const QString base = larger ? MakeVisitData(cacheFolder, error, nullptr, kPatients) : QString();
  if (larger && base.isEmpty()) return {};
  QStandardPaths::setTestModeEnabled(true);
  SetProgramFileName(QStringLiteral("clinora"));
  // With kVersion 4, the usual set is "visitas-4" and a set of n patients is "visitas-4-n".
  const QString name =
      larger ? QStringLiteral("visitas-%1-%2").arg(kVersion).arg(patients) : QStringLiteral("visitas-%1").arg(kVersion);
  const QString folder = QDir(cacheFolder).absoluteFilePath(name) + u'/';
  if (QFile::exists(folder + kComplete)) {
    SetProgramFolder(folder);
    return folder;
  }
  // Made under another name and renamed when complete, so that a run cut short leaves nothing to reuse.
  const QString work = QDir(cacheFolder).absoluteFilePath(name + QStringLiteral(".tmp")) + u'/';
  QDir(work).removeRecursively();
  // Without its marker the final folder is incomplete, so it is removed too.
  QDir(folder).removeRecursively();
  if (!QDir().mkpath(work) || (larger && !CopyFolder(base, work))) {
    if (error) *error = QStringLiteral("No se puede crear la carpeta %1").arg(work);
    return {};
  }
  QElapsedTimer t;
  t.start();
  std::printf("making the visit data with %d patients in %s\n", patients, qPrintable(folder));
  SetProgramFolder(work);
  if (!larger) CreateDatabases();
  // A larger set starts at kPatients + 1, adding only the new patients to the copied databases.
  if (!Fill(error, larger ? kPatients + 1 : 1, patients)) return {};
  bool marked = false;
  {
    QFile marker(work + kComplete);
    marked = marker.open(QIODevice::WriteOnly);
  }
  if (!marked || !QDir().rename(work, folder)) {
    if (error) *error = QStringLiteral("No se puede completar la carpeta %1").arg(folder);
    return {};
  }
  // Left at 0 when the data came from the cache.
  if (msMade) *msMade = t.nsecsElapsed() / 1e6;
  SetProgramFolder(folder);
  return folder;
}

namespace {
// The program folder "<cacheFolder>/<name>/" when complete; else `start` prepares the work folder, which
// `fill` completes, and it is marked complete and put in place. Then connected for usuarioId.
QString CachedProgram(const QString& cacheFolder, const QString& name, int usuarioId,
                      const std::function<bool(const QString& work, QString* error)>& start,
                      const std::function<void()>& fill, QString* error) {
  static const char* const kCompleto = "completo";
  const QString folder = QDir(cacheFolder).absoluteFilePath(name) + u'/';
  // A complete folder is reused as it is and only connected for usuarioId.
  if (QFile::exists(folder + kCompleto)) {
    SetProgramFolder(folder);
    return ConnectProgram(usuarioId, error) ? folder : QString();
  }
  const QString work = QDir(cacheFolder).absoluteFilePath(name + QStringLiteral(".tmp")) + u'/';
  QDir(work).removeRecursively();
  // Both callers' start functions end connected, because fill works through Tdm.
  if (!QDir().mkpath(work) || !start(work, error)) return {};
  QElapsedTimer t;
  t.start();
  try {
    fill();
  } catch (const std::exception& e) {
    if (error) *error = QString::fromUtf8(e.what());
    return {};
  }
  std::printf("  made in %.1f s\n", t.nsecsElapsed() / 1e9);
  // The program is disconnected before the rename so the database files are closed while they
  // move, then reconnected for usuarioId.
  DisconnectProgram();
  QFile(work + kCompleto).open(QIODevice::WriteOnly);
  QDir(folder).removeRecursively();
  if (!QDir().rename(work, folder)) {
    if (error) *error = QStringLiteral("No se puede completar la carpeta %1").arg(folder);
    return {};
  }
  SetProgramFolder(folder);
  return ConnectProgram(usuarioId, error) ? folder : QString();
}
}  // namespace

QString MakeCachedProgram(const QString& cacheFolder, const QString& name, int usuarioId,
                          const std::function<void(const QString& folder)>& fill, QString* error) {
  QStandardPaths::setTestModeEnabled(true);
  SetProgramFileName(QStringLiteral("clinora"));
  // fill receives the final folder path while the program folder still points at the work folder.
  const QString folder = QDir(cacheFolder).absoluteFilePath(name) + u'/';
  return CachedProgram(
      cacheFolder, name, usuarioId, [](const QString& work, QString* e) { return MakeEmptyProgram(work, -1, e); },
      [&] { fill(folder); }, error);
}

QString MakeOnVisitData(const QString& cacheFolder, const QString& name, int usuarioId, const std::function<void()>& fill,
                        QString* error) {
  const QString base = MakeVisitData(cacheFolder, error);
  if (base.isEmpty()) return {};
  const auto copia = [&](const QString& work, QString* e) {
    // Only the base folder's top-level files are copied, and the marker is left behind.
    for (const QFileInfo& f : QDir(base).entryInfoList(QDir::Files))
      if (f.fileName() != QLatin1String("completo") && !QFile::copy(f.filePath(), work + f.fileName())) {
        if (e) *e = QStringLiteral("No se puede crear la carpeta %1").arg(work);
        return false;
      }
    std::printf("making %s\n", qPrintable(work));
    SetProgramFolder(work);
    return ConnectProgram(-1, e);
  };
  return CachedProgram(cacheFolder, name, usuarioId, copia, fill, error);
}

void RunSql(const QString& sql) {
  db::Query q(Tdm->Ibt, sql);
  q.Execute();
  Tdm->Ibt.Commit();
}

double MedianRows(const std::function<int()>& f, int* rows) {
  // Any open transaction is committed before each run so every timed run starts fresh; rows gets
  // the count of the last run.
  return MedianOf5([] { if (Tdm->Ibt.Active()) Tdm->Ibt.Commit(); }, [&] { *rows = f(); });
}

double MedianOf5(const std::function<void()>& prepara, const std::function<void()>& f) { return MedianOf(5, prepara, f); }

double MedianOf(int runs, const std::function<void()>& prepara, const std::function<void()>& f) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    prepara();
    QElapsedTimer t;
    t.start();
    f();
    ms.push_back(t.nsecsElapsed() / 1e6);
  }
  std::sort(ms.begin(), ms.end());
  // This is the middle of the sorted times: with 5 runs it is index 2, the third fastest.
  return ms[ms.size() / 2];
}

int ReadAll(const QString& sql, const std::vector<QVariant>& params, const QString& blob, qint64* blobBytes) {
  db::Query q(Tdm->Ibt, sql);
  q.BindAll(params);
  q.Open();
  int n = 0;
  qint64 bytes = 0;
  // Rows are counted by walking the cursor. When a blob column is named, its sizes are summed into
  // blobBytes.
  for (; !q.Eof(); q.Next(), ++n)
    if (!blob.isEmpty()) bytes += q.FieldByName(blob).AsBytes().size();
  if (blobBytes) *blobBytes = bytes;
  q.Close();
  Tdm->Ibt.Commit();
  return n;
}

}  // namespace visitdata
