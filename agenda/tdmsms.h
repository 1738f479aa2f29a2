#pragma once
// The SMS of the appointment book: the log SMSLOG as its windows read it, the templates SMSPLAN and
// their markers, and the bulk reminders of a day, each logged and committed as soon as the gateway
// accepts it.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <functional>
#include <vector>

// One SMSLOG row.
struct TSmsLog {
  int Id = 0;
  QString Tipo;
  int IdTipo1 = 0, IdTipo2 = 0, IdTipo3 = 0;
  QDateTime Fecha;
  QString Movil, Texto, Resultado, Remitente;
};

// The SMS of one origin, newest first: TIPO starting with `tipo` (no condition when empty) and each
// id that is not 0.
std::vector<TSmsLog> SmsDeOrigen(const QString& tipo, int idTipo1, int idTipo2, int idTipo3);
// The select of the log between two days (from the start of the first to the end of the last) and its
// parameters, as the log window and its export read it.
QString SqlSmsEntre(const QString& orden = QStringLiteral("FECHA"));
std::vector<QVariant> ParamsSmsEntre(const QDate& desde, const QDate& hasta);
// What the log window says of a row's origin.
QString TextoOrigenSms(const TSmsLog& s);

// ----- Templates.
struct TPlantillaSms {
  int Id = 0;
  QString Nombre, Texto;
};
std::vector<TPlantillaSms> PlantillasSms();  // by name
// The new template's id, or 0 with *error.
int NuevaPlantillaSms(const QString& nombre, const QString& texto, QString* error);
bool GuardaPlantillaSms(int id, const QString& texto, QString* error);
bool RenombraPlantillaSms(int id, const QString& nombre, QString* error);
bool EliminaPlantillaSms(int id, QString* error);

// The markers a template may hold, as the editor inserts them.
inline const QStringList kMarcadoresSms = {QStringLiteral("Medico"), QStringLiteral("Fecha"),
                                           QStringLiteral("DiaDeLaSemana"), QStringLiteral("Hora")};
// A template filled for one appointment: "[Medico]", "[Fecha]" (d/m/yy), "[DiaDeLaSemana]" ("lunes"
// ... "domingo", without accents) and "[Hora]", in any case.
QString RellenaSms(const QString& plantilla, const QString& medico, const QDate& fecha, const QString& hora);

// The most characters one SMS carries.
constexpr int kLongitudSms = 160;

// ----- Bulk reminders.
struct TFilaSms {
  bool SwEnviar = false;
  bool SwMovilOk = false;
  QString Nombre, Movil, Texto, Respuesta;
  int Estado = 0;  // 0 not sent yet, 1 sent and accepted, -1 refused or failed
  int Historia = 0;
  int IdVisita = 0;  // the appointment's id
};

class TSmsVarios {
 public:
  std::vector<TFilaSms> Filas;

  // Numbers checked and normalised; a valid row not sent yet is ticked. A row whose SMS, to that
  // number and with that text, is already logged for its appointment counts as sent (a run that
  // ended half-way, a window opened again). Reads the log: raises db::Error.
  void Valida();
  int Validos() const;

  // The gateway (EnvioSMS unless a test sets it).
  std::function<QString(int proveedor, const QString& remitente, const QString& movil, const QString& texto)> Envio;
  // Told after each row, sent or not (i from 0).
  std::function<void(int i)> Paso;

  struct TResultado {
    int Largos = 0;     // skipped: more than kLongitudSms characters
    int Enviados = 0;   // accepted and logged
    QString Error;      // the log could not be written: the run stopped there
  };
  // Sends every ticked row with a valid number that is not sent yet. Each accepted SMS is logged
  // ("AGM") and its appointment marked as sent, committed at once.
  TResultado Envia(int proveedor, const QString& remitente);
};
