#pragma once
// The web synchronisation run: sends the queued NETCITA rows of one user to the web appointment
// service, one form post per row, on a thread with its own connection to the main database.
//
// One run of a user works at a time on every workstation: a run holds its user's queue through an
// uncommitted row that no other run can insert (the server drops it when the program dies), and
// claims its rows (STATUS 2, committed) before it posts them. So no row is posted twice and rows go
// out in ID order. Outcomes are committed together at most a fifth of a second after they are known;
// the rows of a run that died stay claimed, and the next run of the user releases and sends them.
#include <QByteArray>
#include <QDate>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QVariant>
#include <functional>

class TSyncNetcita;

// A queue row with what an "A" row sends of its appointment.
struct TFilaNetcita {
  int Id = 0;
  int IdAgenda = 0;
  int IdApu = 0;
  QString Accion;
  int Status = 0;
  QVariant FecSinc;        // as read: a row claimed and not posted gets it back
  bool HayApunte = false;  // the appointment still exists
  QDate Fecha;
  QString HoraIni, MinIni, Nombre, App1, App2, NomSeguro, MotivoC, Telefono, Movil, Primera;
  QString Usuario, Pwd;  // the agenda's web user and password (as typed)
};

inline const QByteArray kTipoNetcita = QByteArrayLiteral("application/x-www-form-urlencoded; charset=UTF-8");
// The most of an answer the row keeps.
constexpr int kLongitudRespuesta = 510;

// "=" -> "-", "?" -> "!", "&" -> "#"; nothing else changes.
QString LimpiaNetcita(const QString& s);
// Only the characters of "+0123456789".
QString SoloTelefono(const QString& s);
// The form body of a row in Windows-1252 bytes.
QByteArray CuerpoNetcita(const TFilaNetcita& f);

enum class TRespuestaNetcita { Aceptada, AgendaRechazada, Error };
// The answer as the row keeps it: its text cut to kLongitudRespuesta characters.
QString CortaRespuesta(const QByteArray& cuerpo);
TRespuestaNetcita JuzgaRespuesta(const QString& cortada);

class TThreadNetcita : public QThread {
 public:
  TThreadNetcita() = default;
  int UsuarioActual = 0;
  QString Url;
  QString RutaDb, UsuarioDb, ClaveDb;  // the main database and the account of its connection
  QString mError;
  int regactual = 0, regtotal = 0;
  QPointer<QObject> elPanel;  // a label: its text shows the progress
  // Called on the user-interface thread: an error of the run for the host's list.
  std::function<void(const QString&)> AnotaError;
  // Rows posted by this run (after their claim).
  int Enviadas() const { return enviadas_; }

 protected:
  void run() override { Execute(); }

 private:
  void Execute();
  void Progreso();
  void Error(const QString& texto);
  int enviadas_ = 0;
  int porcentaje_ = -1;
};

// Starts a run for the host (its Lanzar): the user and address of klConfig, the program's database;
// the progress goes to `panel`. The host's SyncTerminado runs on the user-interface thread when the
// run has ended.
void LanzaNetcita(TSyncNetcita& host, QObject* panel);
