#pragma once
// Start-up and shutdown of both programs.
#include <QFont>
#include <QString>
#include <functional>

class QWidget;
class TFsplash;

struct StartOptions {
  bool agenda = false;   // citaria
  bool runLoop = true;   // tests stop once the main window exists
  // Creates the main window (the login happens while it is created); null ends the program.
  std::function<QWidget*()> createMainWindow;
};

// The executable's own file name holds "citaria" or "clinora" (letter case counts); otherwise says
// "El nombre del ejecutable no es válido." (also on standard error) and returns false. Runs before
// anything is written or opened.
bool NombreEjecutableValido();

// Sets up the embedded engine's folder; shows why and returns false when it cannot. Runs once the
// application object exists and before the first call into the client library.
bool SetupDatabaseEngine();

// Runs the whole start sequence, the message loop and the shutdown; returns the exit code.
int StartApplication(const StartOptions& options);

// The steps, for tests. Each returns false when the program must end.
bool LoadStartupConfig(bool agenda);
// Finishes the database swap of a restore that a killed program left half done; before any database opens.
bool FinishInterruptedRestore();
void LoadDatabaseConfig();
void RunStartupProcesses();
void FreeGlobals();
void IETweak();
// Writes the built-in report templates missing from the templates folder.
void WriteBuiltInTemplates();
// Qt's own dialogs (print, files, standard buttons) in Spanish; once per application.
void LoadQtTranslations();

extern QFont* TextFont;
extern QFont* TitleFont;
extern TFsplash* Fsplash;
extern QWidget* MainWindow;  // the window created by StartApplication (until shutdown)

// The condition the patient lookups add: the administrator sees every patient.
QString PatientFilter();
// Our own stand-in for the registry value of the embedded browser.
QString RegistryFileName();
