/*
 * Maintains the service catalogue (SERVICIOS), each insurer's and schedule's price, name and code
 * for a service (SERVICIOCIA), the named schedules (TARIFAS), and the insurers' co-payment.
 * Schedule 0 is the insurer's default, "PREDETERMINADO"; it has no TARIFAS row, so its co-payment
 * is read from and written to SEGUROS. Reads are plain queries on the main transaction. Writes go
 * through EscribePrincipal or db::InUnit, and a refusal found inside a write is thrown as
 * db::Error with kClientError to stop it. Money crosses the database as a numeric with 4 decimals,
 * both ways.
 */
#include "billing/tdmservicios.h"

#include "billing/escritura.h"

#include "billing/tdmempresas.h"
#include "billing/tdmlistas.h"

#include <set>

#include "core/db/query.h"
#include "core/db/unitofwork.h"
#include "core/dbhelpers.h"
#include "core/guard.h"
#include "core/tdm.h"

namespace {
Money PrecioDe(const db::Field& f) { return Money::FromUnits(f.AsScaled(4)); }
db::Scaled Numeric(Money m) { return {m.Units(), 4}; }
const QString kReservado = QStringLiteral("El baremo PREDETERMINADO está reservado. Seleccione otro.");
}  // namespace

// Code and name are stored trimmed and upper-cased, which is the form Guardar's duplicate check
// and the code lookups compare against. A new row without an ID takes one from IDSERVICIOS.
TdmServicios::TdmServicios() : Ibds(Tdm->Ibt, "SERVICIOS", "ID") {
  Ibds.BeforePost = [](db::DataSet& ds) {
    ds.FieldByName("CODIGO").SetString(ds.FieldByName("CODIGO").AsString().trimmed().toUpper());
    ds.FieldByName("NOMBRE").SetString(ds.FieldByName("NOMBRE").AsString().trimmed().toUpper());
    if (ds.State() == db::DsState::Insert && ds.FieldByName("ID").IsNull())
      ds.FieldByName("ID").SetInt(db::GenId(Tdm->Ibt, "IDSERVICIOS"));
  };
}

void TdmServicios::Cargar(const QString& buscar, const QString& orden) {
  // Only CODIGO or IVA are taken as the ordering column, and anything else falls back to NOMBRE,
  // so the caller's text is never pasted into the SQL. The search text goes in as a bound
  // parameter.
  const QString col = orden == QLatin1String("CODIGO") || orden == QLatin1String("IVA") ? orden : QStringLiteral("NOMBRE");
  QString sql = QStringLiteral("select * from servicios where 1=1");
  SqlParams p;
  if (!buscar.trimmed().isEmpty()) {
    sql += QStringLiteral(" and nombre containing ?");
    p.push_back(buscar.trimmed());
  }
  OpenDataSet(Ibds, sql + QStringLiteral(" order by ") + col, p);
}

void TdmServicios::Nuevo() {
  Ibds.Append();
  Ibds.FieldByName("IVA").SetInt(0);
}

// Checks run in the order code, duplicate, then name, and the first failure sets the message and
// the field to focus. The duplicate test runs only on insert, with the trimmed, upper-cased code
// that BeforePost will store. The IVA class is written last, after putting a browsed row in edit.
bool TdmServicios::Guardar(int claseIva, QString* error, QString* foco) {
  const auto falla = [&](const QString& texto, const char* campo) {
    if (error) *error = texto;
    if (foco) *foco = QString::fromLatin1(campo);
    return false;
  };
  const QString codigo = Ibds.FieldByName("CODIGO").AsString().trimmed().toUpper();
  if (Ibds.State() == db::DsState::Insert) {
    if (codigo.isEmpty()) return falla(QStringLiteral("Debe introducir un código de servicio."), "CODIGO");
    db::Query q(Tdm->Ibt);
    if (ExecSql(q, QStringLiteral("select nombre from servicios where codigo=?"), {codigo}))
      return falla(QStringLiteral("Este codigo ya existe en el servicio\n\n") + q.Fields(0).AsString(), "CODIGO");
  }
  if (Ibds.FieldByName("NOMBRE").AsString().trimmed().isEmpty())
    return falla(QStringLiteral("Debe introducir un nombre."), "NOMBRE");
  if (Ibds.State() == db::DsState::Browse) Ibds.Edit();
  Ibds.FieldByName("IVA").SetInt(claseIva);
  return GuardaYRelee(Ibds, [this] { Cargar(); }, error);
}

TdmServicios::UsoServicio TdmServicios::Uso(const QString& codigo) {
  UsoServicio u;
  db::Query q(Tdm->Ibt);
  // Invoiced lines are those with idfra other than 0; pending ones are those with idfra 0.
  ExecSql(q, QStringLiteral("select count(*) from fralin where codser=? and idfra<>0"), {codigo});
  u.facturas = q.Fields(0).AsInt();
  ExecSql(q, QStringLiteral("select count(*) from fralin where codser=? and idfra=0"), {codigo});
  u.pendientes = q.Fields(0).AsInt();
  return u;
}

bool TdmServicios::Eliminar(const QString& codigo, QString* error) {
  return EscribePrincipal(
      [&] {
        // Checked inside the delete: a line invoiced meanwhile keeps the service.
        if (const int n = Uso(codigo).facturas; n > 0)
          throw db::Error(QStringLiteral("Este servicio aparece en %1 facturas\n\ny por lo tanto no se puede borrar").arg(n),
                          db::kClientError);
        db::Query q(Tdm->Ibt);
        // Only invoiced lines block the delete. Pending lines of the service are deleted along
        // with its insurer prices and then the service itself.
        ExecSql(q, QStringLiteral("delete from serviciocia where codigo=?"), {codigo});
        ExecSql(q, QStringLiteral("delete from fralin where codser=? and idfra=0"), {codigo});
        ExecSql(q, QStringLiteral("delete from servicios where codigo=?"), {codigo});
        if (Ibds.Active()) Cargar();
      },
      error);
}

// cia and tarifa sit in the join condition, so every service appears, and one without a price row
// comes back with id 0 and empty fields. soloConDatos then keeps only services with a non-zero
// price, a name or an external code.
std::vector<TdmServicios::Fila> TdmServicios::Baremo(int cia, int tarifa, bool soloConDatos) {
  std::vector<Fila> out;
  db::Query q(Tdm->Ibt);
  QString sql = QStringLiteral(
      "select s.codigo,s.nombre as nomgen,sc.nombre as nomcom,sc.id,sc.codigoext,sc.precio,sc.porcentaje "
      "from servicios s left outer join serviciocia sc on s.codigo=sc.codigo and sc.cia=? and sc.tarifa=?");
  if (soloConDatos) sql += QStringLiteral(" where sc.precio<>0 or not sc.nombre is null or not sc.codigoext is null");
  for (OpenQuery(q, sql + QStringLiteral(" order by s.nombre"), {cia, tarifa}); !q.Eof(); q.Next()) {
    Fila f;
    f.cia = cia;
    f.tarifa = tarifa;
    f.codser = q.FieldByName("CODIGO").AsString();
    f.nomgen = q.FieldByName("NOMGEN").AsString();
    f.nomcom = q.FieldByName("NOMCOM").AsString();
    f.id = q.FieldByName("ID").AsInt();
    f.codigo = q.FieldByName("CODIGOEXT").AsString();
    f.pvp = PrecioDe(q.FieldByName("PRECIO"));
    f.porcentaje = q.FieldByName("PORCENTAJE").AsInt();
    out.push_back(f);
  }
  return out;
}

std::vector<TdmServicios::Fila> TdmServicios::PreciosServicio(const QString& codigo, bool todos, bool copago) {
  std::vector<Fila> out;
  db::Query q(Tdm->Ibt);
  const QString sql = QStringLiteral(
      "select x.*,sc.nombre as sernomcom,sc.codigoext,sc.precio,sc.porcentaje as serpor,sc.id as idsercia from "
      "(select s.id as segid,s.nombre as segnom,t.id as tarid,t.nombre as tarnom,t.porcentaje as tarpor,t.copago "
      "from seguros s join tarifas t on t.cia=s.id "
      "union all select s.id,s.nombre,0,'',s.porcentaje,s.copago from seguros s) x "
      "left join serviciocia sc on sc.cia=x.segid and sc.tarifa=x.tarid %1 sc.codigo=? order by x.segnom,x.tarnom");
  for (OpenQuery(q, sql.arg(todos ? QStringLiteral("and") : QStringLiteral("where")), {codigo}); !q.Eof(); q.Next()) {
    Fila f;
    f.id = q.FieldByName("IDSERCIA").AsInt();
    f.cia = q.FieldByName("SEGID").AsInt();
    f.tarifa = q.FieldByName("TARID").AsInt();
    f.codser = codigo;
    f.nomgen = q.FieldByName("SEGNOM").AsString();
    const QString tarifa = q.FieldByName("TARNOM").AsString();
    if (!tarifa.isEmpty()) f.nomgen += QStringLiteral(" - ") + tarifa;
    // The percentage shown is TARPOR, which on the default row is the insurer's own. The label is
    // cut to 50 characters.
    if (copago && q.FieldByName("COPAGO").AsString() == QLatin1String("S"))
      f.nomgen += QStringLiteral(" (%1%)").arg(q.FieldByName("TARPOR").AsInt());
    f.nomgen.truncate(50);
    f.nomcom = q.FieldByName("SERNOMCOM").AsString();
    f.codigo = q.FieldByName("CODIGOEXT").AsString();
    f.pvp = PrecioDe(q.FieldByName("PRECIO"));
    f.porcentaje = q.FieldByName("SERPOR").AsInt();
    out.push_back(f);
  }
  return out;
}

// A row that Vacia() reports empty deletes its stored price, if any, and leaves id 0. Otherwise a
// known id is updated in place. When that id matches no row, a new id is generated, and "update or
// insert ... matching (cia,tarifa,codigo)" updates any row already there for the same insurer,
// schedule and code instead of adding a second one. f.id becomes the id the statement returns. A
// blank name or code is stored as null.
void TdmServicios::GuardaFila(Fila& f) {
  db::InUnit(Tdm->Ibt, [&] {
    db::Query q(Tdm->Ibt);
    if (f.Vacia()) {
      if (f.id != 0) ExecSql(q, QStringLiteral("delete from serviciocia where id=?"), {f.id});
      f.id = 0;
      return;
    }
    const QVariant nomcom = f.nomcom.trimmed().isEmpty() ? QVariant() : QVariant(f.nomcom);
    const QVariant codigo = f.codigo.trimmed().isEmpty() ? QVariant() : QVariant(f.codigo);
    if (f.id != 0) {
      ExecSql(q, QStringLiteral("update serviciocia set precio=?,nombre=?,codigoext=?,porcentaje=? where id=?"),
              {QVariant::fromValue(Numeric(f.pvp)), nomcom, codigo, f.porcentaje, f.id});
      if (q.RowsAffected() == 1) return;
    }
    const int id = int(db::GenId(Tdm->Ibt, "IDSERVICIOCIA"));
    ExecSql(q,
            QStringLiteral("update or insert into serviciocia (id,cia,tarifa,codigo,precio,nombre,codigoext,porcentaje) "
                           "values (?,?,?,?,?,?,?,?) matching (cia,tarifa,codigo) returning id"),
            {id, f.cia, f.tarifa, f.codser, QVariant::fromValue(Numeric(f.pvp)), nomcom, codigo, f.porcentaje});
    f.id = q.Fields(0).AsInt();
  });
}

bool TdmServicios::CreaTarifa(int cia, const QString& nombre, bool copago, int porcentaje, int* id, QString* error) {
  // The name is trimmed and upper-cased. An empty name and the reserved name are refused before
  // anything is written, and *id is set only after the insert ran.
  const QString n = nombre.trimmed().toUpper();
  if (n.isEmpty()) {
    if (error) *error = QStringLiteral("Introduzca el nombre del baremo.");
    return false;
  }
  if (n == QLatin1String("PREDETERMINADO")) {
    if (error) *error = kReservado;
    return false;
  }
  return EscribePrincipal(
      [&] {
        const int nuevo = int(db::GenId(Tdm->Ibt, "IDTARIFAS"));
        ExecMain(QStringLiteral("insert into tarifas (id,cia,nombre,copago,porcentaje) values (?,?,?,?,?)"),
                 {nuevo, cia, n, copago ? QStringLiteral("S") : QStringLiteral("N"), porcentaje});
        if (id) *id = nuevo;
      },
      error);
}

namespace {
// A named schedule's name, and its co-payment when c is given.
bool GuardaTarifa(int id, const QString& nombre, const TdmServicios::Copago* c, QString* error) {
  // Without c only the name changes; with c the co-payment flag and percentage are written too.
  const QString n = nombre.trimmed().toUpper();
  if (n.isEmpty() || n == QLatin1String("PREDETERMINADO")) {
    if (error) *error = n.isEmpty() ? QStringLiteral("Introduzca el nombre del baremo.") : kReservado;
    return false;
  }
  return EscribePrincipal(
      [&] {
        db::Query q(Tdm->Ibt);
        if (c)
          ExecSql(q, QStringLiteral("update tarifas set nombre=?,copago=?,porcentaje=? where id=?"),
                  {n, c->copago ? QStringLiteral("S") : QStringLiteral("N"), c->porcentaje, id});
        else
          ExecSql(q, QStringLiteral("update tarifas set nombre=? where id=?"), {n, id});
        db::ExecuteOnRow(q);
      },
      error);
}
}  // namespace

bool TdmServicios::EditaTarifa(int id, const QString& nombre, bool copago, int porcentaje, QString* error) {
  const Copago c{copago, porcentaje};
  return GuardaTarifa(id, nombre, &c, error);
}

bool TdmServicios::RenombraTarifa(int id, const QString& nombre, QString* error) {
  return GuardaTarifa(id, nombre, nullptr, error);
}

TdmServicios::Copago TdmServicios::CopagoDe(int cia, int tarifa) {
  Copago c;
  db::Query q(Tdm->Ibt);
  // Schedule 0 reads the insurer's own co-payment from SEGUROS, and any other schedule reads from
  // TARIFAS. With no row found, a default Copago is returned.
  if (OpenQuery(q, tarifa != 0 ? QStringLiteral("select copago,porcentaje from tarifas where id=?")
                               : QStringLiteral("select copago,porcentaje from seguros where id=?"),
                {tarifa != 0 ? tarifa : cia})) {
    c.copago = q.Fields(0).AsString() == QLatin1String("S");
    c.porcentaje = q.Fields(1).AsInt();
  }
  return c;
}

bool TdmServicios::GuardaCopagoSeguro(int cia, bool copago, int porcentaje, QString* error) {
  return EscribePrincipal(
      [&] {
        db::Query q(Tdm->Ibt);
        ExecSql(q, QStringLiteral("update seguros set copago=?,porcentaje=? where id=?"),
                {copago ? QStringLiteral("S") : QStringLiteral("N"), porcentaje, cia});
        db::ExecuteOnRow(q);
      },
      error);
}

std::vector<std::pair<int, QString>> TdmServicios::Baremos(int cia, bool modoCopago) {
  // The suffix appears only in co-payment mode for a flag 'S', e.g. " (copago 20%)".
  const auto pie = [modoCopago](const QString& copago, int por) {
    return modoCopago && copago == QLatin1String("S") ? QStringLiteral(" (copago %1%)").arg(por) : QString();
  };
  std::vector<std::pair<int, QString>> out;
  db::Query q(Tdm->Ibt);
  OpenQuery(q, QStringLiteral("select copago,porcentaje from seguros where id=?"), {cia});
  // The first entry is always PREDETERMINADO with id 0, even when the insurer row is missing, in
  // which case it has no suffix. Named schedules follow in name order.
  out.emplace_back(0, QStringLiteral("PREDETERMINADO") + (q.Eof() ? QString() : pie(q.Fields(0).AsString(), q.Fields(1).AsInt())));
  for (OpenQuery(q, QStringLiteral("select id,nombre,copago,porcentaje from tarifas where cia=? order by nombre"), {cia}); !q.Eof();
       q.Next())
    out.emplace_back(q.Fields(0).AsInt(), q.Fields(1).AsString() + pie(q.Fields(2).AsString(), q.Fields(3).AsInt()));
  return out;
}

QString TdmServicios::CompruebaBorrarTarifa(int id) {
  // Uses by visits, patients and pending lines block the delete; invoiced lines do not.
  if (id == 0) return QStringLiteral("El baremo PREDETERMINADO no se puede eliminar.");
  return TextoUsos({{"select count(*) from visitas where tarifa=?", "visitas"},
                    {"select count(*) from pacientes where tarifa=?", "pacientes"},
                    {"select count(*) from fralin where tarifa=? and idfra=0", "servicios sin facturar"}},
                   id, QStringLiteral("baremo"));
}

bool TdmServicios::BorraTarifa(int cia, int id, QString* error) {
  return EscribePrincipal(
      [&] {
        // The check is repeated inside the write so a use added meanwhile still stops it. Prices
        // are deleted before the schedule row, limited to the given insurer.
        if (const QString r = CompruebaBorrarTarifa(id); !r.isEmpty()) throw db::Error(r, db::kClientError);
        ExecMain(QStringLiteral("delete from serviciocia where cia=? and tarifa=?"), {cia, id});
        ExecMain(QStringLiteral("delete from tarifas where id=?"), {id});
      },
      error);
}

// Only origin services with a stored price row (id not 0) are copied, and a destination equal to
// the origin is skipped. Each copied service starts from the destination's current row, or an
// empty one. A chosen field is taken from the origin when reemplazar is set or the destination's
// is empty, with price 0 counting as empty. The percentage is copied only with reemplazar.
bool TdmServicios::Copiar(const Destino& origen, const std::vector<Destino>& destinos, const Copia& c, QString* error) {
  return EscribePrincipal(
      [&] {
        std::vector<Fila> filas;
        for (const Fila& f : Baremo(origen.cia, origen.tarifa, false))
          if (f.id != 0) filas.push_back(f);
        std::set<QString> codigos;
        for (const Fila& f : filas) codigos.insert(f.codser);
        for (const Destino& d : destinos) {
          if (d.cia == origen.cia && d.tarifa == origen.tarifa) continue;
          std::vector<Fila> actuales = Baremo(d.cia, d.tarifa, false);
          for (const Fila& o : filas) {
            auto it = std::find_if(actuales.begin(), actuales.end(), [&](const Fila& a) { return a.codser == o.codser; });
            Fila f = it != actuales.end() ? *it : Fila{};
            f.cia = d.cia;
            f.tarifa = d.tarifa;
            f.codser = o.codser;
            if (c.precio && (c.reemplazar || f.pvp == Money())) f.pvp = o.pvp;
            if (c.nombre && (c.reemplazar || f.nomcom.trimmed().isEmpty())) f.nomcom = o.nomcom;
            if (c.codigo && (c.reemplazar || f.codigo.trimmed().isEmpty())) f.codigo = o.codigo;
            if (c.porcentaje && c.reemplazar) f.porcentaje = o.porcentaje;
            if (f.Vacia()) {  // the origin's services are listed in the destination, even at 0
              // An empty result with no stored row is inserted at price and percentage 0. One
              // already stored is left as it is, not deleted as GuardaFila would.
              if (f.id == 0)
                ExecMain(QStringLiteral("insert into serviciocia (id,cia,tarifa,codigo,precio,porcentaje) values (?,?,?,?,0,0)"),
                         {int(db::GenId(Tdm->Ibt, "IDSERVICIOCIA")), d.cia, d.tarifa, f.codser});
              continue;
            }
            GuardaFila(f);
          }
          // Leftovers are destination price rows whose code is not among the origin's stored
          // services; they go only when eliminarSobrantes is set.
          if (c.eliminarSobrantes)
            for (const Fila& a : actuales)
              if (a.id != 0 && !codigos.count(a.codser)) ExecMain(QStringLiteral("delete from serviciocia where id=?"), {a.id});
        }
      },
      error);
}

bool TdmServicios::Aumentar(const std::vector<Destino>& baremos, Money pct, QString* error) {
  // pct is added to 100 as Money, so pct 5 gives a factor of 105, which is passed with each price
  // to Porcentaje2.
  const Money factor = Money::FromUnits(100 * Money::kUnits) + pct;
  return EscribePrincipal(
      [&] {
        std::set<std::pair<int, int>> hechos;  // each schedule once
        db::Query q(Tdm->Ibt), u(Tdm->Ibt);
        for (const Destino& d : baremos) {
          // A schedule listed twice is raised only once, not compounded. The second query u
          // updates while q still walks the rows.
          if (!hechos.insert({d.cia, d.tarifa}).second) continue;
          for (OpenQuery(q, QStringLiteral("select id,precio from serviciocia where cia=? and tarifa=?"), {d.cia, d.tarifa});
               !q.Eof(); q.Next())
            ExecSql(u, QStringLiteral("update serviciocia set precio=? where id=?"),
                    {QVariant::fromValue(Numeric(Porcentaje2(PrecioDe(q.Fields(1)), factor))), q.Fields(0).AsInt()});
        }
      },
      error);
}

std::optional<Money> TdmServicios::Precio(int cia, int tarifa, const QString& codigo) {
  // The price lookup is left to Listas::Precio on the main transaction.
  return Listas::Precio(Tdm->Ibt, cia, tarifa, codigo);
}
