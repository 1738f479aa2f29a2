/*
 * Drives the program's start. StartApplication shows the splash, checks the executable name, reads
 * the ini configuration, finishes an interrupted restore and creates missing databases. It then
 * connects, upgrades both databases, loads the database settings (seeding a new database) and runs
 * the daily purges before building and running the main window. A failing step shows its own
 * message, and the start frees the globals and returns 1; an upgrade restart or a close signal
 * returns 0. GlobalSettings caches the global CONFIG2 rows for one pass and is dropped after it.
 */
#include "core/startup.h"

#include <QApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>
#include <optional>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cfenv>
#include <cstdio>

#include "core/builtintemplates.h"
#include "core/cambios.h"
#include "core/dbcreate.h"
#include "core/dbhelpers.h"
#include "core/dbswap.h"
#include "core/filehelpers.h"
#include "core/msgbox.h"
#include "core/progfolder.h"
#include "core/seed.h"
#include "core/signalclose.h"
#include "core/purge.h"
#include "core/tdm.h"
#include "core/tfsplash.h"
#include "core/tklconfig.h"
#include "core/tklfecha.h"
#include "core/tklinifile.h"
#include "core/tklsettings.h"
#include "core/tkllog.h"
#include "core/upgrade.h"

QFont* TextFont = nullptr;
QFont* TitleFont = nullptr;
TFsplash* Fsplash = nullptr;
// Set only while the main window exists; the signal handling and the temp-folder guard in
// StartApplication both test it.
QWidget* MainWindow = nullptr;

namespace {

const QString kNoSigue = QStringLiteral("El programa no puede continuar.\nConsulte con el administrador del sistema.\n");

// Does nothing once the splash has been freed or hidden.
void SplashText(const QString& text) {
  if (Fsplash && Fsplash->isVisible()) Fsplash->SetStatus(text);
}

void FreeSplash() {
  delete Fsplash;
  Fsplash = nullptr;
}

}  // namespace

// Writes each built-in template into fr3 only when its file is absent, so an existing copy is
// kept. A folder that cannot be created gives one warning and stops; a failed file write warns and
// goes on with the next template.
void WriteBuiltInTemplates() {
  const QString folder = ProgramFolder() + "fr3";
  if (!QDir(folder).exists() && !QDir().mkpath(folder)) {
    MsgAtencion(QStringLiteral("No se ha podido crear el directorio para plantillas fr3 en\n\n%1\n\nCompruebe que tiene "
                               "permisos.")
                    .arg(folder));
    return;
  }
  for (const BuiltInTemplate& t : kBuiltInTemplates) {
    const QString path = folder + "/" + t.file;
    if (QFile::exists(path)) continue;
    if (!WriteWholeFile(path, BuiltInTemplateContent(t.file)))
      MsgAtencion(QString::fromUtf8(t.leadOnError) + "\n\n" + path + "\n\nCompruebe que tiene permisos.");
  }
}

namespace {

// The global settings read in one pass (the first row of each key, as the store reads them); a key
// missing here, or whose value is empty, goes through the store, which writes its default.
struct GlobalSettings {
  QHash<QString, std::pair<QVariant, QVariant>> values;  // key -> (VALORC, VALORI)
  GlobalSettings() {
    db::Query q(Tdm->Ibt);
    for (OpenQuery(q, "select opcion,valorc,valori from config2 where emp=0 and usu=0 order by id"); !q.Eof(); q.Next()) {
      const QString key = q.Fields(0).AsString();
      if (!values.contains(key)) values.insert(key, {q.Fields(1).AsVariant(), q.Fields(2).AsVariant()});
    }
  }
  // Returns the cached VALORC as text unless the key is missing or the value is null; otherwise
  // the store is asked, and crear decides whether it writes def.
  QString Str(const QString& key, const QString& def, bool crear) const {
    const auto it = values.find(key);
    if (it != values.end() && !it->first.isNull()) return it->first.toString();
    return Tdm->LoadCfgStr(key, def, 0, crear);
  }
  // Picks the cached VALORI when the setting's key column is VALORI and VALORC otherwise. A
  // missing key or null value falls back to LoadKeyValue with the stored default and creation on.
  QVariant Value(const TklSetting& s) const {
    const QString key = QString::fromLatin1(s.key);
    const bool entero = qstrcmp(KeyColumn(s), "VALORI") == 0;
    const auto it = values.find(key);
    if (it != values.end()) {
      const QVariant& v = entero ? it->second : it->first;
      if (!v.isNull()) return v;
    }
    return LoadKeyValue(s, StoredDefault(s), 0, true);
  }
};

// Read once by the settings step and used again by the start-up processes.
std::optional<GlobalSettings> gGlobal;

// Built on first use. LoadDatabaseConfig and RunStartupProcesses reset it, so each pass reads the
// rows as they stand.
const GlobalSettings& Global() {
  if (!gGlobal) gGlobal.emplace();
  return *gGlobal;
}

// name labels error messages, splash is the status text shown while the purge runs, and accion is
// the action code written to the log.
struct Purge {
  const char* name;
  purge::Kind kind;
  const char* splash;
  int accion;
};

const Purge kPurges[] = {
    {"BorrarAgenda", purge::Kind::Agenda, "Limpiando citas de agenda ...", 48},
    {"BorrarApuntesNetcita", purge::Kind::Netcita, "Limpiando apuntes de sincronización ...", 49},
    {"BorrarEmails", purge::Kind::Emails, "Limpiando correos electrónicos ...", 50},
    {"BorrarSms", purge::Kind::Sms, "Limpiando sms ...", 51},
};

// Runs one purge at most once a day: it returns unless the kind's setting is S, or when the stored
// date is today. Today's date is saved and Ibt committed before the delete starts, and the log
// entry records the cutoff as "< d/m/y". The delete then runs in a start and commit of its own on
// tr.
void RunPurge(const Purge& p, db::Transaction& tr, const GlobalSettings& cfg) {
  const purge::KindDef& k = purge::Def(p.kind);
  if (cfg.Str(k.key, "N", false) != QLatin1String("S")) return;
  const QDate today = QDate::currentDate();
  // Whether the date is missing or the 1899 empty date, it differs from today, so the purge goes
  // ahead.
  const QDateTime last = Tdm->LoadCfgDat(k.key, QDateTime(), 0, false);  // empty: 30/12/1899
  if (last.isValid() && last.date() == today) return;
  SplashText(QString::fromUtf8(p.splash));
  Tdm->SaveCfgDat(k.key, QDateTime(today, QTime(0, 0)), 0);
  const int index = Tdm->LoadCfgInt(k.key, k.defaultIndex, 0, true);
  if (Tdm->Ibt.Active()) Tdm->Ibt.Commit();
  // The index stored in the settings (k.defaultIndex when absent) picks how far back to keep; rows
  // dated before the returned cutoff are deleted below.
  const QDate cutoff = purge::Cutoff(p.kind, index, today);
  klLog->Usuario(-1);
  klLog->Accion(p.accion);
  klLog->Comentario("< " + DateToDmy(cutoff));
  klLog->Post();
  // Commits anything still open on tr so that this purge runs in a fresh transaction.
  if (tr.Active()) tr.Commit();
  tr.Start();
  purge::DeleteBefore(tr, p.kind, cutoff);
  tr.Commit();
  SplashText(QString());
}

// The change trail of PACIENTES only has to outlive the running programs' last look at it: no
// setting, no splash text, no log entry.
void PurgePatientChanges(db::Transaction& tr) {
  if (tr.Active()) tr.Commit();
  tr.Start();
  BorrarCambiosPacientesAntiguos(tr);
  tr.Commit();
}

void ShowPurgeError(const char* name, const db::Error& e) {
  ShowMessage(QStringLiteral("Ha ocurrido un error en ProcesosInciales.%1.\n\nTipo : %2\nError : %3")
                  .arg(QLatin1String(name), e.ClassName(), e.Message()),
              QStringLiteral("Error"), MsgIcon::Error);
}

}  // namespace

// User -1 sees every patient. Any other user, or a start without configuration, sees only patients
// whose desactivado and lopdno are each null or anything other than S.
QString PatientFilter() {
  if (klConfig && klConfig->Usuario.Id == -1) return QStringLiteral("1=1");
  return QStringLiteral("(desactivado is null or desactivado<>'S') and (lopdno is null or lopdno<>'S')");
}

QString RegistryFileName() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/kalvendra/registro.ini";
}

// Sets floating-point rounding to nearest, creates the configuration and both fonts, and marks the
// agenda build when it is asked for or when the executable name says so. A throwaway write to
// Test.ini proves the install folder is writable before the ini is read. Either failure shows a
// message and returns false, and StartApplication frees what was created.
bool LoadStartupConfig(bool agenda) {
  std::fesetround(FE_TONEAREST);
  // Dates and numbers are formatted by the program itself, so the desktop's date format is not checked.
  klConfig = new TklConfig;
  TextFont = new QFont;
  TitleFont = new QFont;
  klConfig->Consulta.CurrencyString = QStringLiteral("€");
  // Cleared here so that only the upgrades that run later can ask for a restart.
  swReiniciar = false;
  klConfig->Agenda.Exe = agenda || ProgramFileName().contains(QStringLiteral("citaria"));

  const QString test = ProgramFolder() + "Test.ini";
  if (!TklIniFile(test).WriteString("Test", "PruebaEscritura", "Ok")) {
    ShowMessage(QStringLiteral("Parece que no tiene permisos de escritura en la carpeta de instalación del programa.\n") +
                    kNoSigue,
                QStringLiteral("Info"), MsgIcon::Error);
    return false;
  }
  QFile::remove(test);

  QString error;
  if (!LeerIni(*klConfig, klIni, &error)) {
    ShowMessage(QStringLiteral("Ha ocurrido el siguiente error :\n\n%1\n\nParece que no tiene permisos de escritura en "
                               "los ficheros de la carpeta de instalación del programa.\n")
                        .arg(error) +
                    kNoSigue,
                QStringLiteral("Info"), MsgIcon::Error);
    return false;
  }
  return true;
}

// Opens the log first; a failure throws, and StartApplication catches it without a further
// message. It then writes missing templates and seeds the database when config row 1 cannot be
// opened. Finally it loads the row settings and every global setting that has a place in memory,
// from a fresh GlobalSettings pass.
void LoadDatabaseConfig() {
  klLog = TklLog::Create(klIni.LogDbPath()).release();
  if (!klLog) throw std::runtime_error("logs.db");  // the log has told the user
  WriteBuiltInTemplates();

  if (!OpenDataSet(Tdm->IbdConfig, "select * from config where id=1")) SeedNewDatabase();
  const TklSettingValues memoria = MemorySettings();
  LoadRowSettings(Tdm->IbdConfig, memoria);

  // Dropped so that the pass reads CONFIG2 after any rows the seed inserted.
  gGlobal.reset();
  const GlobalSettings& global = Global();
  for (const TklSetting& s : Settings())
    if (s.store == SettingStore::Global && HasPlace(s, memoria)) LoadKeySetting(s, global.Value(s), memoria);
  klConfig->SetRnom(global.Str("NombreConsulta", "", false));
}

// Writes the value for each executable name into an ini file under the user's config location,
// only where it is missing; the first failed write ends the loop.
void IETweak() {
  TklIniFile reg(RegistryFileName());
  QDir().mkpath(QFileInfo(reg.FileName()).absolutePath());
  for (const char* name : {"clinora", "citaria"})
    if (!reg.ValueExists("FEATURE_BROWSER_EMULATION", name))
      if (!reg.WriteInteger("FEATURE_BROWSER_EMULATION", name, 11000)) return;
}

// Runs the four dated purges and then the patient-change purge, each in its own try, so a failure
// shows a message and the next purge still runs. tr is a write transaction on the main database;
// it and Ibt are committed at the end, and a commit error only shows a message.
void RunStartupProcesses() {
  IETweak();
  db::Transaction tr(Tdm->Ibdb, db::TxMode::Write);
  const GlobalSettings& global = Global();
  for (const Purge& p : kPurges) {
    try {
      RunPurge(p, tr, global);
    } catch (const db::Error& e) {
      ShowPurgeError(p.name, e);
    }
  }
  try {
    PurgePatientChanges(tr);
  } catch (const db::Error& e) {
    ShowPurgeError("BorrarCambiosPacientes", e);
  }
  // The cache is not needed once the purges are done.
  gGlobal.reset();
  try {
    if (tr.Active()) tr.Commit();
    if (Tdm->Ibt.Active()) Tdm->Ibt.Commit();
  } catch (const db::Error& e) {
    MsgError(e.Message());
  }
}

// Completes a database swap that a restore left half done; if that fails, the start cannot go on.
bool FinishInterruptedRestore() {
  QString error;
  if (FinishInterruptedSwap(klIni.MainDbPath(), &error)) return true;
  const QString text = QStringLiteral("No se ha podido terminar la restauración de la copia de seguridad que se "
                                      "interrumpió.\n\n%1\n\n").arg(error);
  ShowMessage(text + kNoSigue, QStringLiteral("Error"), MsgIcon::Error);
  return false;
}

// Accepts only executable names that contain one of the two known names; a refusal is written to
// stderr as well as shown.
bool NombreEjecutableValido() {
  const QString exe = ProgramFileName();
  if (exe.contains(QStringLiteral("citaria")) || exe.contains(QStringLiteral("clinora"))) return true;
  const QString text = QStringLiteral("El nombre del ejecutable no es válido.");
  std::fprintf(stderr, "%s: %s\n", qPrintable(exe), qPrintable(text));
  MsgAtencion(text);
  return false;
}

bool SetupDatabaseEngine() {
  QString error;
  if (db::SetupFirebirdRoot({}, &error)) return true;
  const QString text =
      QStringLiteral("No se ha podido preparar la carpeta del motor de base de datos\n%1\n\n%2\n\n")
          .arg(db::DefaultFirebirdRoot(), error) +
      kNoSigue;
  std::fprintf(stderr, "%s\n", qPrintable(text));
  ShowMessage(text, QStringLiteral("Error"), MsgIcon::Error);
  return false;
}

// Deletes each global and nulls its pointer, so a later call deletes nothing.
void FreeGlobals() {
  delete TextFont;
  delete TitleFont;
  TextFont = TitleFont = nullptr;
  delete klLog;
  klLog = nullptr;
  delete klConfig;
  klConfig = nullptr;
  delete Tdm;  // commits the main database's open transactions
  Tdm = nullptr;
}

// Installs the Spanish qtbase translation at most once per process. A translation that fails to
// load is deleted, so the next call tries again.
void LoadQtTranslations() {
  static QTranslator* loaded = nullptr;
  if (loaded) return;
  auto* t = new QTranslator(qApp);
  if (!t->load(QLocale(QLocale::Spanish, QLocale::Spain), QStringLiteral("qtbase"), QStringLiteral("_"),
               QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete t;
    return;
  }
  QCoreApplication::installTranslator(t);
  loaded = t;
}

// The two scope guards run on every return. They remove the signal handlers, and they remove this
// process's temp folder unless a main window is still set, which is the runLoop false case that
// leaves cleanup to the caller.
int StartApplication(const StartOptions& options) {
  LoadQtTranslations();
  struct SignalScope {
    SignalScope() { InstallCloseOnSignals(); }
    ~SignalScope() { RemoveCloseOnSignals(); }
  } signalScope;
  // The copies of documents opened go with the program; those of a program killed, at the next start.
  RemoveDeadProcessTempFolders();
  struct TempCopiesScope {
    ~TempCopiesScope() {
      if (!MainWindow) RemoveProcessTempFolder();
    }
  } tempCopiesScope;
  QApplication::setApplicationDisplayName(options.agenda ? QStringLiteral("Agenda 2023 Kalvendra")
                                                         : QStringLiteral("Kalvendra 2024"));
  Fsplash = new TFsplash;
  Fsplash->show();
  Fsplash->repaint();

  if (!NombreEjecutableValido()) {
    FreeSplash();
    return 1;
  }
  int code = 1;
  try {
    if (!LoadStartupConfig(options.agenda) || !FinishInterruptedRestore() || !CreateMissingDatabases()) {
      FreeSplash();
      FreeGlobals();
      return 1;
    }
    Tdm = new TTdm;
    QString error;
    if (!Tdm->Connect(&error)) {
      MsgAtencion(error, MsgIcon::Error);
      FreeSplash();
      FreeGlobals();
      return 1;
    }
    UpgradeMainDatabase(Tdm->Ibdb);
    // The main upgrade's restart request is kept before the documents upgrade runs, so a request
    // from either upgrade ends the start with code 0.
    const bool restartMain = swReiniciar;
    UpgradeDocumentsDatabase(Tdm->IbdbDoc);
    if (restartMain || swReiniciar) {
      FreeSplash();
      FreeGlobals();
      return 0;
    }
    LoadDatabaseConfig();
    RunStartupProcesses();
    FreeSplash();
    // A signal received during the start-up ends it here with 0, before any window is built.
    if (CloseSignalled()) {
      FreeGlobals();
      return 0;
    }
    InstallCloseOnSignals();  // over the database client's own handlers
    MainWindow = options.createMainWindow ? options.createMainWindow() : nullptr;
    if (!MainWindow) {
      FreeGlobals();
      return 0;
    }
    if (!options.runLoop) return 0;  // the caller inspects the window and calls FreeGlobals
    MainWindow->show();
    const QPointer<QWidget> principal(MainWindow);  // a window that deletes itself on closing is gone by now
    code = QApplication::exec();
    // Deleting through a QPointer whose window is already gone deletes nothing, so a self-deleting
    // window is not freed twice.
    delete principal.data();
    MainWindow = nullptr;
  } catch (const db::Error& e) {
    ShowMessage(e.Message(), QStringLiteral("Error"), MsgIcon::Error);
  } catch (const std::exception&) {
    // The step that failed has told the user already.
  }
  // Reached after the event loop or a caught error; it returns the loop's exit code, or 1 when an
  // error cut the start short.
  FreeSplash();
  FreeGlobals();
  return code;
}
