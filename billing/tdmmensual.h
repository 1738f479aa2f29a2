#pragma once
// Invoicing insurers: the monthly invoice of the chosen lines of many visits (IDVISITA -1) and the
// period run that issues one invoice per visit.
#include <QByteArray>
#include <QDate>
#include <QString>
#include <functional>
#include <vector>

#include "billing/tdmf.h"
#include "core/money.h"

class TdmMensual {
 public:
  explicit TdmMensual(Tdmf& f) : f_(f) {}

  struct Filtro {
    int idEmpresa = 0, idSeguro = 0, idMedico = 0, formap = 0;  // 0: any doctor, any payment method
    QString especialidad;                                        // empty: any
    QDate desde, hasta;                                          // both days included
  };
  // One pending insurer line the wizard lists, in visit order.
  struct Servicio {
    int id = 0, idVisita = 0;
    QDate fechaVisita, fecha;
    QString poliza, paciente, codser, servicio, medico, formap, obs;
    int cant = 0;
    Money pvp;
  };
  std::vector<Servicio> Servicios(const Filtro& f);

  struct Emision {
    int idEmpresa = 0, idSeguro = 0;
    QDate fecha;
    QByteArray obs;
    std::vector<int> lineas;  // the chosen FRALIN ids
  };
  struct Emitida {
    int id = 0;
    QString serie;
    qint64 factura = 0;
    int omitidas = 0;  // chosen lines another workstation invoiced or held meanwhile
  };
  // The refusal before anything is written, empty when the invoice may be issued.
  QString CompruebaMensual(const Emision& e);
  // Claims each chosen line still pending (IDFRA 0, the insurer's, of the company) and sums the
  // amounts of the rows it actually took, so the totals equal the lines; a line taken meanwhile is
  // left out and counted. With no line left nothing is written and no number used. Logs action 12.
  bool EmitirMensual(const Emision& e, Emitida* hecha, QString* error);
  static QString TextoOmitidas(int n);
  static QString TextoCopago();

  // A row of the list of monthly invoices.
  struct Mensual {
    int id = 0, numCobro = 0;
    QDate fecha, fecCobro;
    QString serie, serieR, rect, empresa, seguro;
    qint64 factura = 0, facturaR = 0;
    Money importe, cobrado, incobrable;
    QChar Cobrada() const;    // "R" corrected or corrective, "S" collected, "N" pending
    Money Pendiente() const;  // 0 for a corrected or corrective one
  };
  enum class Cobro { Todas, Cobradas, Pendientes };
  // Newest first; 0 is any company or insurer.
  std::vector<Mensual> Mensuales(int idEmpresa, int idSeguro, Cobro cobro);

  // Period invoicing.
  struct FiltroPeriodo {
    QDate desde, hasta;
    int idMedico = 0, idEmpresa = 0, idSeguro = 0, formap = 0;
    std::optional<QDate> fechaFija;  // else each visit's date
  };
  struct Inventario {
    int idVisita = 0, idEmpresa = 0, idSeguro = 0, servicios = 0;
    QDate fecha;
    QString empresa, seguro;
  };
  // Per visit of the range, its first company with pending insurer lines.
  std::vector<Inventario> InventarioPeriodo(const FiltroPeriodo& f);
  // Issues one invoice per inventory row, in order, several rows to a transaction. Each invoice is
  // whole or absent: its header and the lines it claims stand in a savepoint of their own, and lines
  // taken meanwhile are left out (none left writes nothing). A transaction's invoices take their
  // numbers together just before it commits, so none is numbered unless all of them are kept. A
  // transaction that fails as a whole is tried again row by row. `hecha` gets each row's line for
  // the result memo once its transaction has ended, in inventory order.
  using Hecha = std::function<void(size_t fila, const QString& linea, bool ok)>;
  void EmitirPeriodo(const std::vector<Inventario>& inv, int formap, const Hecha& hecha);
  static constexpr size_t kFacturasPorTransaccion = 50;
  // One row alone; its line for the memo.
  QString EmitirVisita(const Inventario& v, int formap, bool* ok = nullptr);

 private:
  struct Sentencias;
  struct Resultado;
  // The rows [desde, desde + n) in one transaction; false when it failed as a whole, or when one of
  // the numbers it would take is already used, before anything was written.
  // A failure after the numbers were taken gives them back to each generator nobody has moved since;
  // the numbers that cannot go back are named in *perdidos.
  bool EmiteLote(const Inventario* filas, size_t n, Sentencias& s, std::vector<Resultado>* out, QString* perdidos);

  Tdmf& f_;
};
