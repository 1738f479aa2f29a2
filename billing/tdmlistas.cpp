#include "billing/tdmlistas.h"

#include <tuple>

#include "core/db/query.h"

namespace Listas {
IdNombres Seguros(db::Transaction& tr) { return LeeIdNombres(tr, QStringLiteral("select id,nombre from seguros order by nombre")); }

IdNombres Tarifas(db::Transaction& tr, int cia) {
  return LeeIdNombres(tr, QStringLiteral("select id,nombre from tarifas where cia=? order by nombre"), {cia});
}

IdNombres Empresas(db::Transaction& tr) { return LeeIdNombres(tr, QStringLiteral("select id,nombre from empresas order by nombre")); }

IdNombres FormasPago(db::Transaction& tr) {
  return LeeIdNombres(tr, QStringLiteral("select id,nombre from formaspago order by nombre"));
}

IdNombres FormasPagoPara(db::Transaction& tr, bool seguro) {
  // Insurer side: type 'S', or an empty or null type other than id 1. Patient side: type 'P', or
  // id 1. So id 1 appears only in the patient list, and an untyped method other than 1 appears
  // only in the insurer list.
  return LeeIdNombres(tr, seguro ? QStringLiteral("select id,nombre from formaspago where tipo='S' or (coalesce(tipo,'')='' and "
                                                  "id<>1) order by nombre")
                                 : QStringLiteral("select id,nombre from formaspago where tipo='P' or id=1 order by nombre"));
}

IdNombres MedicosActivos(db::Transaction& tr) {
  // Reuses the text of SqlMedicosActivos with its columns cut to id,nombre. The replace changes
  // the text only where it contains "select *" literally.
  return LeeIdNombres(tr, SqlMedicosActivos().replace(QStringLiteral("select *"), QStringLiteral("select id,nombre")));
}

IdNombres Servicios(db::Transaction& tr) {
  return LeeIdNombres(tr, QStringLiteral("select id,nombre from servicios order by nombre"));
}

QStringList Especialidades(db::Transaction& tr) {
  QStringList out;
  db::Query q(tr);
  // The where clause drops empty specialities and null ones, because a comparison with null is not
  // true. distinct removes repeats.
  for (ExecSql(q, QStringLiteral("select distinct especialidad from medicos where especialidad<>'' order by especialidad"));
       !q.Eof(); q.Next())
    out << q.Fields(0).AsString();
  return out;
}

std::vector<std::tuple<int, int, QString>> TodosLosBaremos(db::Transaction& tr) {
  std::vector<std::tuple<int, int, QString>> out;
  // Each insurer gets a row with schedule 0 captioned by its name alone, then one row per named
  // schedule. Example: insurer 3 "A" with schedule 5 "X" gives (3,0,"A") and (3,5,"A - X").
  for (const auto& [cia, nombre] : Seguros(tr)) {
    out.emplace_back(cia, 0, nombre);
    for (const auto& [id, tarifa] : Tarifas(tr, cia)) out.emplace_back(cia, id, nombre + QStringLiteral(" - ") + tarifa);
  }
  return out;
}

QString NombreSeguro(db::Transaction& tr, int id) {
  db::Query q(tr);
  return OpenQuery(q, QStringLiteral("select nombre from seguros where id=?"), {id}) ? q.Fields(0).AsString() : QString();
}

int FormaPagoSeguro(db::Transaction& tr, int id) {
  db::Query q(tr);
  return OpenQuery(q, QStringLiteral("select formap from seguros where id=?"), {id}) ? q.Fields(0).AsInt() : 1;
}

int EmpresaPredeterminada(db::Transaction& tr) {
  db::Query q(tr);
  // When several companies are flagged, the value of the first row read is returned.
  return OpenQuery(q, QStringLiteral("select id from empresas where predeterminada='S'")) ? q.Fields(0).AsInt() : 0;
}

int EmpresaDelMedico(db::Transaction& tr, int idMedico) {
  db::Query q(tr);
  // The inner join also sends a doctor whose idempresa names no existing company to the default
  // company.
  if (OpenQuery(q, QStringLiteral("select e.id from medicos m join empresas e on e.id=m.idempresa where m.id=?"), {idMedico}))
    return q.Fields(0).AsInt();
  return EmpresaPredeterminada(tr);
}

bool EmpresaConIrpf(db::Transaction& tr, int id) {
  db::Query q(tr);
  // False both when the company does not exist and when irpfsw is anything other than exactly "S".
  return OpenQuery(q, QStringLiteral("select irpfsw from empresas where id=?"), {id}) &&
         q.Fields(0).AsString() == QLatin1String("S");
}

bool NombresServicio(db::Transaction& tr, int cia, int tarifa, const QString& codigo, QString* nombre, QString* nombreCia) {
  db::Query q(tr);
  // The left join returns the service's own name even when the schedule has no entry for it. The
  // result is false only when no service has the code, and the outputs are written only on
  // success.
  if (!OpenQuery(q, QStringLiteral("select s.nombre,sc.nombre from servicios s left join serviciocia sc on sc.codigo=s.codigo "
                                   "and sc.cia=? and sc.tarifa=? where s.codigo=?"),
                 {cia, tarifa, codigo}))
    return false;
  *nombre = q.Fields(0).AsString();
  *nombreCia = q.Fields(1).AsString();
  return true;
}

std::optional<Money> Precio(db::Transaction& tr, int cia, int tarifa, const QString& codigo) {
  db::Query q(tr);
  // No row for that insurer, schedule and code gives none. No price from another schedule is
  // tried.
  if (!ExecSql(q, QStringLiteral("select precio from serviciocia where cia=? and tarifa=? and codigo=?"), {cia, tarifa, codigo}))
    return std::nullopt;
  // The price is read with four decimals and handed to Money as units.
  return Money::FromUnits(q.Fields(0).AsScaled(4));
}
IdNombres SegurosSinPrivado(db::Transaction& tr) {
  // Leaves out only the insurer with id 1.
  return LeeIdNombres(tr, QStringLiteral("select id,nombre from seguros where id<>1 order by nombre"));
}

IdNombres MedicosTipoM(db::Transaction& tr, bool activos) {
  // With activos the query also requires activo='S'.
  return LeeIdNombres(tr, activos ? QStringLiteral("select id,nombre from medicos where tipo='M' and activo='S' order by nombre")
                                  : QStringLiteral("select id,nombre from medicos where tipo='M' order by nombre"));
}

}  // namespace Listas
