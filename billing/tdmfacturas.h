#pragma once
// What is done to an invoice already issued: correcting it with a corrective invoice, its
// observations, its alternative addressee, and deleting a company's last invoice.
#include <QByteArray>
#include <QDate>
#include <QString>
#include <optional>

#include "billing/tdmf.h"
#include "core/money.h"

class TdmFacturas {
 public:
  explicit TdmFacturas(Tdmf& f) : f_(f) {}

  // The observations a corrective invoice proposes.
  static QString ObsRectificacion(const QString& serie, qint64 factura, const QDate& fecha);
  // The refusal before correcting, empty when the invoice may be corrected: the company unknown or
  // without a series, the next corrective number already stored, the invoice already corrected or
  // corrective.
  QString CompruebaRectificacion(int idFra);
  // Writes the corrective invoice (series + "R", amounts and quantities negated) in one transaction,
  // marks the invoice corrected, gives its services back as pending outside co-payment mode, copies
  // its addressee, and logs action 13. The corrective number stays used when it fails.
  bool Rectificar(int idFra, const QDate& fecha, const QByteArray& obs, Tdmf::Emitida* hecha, QString* error);

  // The number, date and observations of an invoice, as the windows show them.
  struct Numero {
    QString serie;
    qint64 factura = 0;
    QDate fecha;
    QByteArray obs;
  };
  std::optional<Numero> LeeNumero(int idFra);
  bool GuardaObs(int idFra, const QByteArray& obs, QString* error);
  std::optional<Tdmf::DatosFactura> LeeDatosFra(int idFra);
  // One line per field missing (the second address line is optional); empty when it may be saved.
  static QString CompruebaDatosFra(const Tdmf::DatosFactura& d);
  bool GuardaDatosFra(int idFra, const Tdmf::DatosFactura& d, QString* error);
  bool BorraDatosFra(int idFra, QString* error);

  // A company's last invoice, of any series, as the delete window shows it.
  struct Ultima {
    int id = 0, idVisita = 0, idSeguro = 0;
    QString serie, rect;
    qint64 factura = 0;
    QDate fecha;
    Money importe;
    int idFraPositiva = 0;  // a corrective invoice: the invoice it corrected
    QString texto;          // the lines shown
    bool eliminable = false;
  };
  Ultima UltimaFactura(int idEmpresa);
  // Deletes it (administrators only): refused when it has collections or another invoice was issued
  // after it meanwhile. Its lines return to pending (co-payment: the copies go), a corrective
  // invoice's corrected one becomes ordinary again; the generator steps back after the commit, and
  // only when it still holds the deleted number. Logs action 52.
  bool EliminaUltima(int idEmpresa, int idFra, QString* error);

  static QString TextoOtroUsuario();

 private:
  Tdmf& f_;
};
