/*
 * Backs up the three databases into minute-named folders under CarpetaCopias with gbak and
 * restores them. A run uses CopiaEnCarpeta in order: Inicia takes the folder's lock file, Copia
 * writes each database to "<name>.gbk.parcial", and Completa renames them all into place and
 * writes the completion marker last; Deshaz or the destructor removes what a run that did not
 * complete wrote. Folder listing, rotation and cleanup read those same two marks. A restore goes
 * through a new file beside the live database, checked for its tables, before SwapDatabasesIn
 * swaps it in.
 */
#include "admin/tdmcopias.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextStream>

#include "core/dbswap.h"
#include "core/filehelpers.h"
#include "core/db/database.h"
#include "core/db/query.h"
#include "core/progfolder.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/tklsettings.h"

namespace copias {

// The setting is read on every call.
QString CarpetaCopias() {
  const QString b = ReadUnkeptSetting("PathGbk").toString();
  return WithoutTrailingSlash(b.isEmpty() ? ProgramFolder() : b);
}

QStringList BasesDeDatos() { return {klIni.MainDbPath(), klIni.DocDbPath(), klIni.LogDbPath()}; }

QString NombreConExtension(const QString& dbPath, const QString& ext) {
  QString name = dbPath.mid(std::max(dbPath.lastIndexOf(QLatin1Char('/')), dbPath.lastIndexOf(QLatin1Char('\\'))) + 1);
  // A server path with no slash, such as "srv:clinora.db", still holds its host prefix here; it is
  // cut at the first colon.
  if (EsRutaRemota(name)) name = name.mid(name.indexOf(QLatin1Char(':')) + 1);
  const int dot = int(name.lastIndexOf(QLatin1Char('.')));
  // Only a dot after the first character counts as an extension: "clinora.db" gives "clinora.gbk",
  // a name without a dot just gets ".gbk" appended, and ".db" becomes ".db.gbk".
  return (dot > 0 ? name.left(dot) : name) + QLatin1Char('.') + ext;
}

QStringList NombresGbk() {
  QStringList out;
  for (const QString& b : BasesDeDatos()) out << NombreConExtension(b, QStringLiteral("gbk"));
  return out;
}

bool EsCopiaCompleta(const QString& carpeta) {
  const QDir d(carpeta);
  // The marker wins over everything; a lock file left without it means a live or cut run of this
  // release, so the older-release rule below is not tried.
  if (d.exists(MarcaCompleta())) return true;
  if (d.exists(MarcaEnCurso())) return false;
  for (const QString& n : NombresGbk())
    if (QFileInfo(d.filePath(n)).size() <= 0) return false;
  return d.entryList({QStringLiteral("*.parcial")}, QDir::Files).isEmpty();
}

namespace {

constexpr std::chrono::hours kRunMasLarga{24};

QStringList CarpetasFechadas(const QString& carpeta) {
  // Only the shape is checked, not that the parts are digits; the name sort gives oldest first.
  static const QRegularExpression pattern(QStringLiteral("^.{4}-.{2}-.{2}-.{2}-.{2}$"));
  QStringList out;
  for (const QString& n : QDir(carpeta).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
    if (pattern.match(n).hasMatch()) out << n;
  return out;
}

// The run lock of a folder. The engine's flock keeps a live holder's lock; a dead holder's on this
// machine is taken over at once, another machine's once it is older than any run.
std::unique_ptr<QLockFile> Cerrojo(const QString& carpeta) {
  auto l = std::make_unique<QLockFile>(carpeta + QLatin1Char('/') + MarcaEnCurso());
  l->setStaleLockTime(kRunMasLarga);
  // tryLock(0) does not wait: a folder held by a live run gives nullptr at once.
  return l->tryLock(0) ? std::move(l) : nullptr;
}

}  // namespace

QStringList CarpetasDeCopia(const QString& carpeta) {
  QStringList out;
  for (const QString& n : CarpetasFechadas(carpeta))
    if (EsCopiaCompleta(carpeta + QLatin1Char('/') + n)) out << n;
  return out;
}

QStringList CarpetasIncompletas(const QString& carpeta) {
  QStringList out;
  for (const QString& n : CarpetasFechadas(carpeta))
    if (!EsCopiaCompleta(carpeta + QLatin1Char('/') + n)) out << n;
  return out;
}

QStringList QuitaCopiasIncompletas(const QString& carpeta, const QString& propia) {
  QStringList out;
  for (const QString& n : CarpetasIncompletas(carpeta)) {
    const QString path = carpeta + QLatin1Char('/') + n;
    // The caller's own folder is skipped even though it counts as incomplete while its run works.
    if (path == propia) continue;
    const auto cerrojo = Cerrojo(path);
    // Taking the lock first keeps a folder that a live run holds; one whose lock cannot be taken
    // stays and is not reported.
    if (cerrojo && QDir(path).removeRecursively()) out << path;
  }
  return out;
}

int EdadEnDias(const QString& nombre, const QDate& hoy) {
  const QDate d = QDate::fromString(nombre.left(10), QStringLiteral("yyyy-MM-dd"));
  // A name dated ten days before hoy gives 10; a later date gives a negative number.
  return d.isValid() ? int(d.daysTo(hoy)) : 0;
}

QStringList ListadoCopias(const QString& carpeta, const QStringList& nombres, const QDate& hoy) {
  QStringList out;
  int n = 0;
  // Walks the names backwards so the newest comes first, numbered from 1.
  for (auto it = nombres.crbegin(); it != nombres.crend(); ++it)
    out << QStringLiteral("%1. %2/%3      %4 dias").arg(++n).arg(carpeta, *it).arg(EdadEnDias(*it, hoy));
  return out;
}

QStringList ListadoIncompletas(const QString& carpeta) {
  QStringList out;
  for (const QString& n : CarpetasIncompletas(carpeta)) out << carpeta + QLatin1Char('/') + n;
  if (out.isEmpty()) return out;
  out.prepend(QStringLiteral("Copias de seguridad incompletas, que no se tienen en cuenta:"));
  out << QString();
  return out;
}

// Example: existentes A, B, C with numCopias 3; a run D makes 4, over 3, so A goes. If the run is
// C itself it stays 3 and nothing goes. With numCopias 0 the limit is 1, so A alone and a run B
// delete A.
QString CarpetaABorrar(const QStringList& existentes, int numCopias, const QString& actual) {
  // A run in a folder that is already there (same minute) adds none.
  const qsizetype tras = existentes.size() + (existentes.contains(actual) ? 0 : 1);
  if (existentes.isEmpty() || tras <= std::max(numCopias, 1)) return {};
  // When the oldest is the run's own folder nothing is deleted.
  return existentes.first() == actual ? QString() : existentes.first();
}

QString NombreCarpeta(const QDateTime& momento) { return momento.toString(QStringLiteral("yyyy-MM-dd-hh-mm")); }

QString RutaGbak() {
  // A client installation with PathFbBin set uses its gbak; otherwise the PATH is searched, then a
  // fixed path.
  if (klIni.ClientInstall && klConfig && !klConfig->Rutas.FbBin.isEmpty())
    return WithoutTrailingSlash(klConfig->Rutas.FbBin) + QStringLiteral("/gbak");
  const QString found = QStandardPaths::findExecutable(QStringLiteral("gbak"));
  return found.isEmpty() ? QStringLiteral("/usr/bin/gbak") : found;
}

bool EjecutaGbak(const QStringList& args, const Salida& salida, QString* error) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("ISC_USER"), klIni.FbUser);
  env.insert(QStringLiteral("ISC_PASSWORD"), klIni.FbPassword);
  p.setProcessEnvironment(env);
  // Merged channels put gbak's error lines in the same stream that is scanned for "ERROR".
  p.setProcessChannelMode(QProcess::MergedChannels);
  // gbak ends with the program: a killed program leaves no backup or restore running behind it.
  p.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
  p.start(RutaGbak(), args);
  // Waits up to 30 seconds for the process to start.
  if (!p.waitForStarted(30000)) {
    if (error) *error = QStringLiteral("No se ha podido ejecutar %1: %2").arg(RutaGbak(), p.errorString());
    return false;
  }
  // A cut backup makes gbak ask for the next volume: it reads end of input and gives up.
  p.closeWriteChannel();
  QString ultimoError;
  auto lineas = [&] {
    // Only whole lines are read here; the last one holding "ERROR" is kept for the failure
    // message.
    while (p.canReadLine()) {
      const QString l = QString::fromLocal8Bit(p.readLine()).trimmed();
      if (l.contains(QLatin1String("ERROR"), Qt::CaseInsensitive)) ultimoError = l;
      if (salida) salida(l);
    }
  };
  while (p.state() != QProcess::NotRunning) {
    p.waitForReadyRead(100);
    lineas();
    // Polling every 100 ms with processEvents keeps the window responsive, so events, including
    // user input, are handled while gbak runs.
    QCoreApplication::processEvents();
  }
  // After exit, the remaining whole lines, then any unterminated tail, are read.
  lineas();
  const QString resto = QString::fromLocal8Bit(p.readAll()).trimmed();
  if (!resto.isEmpty()) {
    if (resto.contains(QLatin1String("ERROR"), Qt::CaseInsensitive)) ultimoError = resto;
    if (salida) salida(resto);
  }
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    if (error)
      *error = QStringLiteral("gbak ha terminado con el código %1%2")
                   .arg(p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1)
                   .arg(ultimoError.isEmpty() ? QString() : QStringLiteral(": ") + ultimoError);
    return false;
  }
  return true;
}

namespace {

// gbak into "<gbk>.parcial", on disk when it returns true.
bool CopiaAParte(const QString& dbPath, const QString& gbk, const QString& log, const Salida& salida, QString* error) {
  const QString parcial = gbk + QStringLiteral(".parcial");
  // A partial file from an earlier cut run is removed so gbak starts from nothing.
  QFile::remove(parcial);
  // gbak's well-known switches: -b back up, -t transportable format, -v verbose, -l ignore limbo
  // transactions.
  QStringList args{QStringLiteral("-b"), QStringLiteral("-t"), QStringLiteral("-v"), QStringLiteral("-l"), dbPath, parcial};
  if (!log.isEmpty()) {
    // A stale log that cannot be removed stops the run before gbak starts.
    if (QFile::exists(log) && !QFile::remove(log)) {
      if (error) *error = QStringLiteral("No se puede borrar el fichero %1").arg(log);
      return false;
    }
    args << QStringLiteral("-y") << log;
  }
  const bool ok = EjecutaGbak(args, salida, error);
  // The log file is passed on line by line after the run, whether it succeeded or not.
  if (!log.isEmpty() && salida) {
    QFile f(log);
    if (f.open(QIODevice::ReadOnly | QIODevice::Text)) {
      QTextStream in(&f);
      while (!in.atEnd()) salida(in.readLine());
    } else {
      salida(QStringLiteral("No existe ") + log);
    }
  }
  // The backup only counts once flushed to disk; otherwise its partial file is removed.
  if (ok && !SyncToDisk(parcial)) {
    if (error) *error = QStringLiteral("No se puede escribir el fichero ") + gbk;
    QFile::remove(parcial);
    return false;
  }
  if (!ok) QFile::remove(parcial);
  return ok;
}

bool PonEnSuSitio(const QString& gbk, QString* error) {
  // POSIX rename replaces an existing gbk in one step, so the old backup stays whole until the new
  // one takes its name.
  if (::rename(QFile::encodeName(gbk + QStringLiteral(".parcial")).constData(), QFile::encodeName(gbk).constData()) == 0)
    return true;
  if (error) *error = QStringLiteral("No se puede escribir el fichero ") + gbk;
  return false;
}

}  // namespace

bool CopiaBase(const QString& dbPath, const QString& gbk, const QString& log, const Salida& salida, QString* error) {
  // gbak writes under another name: a backup of the same name already there stays until this one is whole.
  if (!CopiaAParte(dbPath, gbk, log, salida, error)) return false;
  if (PonEnSuSitio(gbk, error)) return true;
  // A rename that fails leaves no partial file behind.
  QFile::remove(gbk + QStringLiteral(".parcial"));
  return false;
}

CopiaEnCarpeta::CopiaEnCarpeta(QString carpeta) : carpeta_(std::move(carpeta)) {}

CopiaEnCarpeta::~CopiaEnCarpeta() {
  // A run that held its folder and never completed or was undone is undone here.
  if (lock_ && !terminada_) Deshaz();
}

CopiaEnCarpeta::Inicio CopiaEnCarpeta::Inicia() {
  // Recorded before mkpath so that only a folder this run created is ever removed.
  creada_ = !QFileInfo::exists(carpeta_);
  if (!QDir().mkpath(carpeta_)) return Inicio::NoSeCrea;
  lock_ = Cerrojo(carpeta_);
  if (!lock_) {
    // rmdir removes only an empty folder, so an existing folder that another run holds is left
    // alone.
    if (creada_) QDir().rmdir(carpeta_);
    creada_ = false;
    // An existing lock file means another run holds the folder; any other lock failure reads as
    // not created.
    return QFileInfo::exists(carpeta_ + QLatin1Char('/') + MarcaEnCurso()) ? Inicio::Ocupada : Inicio::NoSeCrea;
  }
  // What a run cut off here left half written.
  for (const QString& f : QDir(carpeta_).entryList({QStringLiteral("*.parcial")}, QDir::Files))
    QFile::remove(carpeta_ + QLatin1Char('/') + f);
  return Inicio::Iniciada;
}

bool CopiaEnCarpeta::Copia(const QString& dbPath, bool conLog, const Salida& salida, QString* error) {
  const QString destino = carpeta_ + QLatin1Char('/');
  const QString gbk = destino + NombreConExtension(dbPath, QStringLiteral("gbk"));
  const QString log = conLog ? destino + NombreConExtension(dbPath, QStringLiteral("log")) : QString();
  gbks_ << gbk;
  // The partial file and log are listed before gbak runs, so Deshaz removes them whichever step
  // fails.
  escritos_ << gbk + QStringLiteral(".parcial");
  if (!log.isEmpty()) escritos_ << log;
  // Only writes the partial file; the rename waits for Completa, after every database succeeded.
  return CopiaAParte(dbPath, gbk, log, salida, error);
}

bool CopiaEnCarpeta::Completa(QString* error) {
  // From the marker's removal to its writing the folder is no backup: the earlier one of the minute is
  // being replaced.
  const QString marca = carpeta_ + QLatin1Char('/') + MarcaCompleta();
  // The marker's removal is synced to disk before any backup is renamed over the earlier ones.
  if (QFile::exists(marca) && (!QFile::remove(marca) || !SyncToDisk(carpeta_))) {
    if (error) *error = QStringLiteral("No se puede borrar el fichero ") + marca;
    return false;
  }
  QString contenido = QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")) + QLatin1Char('\n');
  for (const QString& gbk : gbks_) {
    if (!PonEnSuSitio(gbk, error)) return false;
    // The placed name replaces the partial one in escritos_, so a later failure still removes it.
    escritos_.removeAll(gbk + QStringLiteral(".parcial"));
    escritos_ << gbk;
    contenido += QStringLiteral("%1 %2\n").arg(QFileInfo(gbk).fileName()).arg(QFileInfo(gbk).size());
  }
  // Syncing the folder first makes the renames durable before the marker exists; the last sync
  // makes the marker's own entry durable.
  if (!SyncToDisk(carpeta_) || !WriteWholeFile(marca, contenido.toUtf8(), error) || !SyncToDisk(marca) ||
      !SyncToDisk(carpeta_)) {
    // A message WriteWholeFile already set is kept.
    if (error && error->isEmpty()) *error = QStringLiteral("No se puede escribir el fichero ") + marca;
    return false;
  }
  terminada_ = true;
  lock_.reset();  // unlocks: the lock file goes
  return true;
}

bool CopiaEnCarpeta::Deshaz() {
  // Set first so the destructor does not undo again.
  terminada_ = true;
  // The backups put in place before a failure go too: they may stand beside the minute's earlier ones.
  for (const QString& f : escritos_) QFile::remove(f);
  escritos_.clear();
  // The lock file is removed before rmdir, which only removes an empty folder.
  lock_.reset();
  return creada_ && QDir().rmdir(carpeta_);
}

QStringList TablasDe(const QString& dbPath, QString* error) {
  QStringList out;
  try {
    // Opens a connection of its own to the file, not Tdm's.
    db::Database d;
    d.Open(dbPath, klIni.FbUser, klIni.FbPassword);
    db::Transaction tr(d, db::TxMode::ReadOnly);
    db::Query q(tr,
                "select trim(rdb$relation_name) from rdb$relations where coalesce(rdb$system_flag, 0) = 0 "
                "and rdb$view_blr is null");
    // Views are excluded; names are upper-cased for comparison. A database with no user tables
    // also gives an empty list.
    for (q.Open(); !q.Eof(); q.Next()) out << q.Fields(0).AsString().toUpper();
  } catch (const db::Error& e) {
    if (error) *error = e.Message();
    return {};
  }
  return out;
}

QStringList TablasMinimas(const QString& dbPath) {
  const QString n = NombreConExtension(dbPath, QStringLiteral("db")).toLower();
  // Matched on the lower-cased file name with ".db"; any other name gets the main database's
  // tables.
  if (n == QLatin1String("clinoradoc.db")) return {QStringLiteral("DOCUMENTOS")};
  if (n == QLatin1String("logs.db")) return {QStringLiteral("TABLA")};
  return {QStringLiteral("CONFIG"), QStringLiteral("CONFIG2"), QStringLiteral("MEDICOS")};
}

bool PreparaRestauracion(const QString& gbk, const QString& dbPath, const QStringList& tablasMinimas,
                         const Salida& salida, QString* error) {
  auto falla = [error](const QString& e) {
    if (error) *error = e;
    return false;
  };
  if (EsRutaRemota(dbPath))
    return falla(QStringLiteral("La base de datos %1 está en un servidor: restáurela en el propio servidor.").arg(dbPath));
  if (!QFile::exists(gbk)) return falla(QStringLiteral("No existe ") + gbk);
  // The new file's name comes from SwapNewFile, the same one SustituyeBases and
  // DescartaRestauracion use.
  const QString nuevo = SwapNewFile(dbPath);
  QFile::remove(nuevo);  // what an interrupted restore left
  QString e;
  // -c creates a new database from the backup.
  if (!EjecutaGbak({QStringLiteral("-c"), QStringLiteral("-v"), gbk, nuevo}, salida, &e)) {
    QFile::remove(nuevo);
    return falla(e);
  }
  // The live database's tables, or the minimum when it does not open: the restored one must hold them all.
  QString ignorado;
  // A live file that does not open gives an empty list too, and then the minimum set applies.
  QStringList requeridas = QFile::exists(dbPath) ? TablasDe(dbPath, &ignorado) : QStringList();
  if (requeridas.isEmpty()) requeridas = tablasMinimas;
  const QStringList restauradas = TablasDe(nuevo, &e);
  QStringList faltan;
  for (const QString& t : requeridas)
    if (!restauradas.contains(t)) faltan << t;
  // An empty list from the restored file means it did not open, and e holds TablasDe's message.
  if (restauradas.isEmpty() || !faltan.isEmpty()) {
    QFile::remove(nuevo);
    return falla(restauradas.isEmpty()
                     ? QStringLiteral("La base de datos restaurada no se puede abrir: ") + e
                     : QStringLiteral("La copia no tiene la estructura actual; faltan las tablas: ") + faltan.join(", "));
  }
  // The new file is flushed to disk before the swap may use it.
  if (!SyncToDisk(nuevo)) {
    QFile::remove(nuevo);
    return falla(QStringLiteral("No se puede escribir el fichero ") + nuevo);
  }
  return true;
}

void DescartaRestauracion(const QStringList& dbPaths) {
  for (const QString& p : dbPaths) QFile::remove(SwapNewFile(p));
}

bool SustituyeBases(const QStringList& dbPaths, QString* error) { return SwapDatabasesIn(dbPaths, error); }

bool RestauraBase(const QString& gbk, const QString& dbPath, const QStringList& tablasMinimas, const Salida& salida,
                  QString* error) {
  // The swap only runs when preparation succeeded.
  return PreparaRestauracion(gbk, dbPath, tablasMinimas, salida, error) && SustituyeBases({dbPath}, error);
}

QStringList OtrasConexiones(bool documentos) {
  QStringList otras;
  db::Database& d = documentos ? Tdm->IbdbDoc : Tdm->Ibdb;
  // Without a connection there is nobody to list.
  if (!d.Connected()) return otras;
  const QString nombre = documentos ? QStringLiteral("clinoradoc.db") : QStringLiteral("clinora.db");
  db::Transaction tr(d, db::TxMode::ReadOnly);
  // The same process id from the same address as this attachment is this program.
  db::Query q(tr,
              "SELECT a.MON$ATTACHMENT_ID, a.MON$REMOTE_ADDRESS, a.MON$REMOTE_PROCESS FROM MON$ATTACHMENTS a "
              "JOIN MON$ATTACHMENTS yo ON yo.MON$ATTACHMENT_ID = CURRENT_CONNECTION "
              "WHERE a.MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND a.MON$SYSTEM_FLAG = 0 "
              "AND (a.MON$REMOTE_PID IS DISTINCT FROM ? OR a.MON$REMOTE_ADDRESS IS DISTINCT FROM yo.MON$REMOTE_ADDRESS) "
              "AND UPPER(a.MON$ATTACHMENT_NAME) LIKE ?");
  // Attachments carrying this process id from this connection's address are excluded as the
  // program's own.
  q.Bind(0, QCoreApplication::applicationPid());
  q.Bind(1, QStringLiteral("%") + nombre.toUpper());
  // Each as "address process".
  for (q.Open(); !q.Eof(); q.Next()) otras << q.Fields(1).AsString() + QLatin1Char(' ') + q.Fields(2).AsString();
  return otras;
}

}  // namespace copias
