#pragma once
// The SMS gateways: number check, send, judging the answer, balance. Provider numbers:
// 0 Ficticio (nothing leaves the computer), 1 Mensatek, 2 Smstrend, 3 Altiria, 4 Lleida, 5 LabsMobile.
#include <QString>
#include <memory>

namespace db {
class Query;
}

// The digits of a mobile number, or "" when it is not acceptable (with avisar, the reason is shown).
QString CompruebaMovil(const QString& numero, bool avisar);
// Sends one SMS and returns the gateway's answer, or the error text of the request.
QString EnvioSMS(int proveedor, const QString& remitente, const QString& movil, const QString& texto);
// True when the answer means the gateway accepted the message; with avisar a box says so either way.
bool ValidarEnvio(int proveedor, const QString& respuesta, bool avisar);
// Asks for the account's credit and shows it; true when it could be read.
bool SaldoSMS(int proveedor);

QString CodificaUrl(const QString& texto);
// The text between the first `tag` ("<credit>") and the first closing tag, or "???".
QString ValorTagXml(const QString& tag, const QString& texto);

// The last transport error of a send to providers 1, 4 and 5.
extern QString SmsUltimoError;

// The gateway address of each provider (tests redirect the host, never the name).
QString SmsGatewayUrl(int proveedor, const QString& path);

// One SMSLOG row of an SMS the gateway accepted, written on the main transaction and committed
// (hard, or keeping the context so that the opener's datasets stay open).
struct TSmsLogRow {
  QString Tipo;
  int IdTipo1 = 0, IdTipo2 = 0, IdTipo3 = 0;
  QString Movil, Texto, Resultado, Remitente;
};
bool GrabaSmsLog(const TSmsLogRow& row, bool commitDuro, QString* error);

// Writes SMSLOG rows on the main transaction, inside the caller's unit, with one statement prepared
// for all of them (a bulk run).
class TSmsLogWriter {
 public:
  TSmsLogWriter();
  ~TSmsLogWriter();
  TSmsLogWriter(const TSmsLogWriter&) = delete;
  TSmsLogWriter& operator=(const TSmsLogWriter&) = delete;
  void Graba(const TSmsLogRow& row);  // raises db::Error

 private:
  std::unique_ptr<db::Query> insert_;
};
