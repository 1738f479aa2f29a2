/*
 * Builds the service-lines query from a Filtro and reads it in three ways: into a vector of Fila,
 * one row at a time to a callback, or straight into an export file. Condicion writes the
 * where-clause text and fills the positional parameters in the same order as its placeholders. Sql
 * wraps that condition with the joins and the ordering, and Prepara binds both onto a query.
 * Subtotales then groups Fila rows in memory by whichever groupings the bit mask selects, and
 * sorts the sums by type and then name. Nothing here writes; every read runs on the caller's
 * transaction.
 */
#include "billing/tdmrelser.h"

#include <QCollator>
#include <algorithm>
#include <map>
#include <tuple>

#include "core/dbhelpers.h"

namespace Relser {

// The code reads field 0 only when ExecSql reports true, and it passes that result on unchanged,
// so codigo is left untouched on false.
bool CodigoServicio(db::Transaction& tr, int idServicio, QString* codigo) {
  db::Query q(tr);
  if (!ExecSql(q, QStringLiteral("select codigo from servicios where id=?"), {idServicio})) return false;
  *codigo = q.Fields(0).AsString();
  return true;
}

// The state clause comes first and the date range second, so params always starts with desde and
// hasta. Each optional clause adds its text and its value together, which keeps placeholders and
// parameters in step. Example: idEmpresa 3 and formap 2 give "... between ? and ? and
// l.idempresa=? and l.formap=?" with params {desde, hasta, 3, 2}.
QString Condicion(const Filtro& f, std::vector<QVariant>* params) {
  QString sql;
  switch (f.estado) {
    case Estado::Todos: sql = QStringLiteral("(fra.rect='N' or fra.rect is null)"); break;
    case Estado::SinFacturar: sql = QStringLiteral("l.idfra=0"); break;
    case Estado::Facturados: sql = QStringLiteral("l.idfra<>0 and (fra.rect='N' or fra.rect is null)"); break;
  }
  sql += QStringLiteral(" and l.fecha between ? and ?");
  // assign replaces whatever the vector held, so a reused vector carries no stale values ahead of
  // the placeholders.
  params->assign({f.desde, f.hasta});
  const auto cond = [&](const char* c, const QVariant& v) {
    sql += QLatin1String(c);
    params->push_back(v);
  };
  if (f.idEmpresa != 0) cond(" and l.idempresa=?", f.idEmpresa);
  // Insurer 1 takes no parameter and matches every line of its own visits, plus any line billed
  // 'P' to the patient, whatever the visit's insurer. Any other insurer needs both the visit's
  // insurer and facturara 'S'.
  if (f.idSeguro == 1) sql += QStringLiteral(" and (v.seguro=1 or l.facturara='P')");
  else if (f.idSeguro != 0) cond(" and (v.seguro=? and l.facturara='S')", f.idSeguro);
  if (f.idMedico != 0) cond(" and l.idmedico=?", f.idMedico);
  if (!f.especialidad.isEmpty()) cond(" and m.especialidad=?", f.especialidad);
  if (f.formap != 0) cond(" and l.formap=?", f.formap);
  if (!f.codser.isEmpty()) cond(" and l.codser=?", f.codser);
  return sql;
}

// The column order here must match the Fields(i) indexes in PorLinea; adding or moving a column
// shifts every later index.
QString Sql(const Filtro& f, std::vector<QVariant>* params) {
  // The insurer's name of the service is the one of the line's own tariff.
  return QStringLiteral(
             "select l.idfra,l.idvisita as visita,l.codser,l.cant,l.pvp,l.idmedico,l.idempresa,"
             "l.fecha as fechaservicio,l.facturara,l.obs,m.nombre as medico,m.especialidad,e.nombre as empresa,"
             "v.historia,v.seguro,v.poliza,clv.nombre as servicio,pac.appnom as paciente,fra.serie,fra.factura,"
             "fra.fecha as fechafra,fra.rect,l.cant*l.pvp as calctotal,"
             "coalesce(nullif(sc.nombre,''),clv.nombre) as calcnomser,l.formap,fp.nombre as lkfp,"
             "case when v.seguro<>1 and l.facturara='P' then 'PRIVADO (*)' else seg.nombre end as calcnomseg,"
             "seg.nombre as nombreseguro,clv.iva "
             "from fralin l left outer join medicos m on l.idmedico=m.id "
             "left outer join empresas e on l.idempresa=e.id left outer join visitas v on l.idvisita=v.id "
             "left outer join seguros seg on v.seguro=seg.id left outer join servicios clv on l.codser=clv.codigo "
             "left outer join pacientes pac on v.historia=pac.historia left outer join fracab fra on l.idfra=fra.id "
             "left outer join serviciocia sc on sc.cia=v.seguro and sc.tarifa=l.tarifa and sc.codigo=l.codser "
             "left outer join formaspago fp on l.formap=fp.id where ") +
         Condicion(f, params) + QStringLiteral(" order by l.idvisita,l.fecha,fra.serie,fra.factura,l.id");
}

// A line not yet invoiced (factura 0) gives an empty string. Serie "A" with factura 15 gives
// "A-15".
QString Fila::Factura() const { return factura != 0 ? serie + u'-' + QString::number(factura) : QString(); }

std::vector<Fila> Lineas(db::Transaction& tr, const Filtro& f) {
  std::vector<Fila> out;
  // Rows are moved in as PorLinea hands them over, so the vector keeps the query's order.
  PorLinea(tr, f, [&out](Fila&& r) { out.push_back(std::move(r)); });
  return out;
}

void PorLinea(db::Transaction& tr, const Filtro& f, const std::function<void(Fila&&)>& una) {
  db::Query q(tr);
  Prepara(q, f);
  q.Open();
  for (q.ReadAhead(); !q.Eof(); q.Next()) {
    Fila r;
    r.idfra = q.Fields(0).AsInt();
    r.visita = q.Fields(1).AsInt();
    r.codser = q.Fields(2).AsString();
    r.cant = q.Fields(3).AsInt();
    // Money columns are read scaled to 4 decimals and built through Money::FromUnits, the same for
    // calctotal.
    r.pvp = Money::FromUnits(q.Fields(4).AsScaled(4));
    r.idmedico = q.Fields(5).AsInt();
    r.idempresa = q.Fields(6).AsInt();
    r.fechaservicio = q.Fields(7).AsDate();
    r.facturara = q.Fields(8).AsString();
    r.obs = q.Fields(9).AsString();
    r.medico = q.Fields(10).AsString();
    r.especialidad = q.Fields(11).AsString();
    r.empresa = q.Fields(12).AsString();
    r.historia = q.Fields(13).AsInt();
    r.seguro = q.Fields(14).AsInt();
    r.poliza = q.Fields(15).AsString();
    r.servicio = q.Fields(16).AsString();
    r.paciente = q.Fields(17).AsString();
    r.serie = q.Fields(18).AsString();
    r.factura = q.Fields(19).AsInt64();
    r.fechafra = q.Fields(20).AsDate();
    r.rect = q.Fields(21).AsString();
    r.calctotal = Money::FromUnits(q.Fields(22).AsScaled(4));
    r.calcnomser = q.Fields(23).AsString();
    r.formap = q.Fields(24).AsInt();
    r.lkfp = q.Fields(25).AsString();
    r.calcnomseg = q.Fields(26).AsString();
    r.nombreseguro = q.Fields(27).AsString();
    r.iva = q.Fields(28).AsInt();
    una(std::move(r));
  }
}

// Sql fills params while it builds the text, so the binding can only follow the SetSql call.
void Prepara(db::Query& q, const Filtro& f) {
  std::vector<QVariant> params;
  q.SetSql(Sql(f, &params));
  q.BindAll(params);
}

// Every query column is exported under its own field name, in query order. The result is true only
// when ::Exporta reports FalloExportacion::Ninguno.
bool Exporta(db::Transaction& tr, const Filtro& f, const QString& fichero, TTipoExportacion tipo, QString* error) {
  db::Query q(tr);
  Prepara(q, f);
  q.Open();
  Exportacion e;
  e.consulta = &q;
  e.fichero = fichero;
  e.tipo = tipo;
  for (int i = 0; i < q.FieldCount(); ++i) e.columnas.push_back({i, q.Fields(i).Name()});
  return ::Exporta(e, error) == FalloExportacion::Ninguno;
}

// One line feeds one row per selected grouping, so up to six. The key's first element is the
// grouping's order, so rows of different groupings never merge even when their ids are equal.
// Id-keyed groupings leave the text empty, while speciality and service key on their text with id
// 0. Example: two lines of company 7 with cant 2 and 3 make one Empresa row with numero 5 and
// valor equal to the sum of their calctotal.
std::vector<Subtotal> Subtotales(const std::vector<Fila>& filas, unsigned agrupaciones,
                                 const std::function<void(int)>& progreso) {
  // Rows by grouping and key: (id, code, speciality).
  using Clave = std::tuple<int, int, QString>;
  std::map<Clave, Subtotal> filasSub;
  const auto suma = [&](int orden, const char* tipo, int id, const QString& texto, const QString& nombre, const Fila& l) {
    auto [it, nueva] = filasSub.try_emplace(Clave{orden, id, texto});
    Subtotal& s = it->second;
    // Type, id, code and name come from the line that opens the row; later lines only add to
    // numero and valor. Only service rows get a code.
    if (nueva) {
      s.tipo = QString::fromUtf8(tipo);
      s.id = id;
      s.codigo = orden == 5 ? texto : QString();
      s.nombre = nombre;
    }
    s.numero += l.cant;
    s.valor += l.calctotal;
  };
  int n = 0;
  for (const Fila& l : filas) {
    if (agrupaciones & PorEmpresa) suma(0, "Empresa", l.idempresa, {}, l.empresa, l);
    if (agrupaciones & PorSeguro)
      suma(1, "Seguro", l.seguro == 1 || l.facturara == QLatin1String("P") ? 1 : l.seguro, {}, l.calcnomseg, l);
    if (agrupaciones & PorMedico) suma(2, "Médico", l.idmedico, {}, l.medico, l);
    if (agrupaciones & PorEspecialidad) suma(3, "Especialidad", 0, l.especialidad, l.especialidad, l);
    if (agrupaciones & PorFormaPago) suma(4, "Forma de pago", l.formap, {}, l.lkfp, l);
    if (agrupaciones & PorServicio) suma(5, "Servicio", 0, l.codser, l.servicio, l);
    // progreso gets the number of lines done so far, starting at 1.
    if (progreso) progreso(++n);
  }
  std::vector<Subtotal> out;
  out.reserve(filasSub.size());
  for (auto& [clave, s] : filasSub) out.push_back(std::move(s));
  // The map hands rows out in key order. The stable sort then orders them by type, then name,
  // under Spanish collation, and rows with equal type and name keep that key order.
  QCollator orden(QLocale(QLocale::Spanish, QLocale::Spain));
  std::stable_sort(out.begin(), out.end(), [&orden](const Subtotal& a, const Subtotal& b) {
    if (const int c = orden.compare(a.tipo, b.tipo)) return c < 0;
    return orden.compare(a.nombre, b.nombre) < 0;
  });
  return out;
}

}  // namespace Relser
