/*
 * Builds the SQL of each "Exportar Datos" tab and streams its rows to a file. Sql assembles a
 * fixed column list per tab. The Visitas and Facturacion tabs go through ConCampos, which adds the
 * visits' custom fields from CPDATOS, each under an alias that Aliases makes unique against the
 * query's own column names. Prepara binds the date range that Sql returns in params, and Escribe
 * opens the query and hands Exporta the chosen columns by position.
 */
#include "billing/tdmexportar.h"

#include <QDateTime>
#include <QSet>

#include "core/db/query.h"
#include "core/dbhelpers.h"
#include "core/startup.h"

namespace Exportar {

QString AliasBase(const QString& nombre) {
  QString out;
  // Each character is tested by its upper-case form but kept as typed, so "Peso (kg)" gives
  // "Pesokg". Characters outside A-Z and 0-9, accented letters included, are dropped, and the loop
  // stops at 16 kept characters.
  for (const QChar c : nombre) {
    const char16_t u = c.toUpper().unicode();
    if ((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) out += c;
    if (out.size() == 16) break;
  }
  return out;
}

QStringList Aliases(const QStringList& nombres, const QStringList& ocupados) {
  QSet<QString> usados;
  for (const QString& o : ocupados) usados.insert(o.toUpper());
  QStringList out;
  // Trace with ocupados {"visita"} and names {"Peso", "peso", "1ª visita", ""}: "Peso"; "peso_2",
  // since PESO is taken; "campo_1visita"; and "campo4", since the position is counted from 1.
  // Every chosen alias goes into usados, so later names also avoid earlier aliases.
  for (int i = 0; i < nombres.size(); ++i) {
    QString a = AliasBase(nombres[i]);
    if (a.isEmpty()) a = QStringLiteral("campo%1").arg(i + 1);
    if (a[0].isDigit()) a.prepend(QStringLiteral("campo_"));
    QString unico = a;
    // Suffixes start at _2 and rise until the upper-cased candidate is free. Each candidate is
    // built from the base a, not from the previous candidate.
    for (int n = 2; usados.contains(unico.toUpper()); ++n) unico = a + QStringLiteral("_%1").arg(n);
    usados.insert(unico.toUpper());
    out << unico;
  }
  return out;
}

std::vector<CampoPersonal> CamposPersonales(db::Transaction& tr, const QStringList& ocupados) {
  QSet<QString> columnas;
  db::Query q(tr);
  // Gets the column names of CPDATOS, trimmed by the query, so a definition is kept only when its
  // column exists under exactly the same name.
  for (ExecSql(q, QStringLiteral("select trim(rdb$field_name) from rdb$relation_fields where rdb$relation_name='CPDATOS'"));
       !q.Eof(); q.Next())
    columnas.insert(q.Fields(0).AsString());
  std::vector<CampoPersonal> out;
  QStringList nombres;
  // Reads the patient custom-field definitions in id order; campo is trimmed so it can be compared
  // with the column set.
  for (ExecSql(q, QStringLiteral("select campo,nombre from cpm1 where tabla='PAX' order by id")); !q.Eof(); q.Next()) {
    const QString campo = q.Fields(0).AsString().trimmed();
    if (!columnas.contains(campo)) continue;  // a definition without its column
    out.push_back({campo, q.Fields(1).AsString(), {}});
    nombres << out.back().nombre;
  }
  const QStringList alias = Aliases(nombres, ocupados);
  // Aliases returns one alias per name, in order, so index i matches out[i].
  for (size_t i = 0; i < out.size(); ++i) out[i].alias = alias[int(i)];
  return out;
}

namespace {
// Patient columns shared by the Visitas, Facturacion and Pacientes tabs, each read through the
// patients alias p.
const char* const kPaciente[] = {"NOMBRE", "APP1",   "APP2",      "FNACI",     "SEXO",      "GS1",    "GS2",
                                 "DNI",    "PROFESION", "DIRECCION", "DIRECCION2", "POBLACION", "CP",     "PROVINCIA",
                                 "TELEFONO", "MOVIL", "EMAIL",    "APELLIDOS", "APPNOM"};

// The select list's aliases as the query names its columns, for the custom fields to avoid.
QStringList Nombres(const QStringList& items) {
  QStringList out;
  for (const QString& it : items) {
    const int as = it.lastIndexOf(QStringLiteral(" as "));
    // "s.nombre as seguro" gives "seguro" and "v.historia" gives "historia". An item with neither
    // " as " nor a dot is kept whole, since indexOf then returns -1.
    QString n = as >= 0 ? it.mid(as + 4) : it.mid(it.indexOf(u'.') + 1);
    out << n.trimmed();
  }
  return out;
}

// The custom fields; none when their definitions cannot be read.
std::vector<CampoPersonal> Personales(db::Transaction& tr, const QStringList& ocupados) {
  try {
    return CamposPersonales(tr, ocupados);
  } catch (const db::Error&) {
    return {};
  }
}

QString ConCampos(db::Transaction& tr, QStringList items, const QString& from, const QString& resto, bool* con) {
  const auto campos = Personales(tr, Nombres(items));
  *con = !campos.empty();
  // The column name is quoted so it matches the name as stored in CPDATOS; x is the CPDATOS alias
  // of the join added below.
  for (const auto& c : campos) items << QStringLiteral("x.\"%1\" as %2").arg(c.campo, c.alias);
  // The join uses v.id, so the from text must give the visits table the alias v. The join is added
  // only when there is at least one custom field.
  return QStringLiteral("select ") + items.join(u',') + from +
         (*con ? QStringLiteral(" left outer join cpdatos x on v.id=x.id1 and x.tabla='PAX'") : QString()) + resto;
}
}  // namespace

QString Sql(db::Transaction& tr, Pestana p, const QDate& desde, const QDate& hasta, std::vector<QVariant>* params) {
  // Cleared first, so the Pacientes tab, which binds nothing, leaves params empty.
  params->clear();
  QStringList pac;
  for (const char* c : kPaciente)
    pac << (QLatin1String(c) == QLatin1String("FNACI") && p == Pestana::Visitas ? QStringLiteral("p.FNACI as fecha_nacimiento")
                                                                                : QStringLiteral("p.") + QLatin1String(c));
  bool con = false;
  switch (p) {
    case Pestana::Visitas:
      // Visits are filtered on a timestamp, so the range runs from 00:00 of desde to 23:59:59 of
      // hasta; the other tabs bind the dates as they are.
      params->assign({QDateTime(desde, QTime(0, 0)), QDateTime(hasta, QTime(23, 59, 59))});
      return ConCampos(tr,
                       QStringList{"v.id as visita", "v.historia", "v.fecha", "v.poliza", "v.motivoc", "s.nombre as seguro",
                                   "m.nombre as medico"} +
                           pac,
                       QStringLiteral(" from visitas v left outer join seguros s on v.seguro=s.id left outer join medicos m "
                                      "on v.medico=m.id left outer join pacientes p on v.historia=p.historia"),
                       QStringLiteral(" where v.fecha between ? and ? order by v.id"), &con);
    case Pestana::Facturacion: {
      params->assign({desde, hasta});
      QStringList items{"f.serie", "f.factura", "f.fecha as Fecha_factura", "f.bimp1 as base_imponible",
                        "f.irpfpor as porcentaje_irpf", "f.irpfimp as importe_irpf", "f.importe as importe_factura",
                        "f.idvisita as visita", "f.impcobrado as importe_cobrado", "f.impcobradoinc as importe_incobrable",
                        "f.numcobro as num_cobro", "s.nombre as seguro", "e.nombre as empresa", "v.historia",
                        "v.fecha as fecha_visita", "v.poliza"};
      // The visit's own id joins the list only when custom fields exist, and its name, id, then
      // also enters the names the aliases avoid. Personales is read once here and again inside
      // ConCampos.
      if (!Personales(tr, {}).empty()) items << QStringLiteral("v.id");
      return ConCampos(tr, items + pac,
                       QStringLiteral(" from fracab f left outer join seguros s on f.idseguro=s.id left outer join empresas e "
                                      "on f.idempresa=e.id left outer join visitas v on f.idvisita=v.id left outer join "
                                      "pacientes p on v.historia=p.historia"),
                       QStringLiteral(" where f.fecha between ? and ? order by f.serie,f.factura"), &con);
    }
    case Pestana::Servicios:
      params->assign({desde, hasta});
      // The payment method's id and its name under names of their own.
      return QStringLiteral(
          "select ser.idvisita as visita,ser.codser as codigo_servicio,ser.cant as unidades,ser.pvp,ser.idmedico,"
          "ser.idempresa,ser.fecha as fecha_servicio,ser.facturara as facturar_a,ser.obs,ser.formap as forma_pago,"
          "med.nombre as medico,med.especialidad,e.nombre as empresa,v.historia,v.seguro,v.poliza,seg.nombre as "
          "nombre_seguro,clv.nombre as servicio,pac.appnom as paciente,fra.serie,fra.factura,fra.fecha as fecha_fra,"
          "fra.rect as rectificada,fp.nombre as nombre_forma_pago from fralin ser left outer join medicos med on "
          "ser.idmedico=med.id left outer join empresas e on ser.idempresa=e.id left outer join visitas v on "
          "ser.idvisita=v.id left outer join seguros seg on v.seguro=seg.id left outer join servicios clv on "
          "ser.codser=clv.codigo left outer join pacientes pac on v.historia=pac.historia left outer join fracab fra on "
          "ser.idfra=fra.id left outer join formaspago fp on ser.formap=fp.id where ser.fecha between ? and ? "
          "order by ser.idvisita,ser.fecha,fra.serie,fra.factura");
    case Pestana::Cobros:
      params->assign({desde, hasta});
      return QStringLiteral(
          "select c.id as numero_cobro,c.fecha as fecha_cobro,c.importe as importe_total_cobro,c.importeinc as "
          "incobrable_total_cobro,l.serie,l.factura,l.importe as importe_cobro_fra,l.importeinc as importe_incobrable_fra,"
          "f.fecha as fecha_fra,f.importe as importe_fra,s.nombre as seguro,e.nombre as empresa from cobcab c left outer "
          "join coblin l on c.id=l.idcab left outer join fracab f on l.idfra=f.id left outer join seguros s on "
          "c.idseg=s.id left outer join empresas e on c.idemp=e.id where c.fecha between ? and ? order by c.id");
    case Pestana::Pacientes: {
      QStringList items{"p.historia", "p.APPNOM", "p.APELLIDOS"};
      for (const char* c : kPaciente)
        if (QLatin1String(c) != QLatin1String("APPNOM") && QLatin1String(c) != QLatin1String("APELLIDOS"))
          items << QStringLiteral("p.") + QLatin1String(c);
      items << QStringLiteral("p.poliza") << QStringLiteral("p.lopd") << QStringLiteral("p.lopdno")
            << QStringLiteral("p.desactivado") << QStringLiteral("s.nombre as nombre_seguro");
      // PatientFilter's bare column names are qualified with p, the patients alias, because this
      // query also reads seguros.
      return QStringLiteral("select ") + items.join(u',') +
             QStringLiteral(" from pacientes p left outer join seguros s on p.seguro=s.id where ") +
             PatientFilter().replace(QStringLiteral("desactivado"), QStringLiteral("p.desactivado"))
                 .replace(QStringLiteral("lopdno"), QStringLiteral("p.lopdno")) +
             QStringLiteral(" order by p.appnom");
    }
  }
  // Reached only for a value outside the enum; NombrePorDefecto ends the same way.
  return {};
}

QString NombrePorDefecto(Pestana p) {
  switch (p) {
    case Pestana::Visitas: return QStringLiteral("Visitas");
    case Pestana::Facturacion: return QStringLiteral("Facturacion");
    case Pestana::Servicios: return QStringLiteral("Servicios");
    case Pestana::Cobros: return QStringLiteral("Cobros");
    case Pestana::Pacientes: return QStringLiteral("Pacientes");
  }
  return {};
}

void Prepara(db::Query& q, Pestana p, const QDate& desde, const QDate& hasta) {
  std::vector<QVariant> params;
  // The custom fields are read on the query's own transaction. The parameters that Sql fills are
  // bound right after, in the same order as its placeholders.
  q.SetSql(Sql(q.Tr(), p, desde, hasta, &params));
  q.BindAll(params);
}

bool Escribe(db::Transaction& tr, Pestana p, const QDate& desde, const QDate& hasta,
             const std::optional<QStringList>& campos, const QString& fichero, TTipoExportacion tipo, QString* error) {
  db::Query q(tr);
  Prepara(q, p, desde, hasta);
  q.Open();
  Exportacion e;
  e.consulta = &q;
  e.fichero = fichero;
  e.tipo = tipo;
  const auto& infos = q.FieldInfos();
  // Each kept column is recorded with its position in the result. With campos {"SERIE", "factura"}
  // on the Facturacion tab, only those two columns are written; with no campos, every column is
  // written.
  for (int i = 0; i < int(infos.size()); ++i)
    if (!campos || campos->contains(infos[size_t(i)].name, Qt::CaseInsensitive)) e.columnas.push_back({i, infos[size_t(i)].name});
  // Succeeds only when Exporta reports no failure of any kind.
  return Exporta(e, error) == FalloExportacion::Ninguno;
}

}  // namespace Exportar
