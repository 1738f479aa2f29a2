/*
 * Builds invoice and visit reports. Diario reads the invoice journal for a date range, optionally
 * narrowed to one company and one insurer. Ordena sorts those rows in memory by a chosen column
 * with tie-breakers, and Totales sums them. VisitasPendientes has the server classify each visit
 * in range, keeps the kinds asked for and groups them by insurer or doctor. The Texto functions
 * build the captions shown with each report.
 */
#include "billing/tdminformes.h"

#include <algorithm>
#include <compare>

#include "core/dbhelpers.h"
#include "core/tklfecha.h"

namespace Informes {

std::vector<FilaDiario> Diario(db::Transaction& tr, const FiltroDiario& f) {
  QString sql = QStringLiteral(
      "select f.id,f.idempresa,f.idseguro,f.idvisita,f.serie,f.factura,f.fecha,f.bimp1,f.irpfimp,f.totiva,f.importe,"
      "f.rect,f.serier,f.facturar,e.nombre,s.nombre from fracab f left join empresas e on e.id=f.idempresa "
      "left join seguros s on s.id=f.idseguro where f.fecha between ? and ?");
  SqlParams p{f.desde, f.hasta};
  // An id of 0 means no filter. Each filter appends its placeholder and its parameter in the same
  // order.
  if (f.idEmpresa != 0) {
    sql += QStringLiteral(" and f.idempresa=?");
    p.emplace_back(f.idEmpresa);
  }
  if (f.idSeguro != 0) {
    sql += QStringLiteral(" and f.idseguro=?");
    p.emplace_back(f.idSeguro);
  }
  std::vector<FilaDiario> out;
  db::Query q(tr);
  ExecSql(q, sql, p);
  for (q.ReadAhead(); !q.Eof(); q.Next()) {
    FilaDiario r;
    r.id = q.Fields(0).AsInt();
    r.idEmpresa = q.Fields(1).AsInt();
    r.idSeguro = q.Fields(2).AsInt();
    r.idVisita = q.Fields(3).AsInt();
    r.serie = q.Fields(4).AsString();
    r.factura = q.Fields(5).AsInt64();
    r.fecha = q.Fields(6).AsDate();
    // Amounts are read scaled to four decimals.
    r.bimp1 = Money::FromUnits(q.Fields(7).AsScaled(4));
    r.irpfimp = Money::FromUnits(q.Fields(8).AsScaled(4));
    r.totiva = Money::FromUnits(q.Fields(9).AsScaled(4));
    r.importe = Money::FromUnits(q.Fields(10).AsScaled(4));
    r.rect = q.Fields(11).AsString();
    r.serier = q.Fields(12).AsString();
    r.facturar = q.Fields(13).AsInt64();
    r.nomEmpresa = q.Fields(14).AsString();
    r.nomSeguro = q.Fields(15).AsString();
    out.push_back(std::move(r));
  }
  return out;
}

namespace {
// QString::compare is case-sensitive here, and its sign becomes a strong ordering.
std::strong_ordering Cmp(const QString& a, const QString& b) { return QString::compare(a, b) <=> 0; }

// The key of the column: the column, then its tie-breakers.
std::strong_ordering Compara(const FilaDiario& a, const FilaDiario& b, Orden o) {
  std::strong_ordering c = std::strong_ordering::equal;
  switch (o) {
    case Orden::Serie:
      // Series first, then number: A/5 sorts before A/12, and A/12 before B/1.
      return (c = Cmp(a.serie, b.serie)) != 0 ? c : a.factura <=> b.factura;
    case Orden::Factura:
      return (c = a.factura <=> b.factura) != 0 ? c : Cmp(a.serie, b.serie);
    case Orden::Fecha:
      // Dates compare by Julian day, then by series and number.
      if ((c = a.fecha.toJulianDay() <=> b.fecha.toJulianDay()) != 0) return c;
      return (c = Cmp(a.serie, b.serie)) != 0 ? c : a.factura <=> b.factura;
    case Orden::Visita:
      return (c = a.idVisita <=> b.idVisita) != 0 ? c : a.fecha.toJulianDay() <=> b.fecha.toJulianDay();
    case Orden::Importe:
      // There is no tie-breaker: equal amounts keep their read order because the sort is stable.
      return a.importe <=> b.importe;
    case Orden::Seguro:
      return (c = Cmp(a.nomSeguro, b.nomSeguro)) != 0 ? c : a.fecha.toJulianDay() <=> b.fecha.toJulianDay();
    case Orden::Empresa:
      return (c = Cmp(a.nomEmpresa, b.nomEmpresa)) != 0 ? c : a.fecha.toJulianDay() <=> b.fecha.toJulianDay();
    case Orden::Base:
      return (c = a.bimp1 <=> b.bimp1) != 0 ? c : a.fecha.toJulianDay() <=> b.fecha.toJulianDay();
    case Orden::Irpf:
      return (c = a.irpfimp <=> b.irpfimp) != 0 ? c : a.fecha.toJulianDay() <=> b.fecha.toJulianDay();
  }
  // Reached only for a value not listed in the switch, which then counts as equal.
  return c;
}
}  // namespace

void Ordena(std::vector<FilaDiario>& filas, Orden orden, bool descendente) {
  std::stable_sort(filas.begin(), filas.end(), [&](const FilaDiario& a, const FilaDiario& b) {
    const auto c = Compara(a, b, orden);
    // Descending flips the comparison instead of reversing the result, so equal keys keep their
    // read order in both directions.
    return descendente ? c > 0 : c < 0;
  });
}

TotalDiario Totales(const std::vector<FilaDiario>& filas, bool soloOrdinarias) {
  TotalDiario t;
  for (const auto& r : filas) {
    // When asked, only rows whose Ordinaria() holds are counted.
    if (soloOrdinarias && !r.Ordinaria()) continue;
    t.importe += r.importe;
    t.irpf += r.irpfimp;
    t.base += r.bimp1;
    t.iva += r.totiva;
    ++t.facturas;
  }
  return t;
}

// A visit id of -1 is shown as "Mensual".
QString TextoVisita(int idVisita) { return idVisita == -1 ? QStringLiteral("Mensual") : QString::number(idVisita); }

QString TextoDiario(const FiltroDiario& f, const QString& empresa, const QString& seguro) {
  QString t = QStringLiteral("de ") + DateToDmy(f.desde) + QStringLiteral(" a ") + DateToDmy(f.hasta);
  if (f.idEmpresa != 0) t += QStringLiteral(" - ") + empresa;
  if (f.idSeguro != 0) t += QStringLiteral(" - ") + seguro;
  return t;
}

std::vector<FilaPendiente> VisitasPendientes(db::Transaction& tr, const FiltroPendientes& f) {
  std::vector<FilaPendiente> out;
  // With none of the three kinds asked for, no query is run.
  if (!f.sinServicio && !f.sinFacturar && !f.rectificados) return out;
  // The visit's kind worked out by the server, each test stopping at the first line that answers it:
  // 1 no line at all, 2 lines not invoiced, 3 none on an ordinary invoice, 0 none of those asked for.
  // The "+0" keeps the engine on the visit's index: the pending lines' index would add every pending
  // line to each look-up. The visits of no kind asked for are left out before their joins.
  QString tipoSql = QStringLiteral("case when not exists (select 1 from fralin l where l.idvisita=v.id) then %1 ")
                     .arg(f.sinServicio ? 1 : 0);
  // The first test stays even when sinServicio is off and then yields 0. Otherwise a visit with no
  // line at all would pass the later not-exists tests as 2 or 3. In co-payment mode a visit is
  // pending only when none of its lines is invoiced; otherwise one uninvoiced line is enough.
  if (f.sinFacturar)
    tipoSql += f.copago ? QStringLiteral("when not exists (select 1 from fralin l where l.idvisita=v.id and l.idfra<>0) then 2 ")
                     : QStringLiteral("when exists (select 1 from fralin l where l.idvisita=v.id and l.idfra+0=0) then 2 ");
  // Kind 3 is a visit none of whose lines sits on an invoice with rect 'N'.
  if (f.rectificados)
    tipoSql += QStringLiteral(
        "when not exists (select 1 from fralin l join fracab c on c.id=l.idfra where l.idvisita=v.id and c.rect='N') then 3 ");
  tipoSql += QStringLiteral("else 0 end");
  QString sql = QStringLiteral("select v.id,v.fecha,m.nombre,s.nombre,p.appnom,") + tipoSql +
                QStringLiteral(" from visitas v left join medicos m on m.id=v.medico left join seguros s on s.id=v.seguro "
                               "left join pacientes p on p.historia=v.historia where v.fecha>=? and v.fecha<?");
  // The end bound is the day after hasta at midnight, exclusive, so every hour of hasta is
  // included.
  SqlParams p{QDateTime(f.desde, QTime(0, 0)), QDateTime(f.hasta.addDays(1), QTime(0, 0))};
  if (f.idMedico != 0) {
    sql += QStringLiteral(" and v.medico=?");
    p.emplace_back(f.idMedico);
  }
  if (f.idSeguro != 0) {
    sql += QStringLiteral(" and v.seguro=?");
    p.emplace_back(f.idSeguro);
  }
  // Repeating the expression in the where clause filters out kind 0 on the server.
  sql += QStringLiteral(" and ") + tipoSql + QStringLiteral(">0");
  db::Query q(tr);
  ExecSql(q, sql, p);
  for (q.ReadAhead(); !q.Eof(); q.Next()) {
    static const QString kTipos[] = {{}, QStringLiteral("Sin ningun servicio"), QStringLiteral("Servicios sin facturar"),
                                     QStringLiteral("Servicios rectificados")};
    const int tipo = q.Fields(5).AsInt();
    // Also keeps the index inside kTipos.
    if (tipo <= 0 || tipo > 3) continue;
    FilaPendiente r;
    const QString medico = q.Fields(2).AsString(), seguro = q.Fields(3).AsString();
    r.principal = f.porSeguro ? seguro : medico;
    r.otro = f.porSeguro ? medico : seguro;
    r.idVisita = q.Fields(0).AsInt();
    r.fecha = q.Fields(1).AsDate();
    // With no patient row joined, the name is null.
    r.appnom = q.Fields(4).IsNull() ? QStringLiteral("No encontrado.") : q.Fields(4).AsString();
    r.tipo = kTipos[tipo];
    out.push_back(std::move(r));
  }
  // Groups by the chosen name, insurer or doctor, then by visit id. Equal keys keep their read
  // order.
  std::stable_sort(out.begin(), out.end(), [](const FilaPendiente& a, const FilaPendiente& b) {
    const int c = QString::compare(a.principal, b.principal);
    return c != 0 ? c < 0 : a.idVisita < b.idVisita;
  });
  return out;
}

QString TextoPendientes(const FiltroPendientes& f) {
  return QStringLiteral("Del ") + DateToDmy(f.desde) + QStringLiteral(" hasta ") + DateToDmy(f.hasta);
}

}  // namespace Informes
