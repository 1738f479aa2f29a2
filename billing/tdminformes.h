#pragma once
// The billing reports' rows: the invoice journal and the visits pending invoicing. Read only, on the
// transaction the window passes.
#include <QDate>
#include <QString>
#include <vector>

#include "core/db/query.h"
#include "core/money.h"

namespace Informes {

// The journal: invoices dated in the range, of one company and one insurer (0: all).
struct FiltroDiario {
  QDate desde, hasta;
  int idEmpresa = 0;
  int idSeguro = 0;
};

struct FilaDiario {
  int id = 0, idEmpresa = 0, idSeguro = 0, idVisita = 0;
  QString serie;
  qint64 factura = 0;
  QDate fecha;
  Money bimp1, irpfimp, totiva, importe;
  QString rect, serier;
  qint64 facturar = 0;  // the number of the invoice that corrects or is corrected; 0 for an ordinary one
  QString nomEmpresa, nomSeguro;
  // Neither corrected nor corrective.
  bool Ordinaria() const { return facturar == 0; }
};

std::vector<FilaDiario> Diario(db::Transaction& tr, const FiltroDiario& f);

// The columns the journal sorts by.
enum class Orden { Serie, Factura, Fecha, Visita, Importe, Seguro, Empresa, Base, Irpf };
// Sorts by the column's key (its tie-breakers after it), each key field in the given direction.
void Ordena(std::vector<FilaDiario>& filas, Orden orden, bool descendente);

struct TotalDiario {
  Money importe, irpf, base, iva;
  int facturas = 0;
};
TotalDiario Totales(const std::vector<FilaDiario>& filas, bool soloOrdinarias);

// "Mensual" for a monthly invoice's visit (-1), else the number.
QString TextoVisita(int idVisita);
// The journal's heading: "de " + first date + " a " + last date, + " - " + company, + " - " + insurer.
QString TextoDiario(const FiltroDiario& f, const QString& empresa, const QString& seguro);

// Visits pending invoicing: dated in the range (the whole last day), of one doctor and one insurer (0:
// all). The kinds are tested in order, each only when asked for.
struct FiltroPendientes {
  QDate desde, hasta;
  int idMedico = 0, idSeguro = 0;
  bool porSeguro = false;    // grouped by insurer, else by doctor
  bool sinServicio = true;   // no service line at all
  bool sinFacturar = true;   // lines not invoiced
  bool rectificados = true;  // none of its lines on an ordinary invoice
  bool copago = false;       // co-payment mode: invoices hold copies, the visit's lines stay pending
};

struct FilaPendiente {
  QString principal, otro;  // the grouping name and the other one
  int idVisita = 0;
  QDate fecha;
  QString tipo, appnom;
};

// The visits by group name, then visit.
std::vector<FilaPendiente> VisitasPendientes(db::Transaction& tr, const FiltroPendientes& f);
// "Del " + first date + " hasta " + last date.
QString TextoPendientes(const FiltroPendientes& f);

}  // namespace Informes
