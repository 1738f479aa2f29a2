#pragma once
// Collections: money an insurer pays for its invoices (COBCAB, COBLIN) and the running totals they
// keep on each invoice (FRACAB.IMPCOBRADO, IMPCOBRADOINC, NUMCOBRO).
#include <QDate>
#include <QString>
#include <vector>

#include "core/db/database.h"
#include "core/db/query.h"
#include "core/money.h"

class TdmCobros {
 public:
  TdmCobros();
  ~TdmCobros();
  TdmCobros(const TdmCobros&) = delete;
  TdmCobros& operator=(const TdmCobros&) = delete;

  // Snapshot, waiting on a held row for a limited time.
  db::Transaction IbtCobros;

  // One invoice of a collection.
  struct Linea {
    int idFra = 0, idEmpresa = 0, idSeguro = 0, idVisita = 0;
    QString serie;
    qint64 factura = 0;
    QDate fecha;
    Money impFra;
    Money impCobrado, impCobradoInc;  // what the other collections collected and wrote off
    Money importe, importeInc;        // this collection's
    QString paciente;
    Money Pendiente() const { return impFra - impCobrado - impCobradoInc; }
  };
  struct Cobro {
    int id = 0;  // 0: new
    int idEmp = 0, idSeg = 0;
    QDate fecha;
    QString obs;
    std::vector<Linea> lineas;
  };

  // Whether collected and written off reach the invoice's amount (at or below it for a negative one).
  static bool Saldada(const Money& importe, const Money& cobrado);

  Cobro Lee(int id);
  // The line of an invoice chosen in the pending list; false when it does not exist.
  bool LineaDeFactura(int idFra, Linea* l, QString* error);
  // The invoice typed by number for the collection c: false with the refusal to show; *aviso tells a
  // corrective link.
  bool BuscaFactura(const Cobro& c, const QString& serie, qint64 factura, const QString& nomEmp, const QString& nomSeg,
                    Linea* l, QString* error, QString* aviso);
  // The refusal of the amounts typed for a line, empty when they may be kept.
  static QString CompruebaImportes(const Linea& l);
  // What "Guardar cobro" refuses, empty when it may be saved.
  static QString CompruebaCobro(const Cobro& c, const QString& nomEmp, const QString& nomSeg);
  // Saves the collection in one transaction: the invoices' totals are summed again from every
  // collection's lines as stored then, so a collection saved meanwhile elsewhere is never counted
  // twice. Logs action 21 (new) or 22. A failure writes nothing; c keeps its lines.
  bool Guarda(Cobro& c, QString* error);

  // An insurer's invoices of a company pending collection, newest first.
  std::vector<Linea> Pendientes(int idEmp, int idSeg);

  // A row of the list of collections.
  struct Cabecera {
    int id = 0;
    QDate fecha;
    QString empresa, seguro, obs;
    Money importe, importeInc;
  };
  // Newest first; 0 is any company or insurer.
  std::vector<Cabecera> Lista(int idEmp, int idSeg);

  // The rows of the printed reports: one per invoice, with its collection where it has one.
  struct FilaInforme {
    int idCobro = 0, idVisita = 0;
    QDate fechaCobro, fechaFra;
    QString empresa, seguro, obs, serie, paciente;
    qint64 factura = 0;
    Money impFra, importe, importeInc, cobrado, cobradoInc;
    Money Pendiente() const { return impFra - cobrado - cobradoInc; }
  };
  std::vector<FilaInforme> LineasCobro(int id);
  // Insurer invoices pending collection with a date in the range, by company, insurer and then
  // series and number (or date).
  std::vector<FilaInforme> PendientesInforme(int idEmp, int idSeg, const QDate& desde, const QDate& hasta, bool porFecha);
  // Collections of the range by company, date and number: their headers, or (detallado) their lines.
  std::vector<FilaInforme> Diario(int idEmp, int idSeg, const QDate& desde, const QDate& hasta, bool detallado);

 private:
  db::Query factura_{IbtCobros};  // one invoice by id, prepared once: a collection picks hundreds
};
