#pragma once
// E-mailing a day's appointments: the agendas the user may see with appointments that day, the list of
// appointments with their addresses, the markers, the sending with three attempts per message and
// pauses, and the log EMAILLOG. Each message sent is logged, and its appointment marked, at once.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TklEmail;

// Trims the address and cuts it at its first blank; valid with "@" and "." (the cleaned form is
// written back only then).
bool EmailValido(QString& direccion);

// The markers of a message filled, in any case: "$$DIA$$", "$$FECHA$$", "$$MEDICO$$", "$$HORA$$",
// "$$PAX$$". With html the values are escaped for an HTML page.
QString RellenaEmail(const QString& texto, const QDate& fecha, const QString& medico, const QString& hora,
                     const QString& paciente, bool html);
// How a log viewer shows a stored message: a typed one (its lines end with "$$SALTOLINEA$$", in any
// case) escaped, then its line breaks; a template's HTML as it is.
QString HtmlDeEmail(const QString& guardado);
inline const QString kSaltoLinea = QStringLiteral("$$SALTOLINEA$$");

// The agendas the user may see (id, doctor's name).
struct TMedicoEmail {
  int IdAgenda = 0;
  QString Nombre;
};
std::vector<TMedicoEmail> AgendasUsuario(int usuario);
// Of those agendas, the ones with appointments on the date.
std::vector<TMedicoEmail> AgendasConCitas(const QDate& fecha, const std::vector<TMedicoEmail>& agendas);

struct TFilaEmail {
  QString NomMed, NomPax, Hora, Email;
  QString Estado;  // "E" pending, "N" no valid address, "O" sent, "K" failed
  int IdApunte = 0;
  bool Enviar = false;
};
// The appointments of the date in those agendas, by doctor and time.
std::vector<TFilaEmail> CitasEmail(const QDate& fecha, const std::vector<int>& agendas);

// The e-mails of the log (newest first), optionally of one address and one type.
struct TEmailLog {
  int Id = 0, IdApunte = 0;
  QDateTime Fecha;
  QString Tipo, EmailTo, EmailTxt;
};
std::vector<TEmailLog> EmailsEnviados(const QString& para = {}, const QString& tipo = {});
QStringList DestinatariosEmail();
std::vector<TEmailLog> EmailsDeCita(int apunte);  // newest first by date

class TEnvioEmails {
 public:
  std::vector<TFilaEmail> Filas;
  QDate Fecha;
  QString Asunto;
  QString Plantilla;  // the template file; empty: the typed text
  QString Texto;      // the typed text

  std::function<void(const QString&)> Log;          // the lines of the run's log
  std::function<void(const QString&)> Estado;       // "Enviando ...", "Pausa de 3 segundos.", ...
  std::function<void(int fila)> Paso;               // after each row sent or failed
  std::function<void()> Eventos;                    // pending events (the window's cancel button)
  std::function<void(int ms)> Espera;               // a pause step (sleeps unless a test sets it)
  bool Cancelado = false;

  // Rows this run sends: marked and pending or failed.
  int PorEnviar() const;
  struct TResultado {
    int Enviados = 0, Fallidos = 0;
    QString Error;  // the run stopped: the template is gone, or the log could not be written
  };
  TResultado Envia();

 private:
  bool UnEnvio(TklEmail& m, TFilaEmail& f, QString* contenido, QString* error);
};
