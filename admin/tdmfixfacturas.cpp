/*
 * Rebuilds the totals of invoices whose amount is zero from their lines: CorregirFacturas lists
 * them by date range in one read-only transaction, then ReconstruyeFactura recomputes each in its
 * own locked write transaction. Amounts are integers, line prices in 1/10000 of a euro and totals
 * in cents, rounded half away from zero.
 */
#include "admin/tdmfixfacturas.h"

#include <QtGlobal>
#include <array>
#include <vector>

#include "core/db/dataset.h"
#include "core/db/query.h"
#include "core/db/unitofwork.h"
#include "core/db/value.h"
#include "core/tdm.h"
#include "core/tklconfig.h"

namespace fixfacturas {

namespace {
// Rounds half away from zero for a positive d: 25/10 gives 3 and -25/10 gives -3.
qint64 DivRedondeo(qint64 n, qint64 d) { return n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d); }
QVariant Euros(qint64 centimos) { return QVariant::fromValue(db::Scaled{centimos, 2}); }
}  // namespace

// Example: a base of 123456 (12.3456 euros) at 21 gives 2592576, divided by 10000 and rounded, 259
// cents.
qint64 CentimosIva(qint64 base4, int porcentaje) { return DivRedondeo(base4 * porcentaje, 10000); }

bool ReconstruyeFactura(int id, QString* error) {
  // No wait: an invoice another workstation holds is reported at once and the run goes on.
  db::Transaction tr(Tdm->Ibdb, db::TxMode::ReadCommitted);
  try {
    db::UnitOfWork unit(tr, db::UnitEnd::Hard);
    // Locked until the commit; an invoice that has an amount by now was mended elsewhere.
    db::Query cab(tr, "select fecha, importe from fracab where id=? with lock");
    cab.Bind(0, id);
    cab.Open();
    if (cab.Eof()) throw db::Error(QStringLiteral("No existe la factura %1").arg(id), db::kClientError);
    // A null or non-zero amount aborts this invoice as a conflict.
    if (cab.Fields(1).IsNull() || cab.Fields(1).AsScaled(2) != 0) throw db::ConflictError();
    const QDate fecha = cab.Fields(0).AsDate();
    cab.Close();
    std::array<int, 4> porcentajes{0, 0, 0, 0};
    klConfig->Iva.CargarArray(porcentajes, tr, fecha);
    std::array<qint64, 4> bases{0, 0, 0, 0};  // in 1/10000
    db::Query lin(tr,
                  "select l.cant, l.pvp, s.iva from fralin l left join servicios s on s.codigo = l.codser "
                  "where l.idfra=?");
    lin.Bind(0, id);
    for (lin.Open(); !lin.Eof(); lin.Next()) {
      const int clase = lin.Fields(2).IsNull() ? -1 : lin.Fields(2).AsInt();
      // Lines without a service or with a class outside 0–3 add to no base.
      if (clase < 0 || clase > 3) continue;
      // The price with four decimals times the quantity, still in 1/10000.
      bases[size_t(clase)] += lin.Fields(1).AsScaled(4) * lin.Fields(0).AsInt();
    }
    lin.Close();
    std::array<qint64, 4> basesCent{};
    qint64 bimp = 0, totalIva = 0;
    for (size_t k = 0; k < 4; ++k) {
      // Each base rounded to cents: 123456 becomes 1235.
      basesCent[k] = DivRedondeo(bases[k], 100);
      bimp += basesCent[k];
    }
    std::array<qint64, 4> ivas{0, 0, 0, 0};
    // Class 0 bears no VAT; the others use the unrounded bases, so the VAT is rounded only once.
    for (size_t k = 1; k < 4; ++k) {
      ivas[k] = CentimosIva(bases[k], porcentajes[k]);
      totalIva += ivas[k];
    }
    db::Query upd(tr,
                  "update fracab set bimp1=?, baseimp0=?, baseimp1=?, baseimp2=?, baseimp3=?, impiva1=?, impiva2=?, "
                  "impiva3=?, importe=? where id=?");
    upd.BindAll({Euros(bimp), Euros(basesCent[0]), Euros(basesCent[1]), Euros(basesCent[2]), Euros(basesCent[3]),
                 Euros(ivas[1]), Euros(ivas[2]), Euros(ivas[3]), Euros(bimp + totalIva), id});
    upd.Execute();
    unit.Commit();
    return true;
  } catch (const db::Error& e) {
    if (error) *error = e.Message();
    return false;
  }
}

void CorregirFacturas(const QDate& desde, const QDate& hasta, const std::function<void(const QString&)>& linea) {
  struct F {
    int id;
    QString nombre;
  };
  std::vector<F> facturas;
  {
    db::Transaction tr(Tdm->Ibdb, db::TxMode::ReadOnly);
    db::Query q(tr, "select id, serie, factura from fracab where importe=0 and fecha between ? and ? order by id");
    q.BindAll({desde, hasta});
    for (q.Open(); !q.Eof(); q.Next())
      facturas.push_back({q.Fields(0).AsInt(), q.Fields(1).AsString() + QLatin1Char('-') + q.Fields(2).AsString()});
  }
  for (const F& f : facturas) {
    linea(QStringLiteral("Procesando factura ") + f.nombre);
    QString error;
    // A failed invoice is reported and logged, and the run goes on with the next.
    if (!ReconstruyeFactura(f.id, &error)) {
      const QString texto = QStringLiteral("Ha ocurrido un error al emitir la factura : ") + error;
      linea(texto);
      qWarning("%s %s: %s", "Arreglar facturas", qPrintable(f.nombre), qPrintable(texto));
    }
  }
  linea(QStringLiteral("Terminado."));
}

}  // namespace fixfacturas
