#pragma once
// The channel between clinora and citaria. clinora's agenda command (with [Config] AgendaIndepe)
// raises the citaria of its program folder or starts one for its user; the citaria it starts asks
// it, over clinora's own socket, to confirm that user before taking it. citaria answers "activate"
// and "close". The sockets live in the user's runtime folder (mode 0700), so another account can
// neither answer nor ask.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QLocalServer;

// --- clinora ---------------------------------------------------------------------------------

enum class CitariaAbierta {
  Activada,    // a running citaria answered "activate"
  Iniciada,    // a new citaria was started
  Arrancando,  // the citaria started before has not answered yet: nothing more is started
  Fallo,       // it could not be started (*error says why)
};
// Raises the running citaria or starts ProgramFolder() + "citaria" with "usuario" + the user id.
CitariaAbierta AbreCitaria(QString* error = nullptr);
// What clinora hands to a citaria it starts for the user (in its environment): this program's
// socket and a key good once, for ten minutes, while that user stays logged in here. "" when the
// socket cannot be made (citaria then shows its login).
QString EnlaceParaCitaria(int usuario);
// The environment variable that carries it.
extern const char* const kVariableEnlace;

// --- citaria ---------------------------------------------------------------------------------

// The user named on the command line: the first parameter containing "usuario", the text after
// its first seven characters as a number (0 when it is not one). *hay: such a parameter exists.
int UsuarioDeParametros(const QStringList& params, bool* hay);

enum class UsuarioCitaria {
  Confirmado,  // the clinora that started this program confirmed the user: it is the current user
  SinConfirmar,  // no confirmation: the login decides
  Fin,         // "usuario" names no user (0 or not a number): the program ends
};
// Settles the user named on the command line. Only a clinora of this account that started this
// program for that user confirms it (a one-time key handed over in the environment); the key is
// removed from the environment at once. A confirmed user fills TklConfig's user and gets log 35.
UsuarioCitaria ConfirmaUsuarioCitaria(const QStringList& params);
// The whole settling of citaria's user: confirmed, or else the login window. False: the program ends.
bool AsientaUsuarioCitaria(const QStringList& params);

// Answers "activate" (100; the program comes to the front) and "close" (100; the main window closes)
// on the socket of this program folder.
class ServidorCitaria : public QObject {
  Q_OBJECT
 public:
  explicit ServidorCitaria(QObject* parent = nullptr);
  ~ServidorCitaria() override;
  // False when another citaria of this folder already answers, or the socket cannot be made.
  bool Escucha();
  // Defaults: the active modal window or the main window is restored and raised; the main window
  // is closed.
  std::function<void()> alActivar, alCerrar;

 private:
  void Atiende();
  QLocalServer* server_;
};

// The version check of citaria: the warning for the two versions (without trailing ".0" groups),
// or "" when they are equal.
QString AvisoVersiones(const QString& versionClinora, const QString& versionAgenda);
// Compares with the clinora of the program folder and shows the warning when they differ.
void ComparaVersiones();

// The socket names of this program folder (full paths), for tests.
QString EnlaceCitaria();
QString EnlaceClinora(qint64 pid);
