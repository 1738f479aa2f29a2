#include "admin/tdmcopias.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextStream>

#include "core/dbswap.h"
#include "core/filehelpers.h"
#include "core/db/database.h"
#include "core/db/query.h"
#include "core/progfolder.h"
#include "core/tklconfig.h"
#include "core/tklinifile.h"

namespace copias {

QString CarpetaCopias() {
  const QString b = TklIniFile(IniFileName()).ReadString(QStringLiteral("Config"), QStringLiteral("PathGbk"));
  return WithoutTrailingSlash(b.isEmpty() ? ProgramFolder() : b);
}

QStringList BasesDeDatos() { return {klIni.MainDbPath(), klIni.DocDbPath(), klIni.LogDbPath()}; }

QString NombreConExtension(const QString& dbPath, const QString& ext) {
  QString name = dbPath.mid(std::max(dbPath.lastIndexOf(QLatin1Char('/')), dbPath.lastIndexOf(QLatin1Char('\\'))) + 1);
  if (EsRutaRemota(name)) name = name.mid(name.indexOf(QLatin1Char(':')) + 1);
  const int dot = int(name.lastIndexOf(QLatin1Char('.')));
  return (dot > 0 ? name.left(dot) : name) + QLatin1Char('.') + ext;
}

QStringList CarpetasDeCopia(const QString& carpeta) {
  static const QRegularExpression pattern(QStringLiteral("^.{4}-.{2}-.{2}-.{2}-.{2}$"));
  QStringList out;
  for (const QString& n : QDir(carpeta).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
    if (pattern.match(n).hasMatch()) out << n;
  return out;
}

int EdadEnDias(const QString& nombre, const QDate& hoy) {
  const QDate d = QDate::fromString(nombre.left(10), QStringLiteral("yyyy-MM-dd"));
  return d.isValid() ? int(d.daysTo(hoy)) : 0;
}

QStringList ListadoCopias(const QString& carpeta, const QStringList& nombres, const QDate& hoy) {
  QStringList out;
  int n = 0;
  for (auto it = nombres.crbegin(); it != nombres.crend(); ++it)
    out << QStringLiteral("%1. %2/%3      %4 dias").arg(++n).arg(carpeta, *it).arg(EdadEnDias(*it, hoy));
  return out;
}

QString CarpetaABorrar(const QStringList& existentes, int numCopias, const QString& actual) {
  // A run in a folder that is already there (same minute) adds none.
  const qsizetype tras = existentes.size() + (existentes.contains(actual) ? 0 : 1);
  if (existentes.isEmpty() || tras <= std::max(numCopias, 1)) return {};
  return existentes.first() == actual ? QString() : existentes.first();
}

QString NombreCarpeta(const QDateTime& momento) { return momento.toString(QStringLiteral("yyyy-MM-dd-hh-mm")); }

QString RutaGbak() {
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
  p.setProcessChannelMode(QProcess::MergedChannels);
  // gbak ends with the program: a killed program leaves no backup or restore running behind it.
  p.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
  p.start(RutaGbak(), args);
  if (!p.waitForStarted(30000)) {
    if (error) *error = QStringLiteral("No se ha podido ejecutar %1: %2").arg(RutaGbak(), p.errorString());
    return false;
  }
  // A cut backup makes gbak ask for the next volume: it reads end of input and gives up.
  p.closeWriteChannel();
  QString ultimoError;
  auto lineas = [&] {
    while (p.canReadLine()) {
      const QString l = QString::fromLocal8Bit(p.readLine()).trimmed();
      if (l.contains(QLatin1String("ERROR"), Qt::CaseInsensitive)) ultimoError = l;
      if (salida) salida(l);
    }
  };
  while (p.state() != QProcess::NotRunning) {
    p.waitForReadyRead(100);
    lineas();
    QCoreApplication::processEvents();
  }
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

bool CopiaBase(const QString& dbPath, const QString& gbk, const QString& log, const Salida& salida, QString* error) {
  // gbak writes under another name: a backup of the same name already there stays until this one is whole.
  const QString parcial = gbk + QStringLiteral(".parcial");
  QFile::remove(parcial);
  QStringList args{QStringLiteral("-b"), QStringLiteral("-t"), QStringLiteral("-v"), QStringLiteral("-l"), dbPath, parcial};
  if (!log.isEmpty()) {
    if (QFile::exists(log) && !QFile::remove(log)) {
      if (error) *error = QStringLiteral("No se puede borrar el fichero %1").arg(log);
      return false;
    }
    args << QStringLiteral("-y") << log;
  }
  const bool ok = EjecutaGbak(args, salida, error);
  if (!log.isEmpty() && salida) {
    QFile f(log);
    if (f.open(QIODevice::ReadOnly | QIODevice::Text)) {
      QTextStream in(&f);
      while (!in.atEnd()) salida(in.readLine());
    } else {
      salida(QStringLiteral("No existe ") + log);
    }
  }
  if (ok && (!SyncToDisk(parcial) ||
             ::rename(QFile::encodeName(parcial).constData(), QFile::encodeName(gbk).constData()) != 0)) {
    if (error) *error = QStringLiteral("No se puede escribir el fichero ") + gbk;
    QFile::remove(parcial);
    return false;
  }
  if (!ok) QFile::remove(parcial);
  return ok;
}

QStringList TablasDe(const QString& dbPath, QString* error) {
  QStringList out;
  try {
    db::Database d;
    d.Open(dbPath, klIni.FbUser, klIni.FbPassword);
    db::Transaction tr(d, db::TxMode::ReadOnly);
    db::Query q(tr,
                "select trim(rdb$relation_name) from rdb$relations where coalesce(rdb$system_flag, 0) = 0 "
                "and rdb$view_blr is null");
    for (q.Open(); !q.Eof(); q.Next()) out << q.Fields(0).AsString().toUpper();
  } catch (const db::Error& e) {
    if (error) *error = e.Message();
    return {};
  }
  return out;
}

QStringList TablasMinimas(const QString& dbPath) {
  const QString n = NombreConExtension(dbPath, QStringLiteral("db")).toLower();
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
  const QString nuevo = SwapNewFile(dbPath);
  QFile::remove(nuevo);  // what an interrupted restore left
  QString e;
  if (!EjecutaGbak({QStringLiteral("-c"), QStringLiteral("-v"), gbk, nuevo}, salida, &e)) {
    QFile::remove(nuevo);
    return falla(e);
  }
  // The live database's tables, or the minimum when it does not open: the restored one must hold them all.
  QString ignorado;
  QStringList requeridas = QFile::exists(dbPath) ? TablasDe(dbPath, &ignorado) : QStringList();
  if (requeridas.isEmpty()) requeridas = tablasMinimas;
  const QStringList restauradas = TablasDe(nuevo, &e);
  QStringList faltan;
  for (const QString& t : requeridas)
    if (!restauradas.contains(t)) faltan << t;
  if (restauradas.isEmpty() || !faltan.isEmpty()) {
    QFile::remove(nuevo);
    return falla(restauradas.isEmpty()
                     ? QStringLiteral("La base de datos restaurada no se puede abrir: ") + e
                     : QStringLiteral("La copia no tiene la estructura actual; faltan las tablas: ") + faltan.join(", "));
  }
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
  return PreparaRestauracion(gbk, dbPath, tablasMinimas, salida, error) && SustituyeBases({dbPath}, error);
}

}  // namespace copias
