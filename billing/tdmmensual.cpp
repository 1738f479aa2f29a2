/*
 * Issues insurer invoices that gather pending service lines, meaning fralin rows with idfra=0 and
 * facturara='S'. EmitirMensual writes one monthly invoice (idvisita -1) for lines the user picked.
 * InventarioPeriodo lists the visits of a range, and EmitirPeriodo issues one invoice per visit in
 * batches of kFacturasPorTransaccion. Reads run on IbtFactRo, and writes run on IbtFactRw inside a
 * hard UnitOfWork passed to Escribe. A header is inserted without series and number, its lines are
 * claimed one by one with SqlReclama, the totals are written, and the number from the company's
 * series generator comes last. Mensuales lists the monthly invoices with their collection state.
 */
#include "billing/tdmmensual.h"

#include <algorithm>
#include <map>

#include "billing/escritura.h"
#include "core/db/query.h"
#include "core/db/unitofwork.h"
#include "core/dbhelpers.h"
#include "core/guard.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/tkllog.h"

namespace {

// Inicio and Fin bound a timestamp range, so a between covers the whole last day up to
// 23:59:59.999.
QDateTime Inicio(const QDate& d) { return QDateTime(d, QTime(0, 0)); }
QDateTime Fin(const QDate& d) { return QDateTime(d, QTime(23, 59, 59, 999)); }

struct Empresa {
  QString nombre, serie;
  bool irpf = false;
  Money irpfPor;
};

// Returns false when no company has the id. The series is trimmed, so a blank series counts as
// empty. A null irpfsw reads as 'N' and a null percentage as 0.
bool LeeEmpresa(db::Transaction& tr, int id, Empresa* e) {
  db::Query q(tr);
  if (!ExecSql(q, QStringLiteral("select nombre,serie,coalesce(irpfsw,'N'),coalesce(irpfpor,0) from empresas where id=?"), {id}))
    return false;
  e->nombre = q.Fields(0).AsString();
  e->serie = q.Fields(1).AsString().trimmed();
  e->irpf = q.Fields(2).AsString() == QLatin1String("S");
  e->irpfPor = Money::FromUnits(q.Fields(3).AsScaled(4));
  return true;
}

// One statement a line: the VAT class of its service and the class's rate are set as it is taken.
QString SqlReclama() {
  // The class subquery goes into the text twice through %1, and a service with no class or no row
  // gives class 0. decode picks one of the four bound rates by class 0..3. Because of idfra=0, a
  // line already invoiced updates nothing, and ReclamaLineas then finds the returned fields null.
  const QString clase = QStringLiteral("coalesce((select iva from servicios where codigo=fralin.codser),0)");
  return QStringLiteral("update fralin set idfra=?,ivacod=%1,ivapor=decode(%1,0,?,1,?,2,?,3,?) where id=? and "
                        "idfra=0 and facturara='S' and idempresa=? returning cant,pvp,ivacod")
      .arg(clase);
}

// Claims the lines (pending, the insurer's, of the company) for the header idFra with the statement
// claim (SqlReclama), each on its own: one another transaction took or holds is left out. The
// header's totals are written from the rows taken, with the statement importes. The number of lines
// left out goes to *omitidas.
int ReclamaLineas(db::Query& claim, db::Query& importes, int idFra, int idEmpresa, const std::vector<int>& ids,
                  const TiposIva& tipos, const Empresa& emp, int* omitidas) {
  // Bases are indexed by VAT class 0..3. Comprueba validates the class before it is used as an
  // index.
  std::array<double, 4> base{0, 0, 0, 0};
  int tomadas = 0;
  *omitidas = 0;
  for (int id : ids) {
    // Bound in the order of the ? in SqlReclama: header, the four rates, line id, company.
    claim.BindAll({idFra, tipos.por[0], tipos.por[1], tipos.por[2], tipos.por[3], id, idEmpresa});
    try {
      claim.Execute();
    } catch (const db::Error& err) {
      // Only lock conflicts are counted as left out. Any other error propagates, and the caller's
      // unit takes back the whole invoice.
      if (!db::IsConflict(err)) throw;
      ++*omitidas;  // another workstation holds it
      continue;
    }
    if (claim.Fields(0).IsNull()) {
      ++*omitidas;  // invoiced meanwhile
      continue;
    }
    const int c = claim.Fields(2).AsInt();
    if (QString error; !tipos.Comprueba(c, &error)) throw db::Error(error, db::kClientError);  // the unit takes it all back
    // Adds the line's price and quantity into its class's base through SumaBase.
    base[size_t(c)] = SumaBase(base[size_t(c)], Money::FromUnits(claim.Fields(1).AsScaled(4)), claim.Fields(0).AsInt());
    ++tomadas;
  }
  // Totals are written only when a line was taken. With none, the caller discards the header.
  if (tomadas > 0)
    Tdmf::GuardaImportes(importes, idFra, Tdmf::CalculaImportes(base, tipos, emp.irpf, emp.irpfPor), tipos, emp.irpf, emp.irpfPor);
  return tomadas;
}

// A header is written without series and number and given both once its lines are taken (kNumera):
// the unique index of series and number takes any number of rows whose key is all null, but not two
// of one series without a number, so headers other workstations have not numbered yet never clash.
const QString kCabeceraPeriodo = QStringLiteral(
    "insert into fracab (id,idempresa,idseguro,idvisita,serie,factura,fecha,rect,serier,facturar,"
    "importe,bimp1,irpfimp,irpfpor,iva1,iva2,iva3) values (?,?,?,?,null,null,?,'N','',0,0,0,0,0,?,?,?)");
const QString kNumera = QStringLiteral("update fracab set serie=?,factura=? where id=?");

}  // namespace

// Each optional filter appends its condition and its parameter together, so the parameters keep
// the order of the ?. The speciality filter tests the left-joined doctor, so it drops lines
// without one.
std::vector<TdmMensual::Servicio> TdmMensual::Servicios(const Filtro& f) {
  QString sql = QStringLiteral(
      "select l.id,l.idvisita,v.fecha,v.poliza,p.appnom,l.fecha,l.codser,s.nombre,m.nombre,fp.nombre,l.obs,l.cant,l.pvp "
      "from fralin l join visitas v on v.id=l.idvisita left join pacientes p on p.historia=v.historia "
      "left join servicios s on s.codigo=l.codser left join medicos m on m.id=l.idmedico "
      "left join formaspago fp on fp.id=l.formap where l.fecha between ? and ? and v.seguro=? and l.idfra=0 and "
      "l.facturara='S' and l.idempresa=?");
  SqlParams p{f.desde, f.hasta, f.idSeguro, f.idEmpresa};
  if (f.idMedico > 0) {
    sql += QStringLiteral(" and l.idmedico=?");
    p.push_back(f.idMedico);
  }
  if (f.formap > 0) {
    sql += QStringLiteral(" and l.formap=?");
    p.push_back(f.formap);
  }
  if (!f.especialidad.isEmpty()) {
    sql += QStringLiteral(" and m.especialidad=?");
    p.push_back(f.especialidad);
  }
  std::vector<Servicio> out;
  db::Query q(f_.IbtFactRo);
  for (OpenQuery(q, sql + QStringLiteral(" order by l.idvisita,l.fecha,l.id"), p); !q.Eof(); q.Next()) {
    Servicio s;
    s.id = q.Fields(0).AsInt();
    s.idVisita = q.Fields(1).AsInt();
    s.fechaVisita = q.Fields(2).AsDate();
    s.poliza = q.Fields(3).AsString();
    s.paciente = q.Fields(4).AsString();
    s.fecha = q.Fields(5).AsDate();
    s.codser = q.Fields(6).AsString();
    s.servicio = q.Fields(7).AsString();
    s.medico = q.Fields(8).AsString();
    s.formap = q.Fields(9).AsString();
    s.obs = q.Fields(10).AsString();
    s.cant = q.Fields(11).AsInt();
    s.pvp = Money::FromUnits(q.Fields(12).AsScaled(4));
    out.push_back(s);
  }
  return out;
}

QString TdmMensual::TextoCopago() {
  return QStringLiteral("La facturación mensual a los seguros no está disponible en modo copago.");
}

QString TdmMensual::TextoOmitidas(int n) {
  return QStringLiteral("%1 de los servicios seleccionados se han facturado o están en uso en otro puesto y no se han incluido en la factura.")
      .arg(n);
}

QString TdmMensual::CompruebaMensual(const Emision& e) {
  // Checked in order: empty selection, co-payment mode, missing company, company without a series,
  // next number already used.
  if (e.lineas.empty()) return QStringLiteral("No ha seleccionado ningún servicio");
  // Each payer's share of a line is not worked out here: rather than bill the insurer the whole
  // price or write an empty invoice, co-payment practices issue none.
  if (klConfig && klConfig->Consulta.swCopago) return TextoCopago();
  Empresa emp;
  if (!LeeEmpresa(f_.IbtFactRo, e.idEmpresa, &emp)) return QStringLiteral("No se encuentra la empresa seleccionada.");
  if (emp.serie.isEmpty())
    return QStringLiteral("La empresa %1 no tiene definida su serie de facturación.\r\n\r\n"
                          "Para asignar la serie de facturación vaya al menú Facturación, Empresas, Editar, pestaña Facturación")
        .arg(emp.nombre);
  // n is the series counter now. An invoice already stored with n + 1 means the counter is behind
  // the stored numbers.
  const qint64 n = Tdmf::ValorGenerador(f_.IbtFactRo, e.idEmpresa, emp.serie);
  db::Query q(f_.IbtFactRo);
  if (ExecSql(q, QStringLiteral("select 1 from fracab where serie=? and factura=?"), {emp.serie, n + 1}))
    return Tdmf::TextoContadores(emp.nombre);
  return {};
}

bool TdmMensual::EmitirMensual(const Emision& e, Emitida* hecha, QString* error) {
  if (const QString r = CompruebaMensual(e); !r.isEmpty()) {
    if (error) *error = r;
    return false;
  }
  // The read transaction used by the checks is committed before the write unit starts.
  f_.IbtFactRo.Commit();
  Emitida h;
  const bool ok = Escribe(error, [&] {
    db::UnitOfWork unit(f_.IbtFactRw, db::UnitEnd::Hard);
    Empresa emp;
    // The company is read again on the write transaction, after CompruebaMensual found it on the
    // read one.
    LeeEmpresa(f_.IbtFactRw, e.idEmpresa, &emp);
    // Rates are taken at the invoice's date. The header stores the rates of classes 1 to 3.
    const TiposIva tipos = Tdmf::IvaEnFecha(f_.IbtFactRw, e.fecha);
    h.id = int(db::GenId(f_.IbtFactRw, "IDFRACAB"));
    db::Query q(f_.IbtFactRw);
    // The header first, so that the lines can point at it; its series and number once a line is
    // taken (kNumera).
    ExecSql(q,
            QStringLiteral("insert into fracab (id,idempresa,idseguro,idvisita,serie,factura,fecha,rect,serier,facturar,obs,"
                           "importe,bimp1,irpfimp,irpfpor,iva1,iva2,iva3) values (?,?,?,-1,null,null,?,'N','',0,?,0,0,0,0,?,?,?)"),
            {h.id, e.idEmpresa, e.idSeguro, e.fecha, e.obs.isEmpty() ? QVariant() : QVariant(e.obs), tipos.por[1],
             tipos.por[2], tipos.por[3]});
    db::Query claim(f_.IbtFactRw, SqlReclama()), importes(f_.IbtFactRw);
    // Zero lines taken throws a client error, so the unit does not commit and the header is not
    // kept.
    if (ReclamaLineas(claim, importes, h.id, e.idEmpresa, e.lineas, tipos, emp, &h.omitidas) == 0)
      throw db::Error(QStringLiteral("Los servicios seleccionados se han facturado desde otro puesto mientras tanto.\n\n"
                                     "No se ha emitido la factura."),
                      db::kClientError);
    h.serie = emp.serie;
    // The number is taken only after the lines are claimed, so the checks and claims above run
    // before the counter is touched.
    h.factura = db::GenId(f_.IbtFactRw, Tdmf::NombreGenerador(e.idEmpresa, emp.serie));
    ExecSql(q, kNumera, {h.serie, h.factura, h.id});
    unit.Commit();
  });
  if (!ok) return false;
  if (hecha) *hecha = h;
  if (klLog) {
    // The log entry records the user (0 without a configuration) and the invoice as series-number.
    klLog->Usuario(klConfig ? klConfig->Usuario.Id : 0);
    klLog->Accion(12);
    klLog->Comentario(QStringLiteral("FRAMENS=%1-%2").arg(h.serie).arg(h.factura));
    klLog->Post();
  }
  return true;
}

// 'R' when the invoice corrects or is corrected (facturaR set), which wins over 'S' for a linked
// collection; otherwise 'N'.
QChar TdmMensual::Mensual::Cobrada() const {
  return facturaR != 0 ? QLatin1Char('R') : numCobro != 0 ? QLatin1Char('S') : QLatin1Char('N');
}

// A corrected or corrective invoice owes nothing. Otherwise: amount minus collected minus written
// off, e.g. 100 − 60 − 10 = 30.
Money TdmMensual::Mensual::Pendiente() const { return facturaR != 0 ? Money() : importe - cobrado - incobrable; }

// Only monthly invoices (idvisita -1). A company or insurer of 0 means all. Cobradas and
// Pendientes both exclude corrected and corrective invoices, and any other Cobro lists everything,
// newest id first.
std::vector<TdmMensual::Mensual> TdmMensual::Mensuales(int idEmpresa, int idSeguro, Cobro cobro) {
  QString sql = QStringLiteral(
      "select f.id,f.fecha,f.serie,f.factura,f.rect,f.serier,coalesce(f.facturar,0),e.nombre,s.nombre,f.importe,"
      "coalesce(f.impcobrado,0),coalesce(f.impcobradoinc,0),coalesce(f.numcobro,0),c.fecha from fracab f "
      "left join cobcab c on c.id=f.numcobro left join empresas e on e.id=f.idempresa left join seguros s on s.id=f.idseguro "
      "where f.idvisita=-1");
  SqlParams p;
  if (idEmpresa > 0) {
    sql += QStringLiteral(" and f.idempresa=?");
    p.push_back(idEmpresa);
  }
  if (idSeguro > 0) {
    sql += QStringLiteral(" and f.idseguro=?");
    p.push_back(idSeguro);
  }
  if (cobro == Cobro::Cobradas) sql += QStringLiteral(" and coalesce(f.numcobro,0)<>0 and coalesce(f.facturar,0)=0");
  if (cobro == Cobro::Pendientes) sql += QStringLiteral(" and coalesce(f.numcobro,0)=0 and coalesce(f.facturar,0)=0");
  std::vector<Mensual> out;
  db::Query q(f_.IbtFactRo);
  for (OpenQuery(q, sql + QStringLiteral(" order by f.id desc"), p); !q.Eof(); q.Next()) {
    Mensual m;
    m.id = q.Fields(0).AsInt();
    m.fecha = q.Fields(1).AsDate();
    m.serie = q.Fields(2).AsString();
    m.factura = q.Fields(3).AsInt64();
    m.rect = q.Fields(4).AsString();
    m.serieR = q.Fields(5).AsString();
    m.facturaR = q.Fields(6).AsInt64();
    m.empresa = q.Fields(7).AsString();
    m.seguro = q.Fields(8).AsString();
    m.importe = Money::FromUnits(q.Fields(9).AsScaled(4));
    m.cobrado = Money::FromUnits(q.Fields(10).AsScaled(4));
    m.incobrable = Money::FromUnits(q.Fields(11).AsScaled(4));
    m.numCobro = q.Fields(12).AsInt();
    if (!q.Fields(13).IsNull()) m.fecCobro = q.Fields(13).AsDate();
    out.push_back(m);
  }
  return out;
}

std::vector<TdmMensual::Inventario> TdmMensual::InventarioPeriodo(const FiltroPeriodo& f) {
  QString sql = QStringLiteral(
      "select v.id,v.fecha,v.seguro,s.nombre from visitas v left join seguros s on s.id=v.seguro where v.fecha between ? and ?");
  // Inicio and Fin make visits at any time on the last day count.
  SqlParams p{Inicio(f.desde), Fin(f.hasta)};
  if (f.idMedico > 0) {
    sql += QStringLiteral(" and v.medico=?");
    p.push_back(f.idMedico);
  }
  if (f.idSeguro > 0) {
    sql += QStringLiteral(" and v.seguro=?");
    p.push_back(f.idSeguro);
  } else {
    // Without an insurer, every insurer except id 1.
    sql += QStringLiteral(" and v.seguro<>1");
  }
  // "idfra+0": the visit's index alone; the pending lines' index would add every pending line.
  QString grupo = QStringLiteral(
      "select first 1 f.idempresa,e.nombre,count(*) from fralin f join empresas e on e.id=f.idempresa where f.idvisita=? and "
      "f.idfra+0=0 and f.facturara='S'");
  if (f.idEmpresa > 0) grupo += QStringLiteral(" and f.idempresa=%1").arg(f.idEmpresa);
  if (f.formap > 0) grupo += QStringLiteral(" and f.formap=%1").arg(f.formap);
  grupo += QStringLiteral(" group by f.idempresa,e.nombre order by f.idempresa");
  // The visits of the range, sorted here: an ORDER BY id would walk the key of every visit there is.
  std::vector<Inventario> visitas;
  db::Query q(f_.IbtFactRo), g(f_.IbtFactRo);
  for (OpenQuery(q, sql, p); !q.Eof(); q.Next()) {
    Inventario v;
    v.idVisita = q.Fields(0).AsInt();
    // fechaFija replaces every visit's date, and the row's date is later used as the invoice date
    // and for the VAT lookup.
    v.fecha = f.fechaFija ? *f.fechaFija : q.Fields(1).AsDate();
    v.idSeguro = q.Fields(2).AsInt();
    v.seguro = q.Fields(3).AsString();
    visitas.push_back(v);
  }
  // The visit cursor is closed before grupo runs once per visit on the same transaction.
  q.Close();
  std::sort(visitas.begin(), visitas.end(), [](const Inventario& a, const Inventario& b) { return a.idVisita < b.idVisita; });
  std::vector<Inventario> out;
  for (Inventario& v : visitas) {
    // Visits with no matching pending line are left out of the result.
    if (!ExecSql(g, grupo, {v.idVisita}) || g.Fields(2).AsInt() == 0) continue;
    v.idEmpresa = g.Fields(0).AsInt();
    v.empresa = g.Fields(1).AsString();
    v.servicios = g.Fields(2).AsInt();
    out.push_back(v);
  }
  return out;
}

// The statements of a period run, prepared by their first use and reused for every invoice.
struct TdmMensual::Sentencias {
  // Executing id advances IDFRACAB by one each time. The FACTURA savepoint statements wrap each
  // visit, so a failed visit is undone without losing the rest of the batch.
  Sentencias(db::Transaction& tr, int formap)
      : formap(formap),
        iva(tr),
        lineas(tr),
        id(tr, QStringLiteral("select gen_id(IDFRACAB,1) from rdb$database")),
        cabecera(tr),
        claim(tr, SqlReclama()),
        importes(tr),
        numero(tr),
        guarda(tr, QStringLiteral("savepoint FACTURA")),
        deshace(tr, QStringLiteral("rollback to savepoint FACTURA")),
        libera(tr, QStringLiteral("release savepoint FACTURA")) {}
  int formap;
  db::Query iva, lineas, id, cabecera, claim, importes, numero, guarda, deshace, libera;
};

struct TdmMensual::Resultado {
  QString linea, aviso;
  bool ok = false;
  // Non-zero once the header and at least one line are written.
  int idFra = 0;  // written, waiting for its number
};

// Issues n visits in one unit. First, for each company with k visits, a stored invoice in
// counter+1..counter+k marks it usado. Example: counter 40 with 3 visits checks 41..43. With
// several rows this throws an empty client error to fail the batch, so the caller retries one row
// at a time. With a single row, that row is reported instead.
bool TdmMensual::EmiteLote(const Inventario* filas, size_t n, Sentencias& s, std::vector<Resultado>* out,
                           QString* perdidos) {
  struct DatosEmpresa {
    bool existe = false, usado = false;  // usado: a number its invoices would take is already used
    Empresa e;
  };
  std::map<int, DatosEmpresa> empresas;
  std::vector<Resultado> r(n);
  const auto visita = [&](size_t i) { return QStringLiteral("Visita %1").arg(filas[i].idVisita); };
  const auto pre = [&](size_t i) { return visita(i) + QStringLiteral(" Empresa ") + empresas[filas[i].idEmpresa].e.nombre; };
  struct Tomados {
    int idEmpresa;
    QString serie;
    qint64 ultimo, k;
  };
  std::vector<Tomados> tomados;
  QString fallo;
  const bool hecho = Escribe(&fallo, [&] {
    // The companies and the numbers their invoices would take, checked before anything is written.
    std::map<int, int> porEmpresa;
    for (size_t i = 0; i < n; ++i) ++porEmpresa[filas[i].idEmpresa];
    for (const auto& [id, k] : porEmpresa) {
      DatosEmpresa& d = empresas[id];
      d.existe = LeeEmpresa(f_.IbtFactRo, id, &d.e);
      if (!d.existe || d.e.serie.isEmpty()) continue;
      const qint64 valor = Tdmf::ValorGenerador(f_.IbtFactRo, id, d.e.serie);
      db::Query q(f_.IbtFactRo);
      d.usado = ExecSql(q, QStringLiteral("select first 1 1 from fracab where serie=? and factura between ? and ?"),
                        {d.e.serie, valor + 1, valor + k});
      if (d.usado && n > 1) throw db::Error(QString(), db::kClientError);  // row by row: the rows before it are issued
    }
    // The read transaction used for the checks is committed before the write unit starts.
    f_.IbtFactRo.Commit();

    db::UnitOfWork unit(f_.IbtFactRw, db::UnitEnd::Hard);
    // "idfra+0": the visit's index alone; the pending lines' index would add every pending line.
    QString sqlLineas = QStringLiteral("select id from fralin where idvisita=? and idfra+0=0 and idempresa=? and facturara='S'");
    if (s.formap > 0) sqlLineas += QStringLiteral(" and formap=?");
    for (size_t i = 0; i < n; ++i) {
      const Inventario& v = filas[i];
      const DatosEmpresa& d = empresas[v.idEmpresa];
      if (!d.existe) {
        r[i].linea = visita(i) + QStringLiteral(" Error : No se encuentra la empresa %1").arg(v.idEmpresa);
        continue;
      }
      if (d.e.serie.isEmpty()) {
        r[i].linea = visita(i) + QStringLiteral(" Error : La empresa %1 no tiene definida su serie de facturación.").arg(d.e.nombre);
        continue;
      }
      if (d.usado) {
        r[i].linea = visita(i) + QStringLiteral("Error El número de factura que esta intentando emitir ya existe.");
        continue;
      }
      // Default text for when no line is taken. It is replaced below when the invoice is numbered
      // or a row fails.
      r[i].linea = pre(i) + QStringLiteral(" Sin servicios pendientes: facturados desde otro puesto.");
      s.guarda.Execute();
      try {
        const TiposIva tipos = Tdmf::IvaEnFecha(s.iva, v.fecha);
        // The visit's lines as they are now.
        std::vector<int> ids;
        SqlParams p{v.idVisita, v.idEmpresa};
        if (s.formap > 0) p.push_back(s.formap);
        for (OpenQuery(s.lineas, sqlLineas, p); !s.lineas.Eof(); s.lineas.Next()) ids.push_back(s.lineas.Fields(0).AsInt());
        s.lineas.Close();
        // The ids are sorted here, so the claims run in ascending line order.
        std::sort(ids.begin(), ids.end());  // not by the server: an ORDER BY id walks the key of every line there is
        int tomadas = 0, idFra = 0;
        if (!ids.empty()) {
          // Runs the prepared gen_id query, which yields a fresh header id.
          ExecSql(s.id, s.id.Sql());
          idFra = s.id.Fields(0).AsInt();
          s.id.Close();
          ExecSql(s.cabecera, kCabeceraPeriodo,
                  {idFra, v.idEmpresa, v.idSeguro, v.idVisita, v.fecha, tipos.por[1], tipos.por[2], tipos.por[3]});
          int omitidas = 0;
          tomadas = ReclamaLineas(s.claim, s.importes, idFra, v.idEmpresa, ids, tipos, d.e, &omitidas);
        }
        // With no line taken, rolling back to the savepoint drops the header just written.
        if (tomadas > 0)
          r[i].idFra = idFra;
        else
          s.deshace.Execute();  // the header without lines
      } catch (const std::exception&) {
        s.deshace.Execute();
        r[i].linea = pre(i) + QStringLiteral(" Ha ocurrido un error al emitir la factura.");
      }
      // Reached after the try in every path, so each savepoint set above is released.
      s.libera.Execute();
    }

    // The numbers, in inventory order for each company's series, taken together right before the commit.
    for (const auto& [id, d] : empresas) {
      std::vector<size_t> emitidas;
      for (size_t i = 0; i < n; ++i)
        if (r[i].idFra != 0 && filas[i].idEmpresa == id) emitidas.push_back(i);
      if (emitidas.empty()) continue;
      const qint64 k = qint64(emitidas.size());
      qint64 numero = db::GenId(f_.IbtFactRw, Tdmf::NombreGenerador(id, d.e.serie), k) - k;
      tomados.push_back({id, d.e.serie, numero + k, k});
      for (size_t i : emitidas) {
        ExecSql(s.numero, kNumera, {d.e.serie, ++numero, r[i].idFra});
        r[i].linea = pre(i) + QStringLiteral(" Emitido factura %1-%2").arg(d.e.serie).arg(numero);
        r[i].ok = true;
      }
    }
    unit.Commit();
  });
  // Each block of numbers taken is passed to DevuelveNumeros. Any text it returns goes to perdidos
  // for a batch, or to the row's notice for a single visit.
  if (!hecho) {
    for (const Tomados& t : tomados) {
      const QString perdido = Tdmf::DevuelveNumeros(f_.IbtFactRo, t.idEmpresa, t.serie, t.ultimo, t.k);
      if (perdido.isEmpty()) continue;
      QString& a = n > 1 ? *perdidos : r[0].aviso;
      if (!a.isEmpty()) a += '\n';
      a += perdido;
    }
    // A failed batch appends no results, and the caller reruns its visits one by one. A single
    // failed visit is reported, with the company name when the company exists.
    if (n > 1) return false;
    r[0].ok = false;
    r[0].linea = (empresas[filas[0].idEmpresa].existe ? pre(0) : visita(0)) + QStringLiteral(" Ha ocurrido un error al emitir la factura.");
    if (!r[0].aviso.isEmpty()) r[0].linea += '\n' + r[0].aviso;
  }
  out->insert(out->end(), r.begin(), r.end());
  return hecho;
}

void TdmMensual::EmitirPeriodo(const std::vector<Inventario>& inv, int formap, const Hecha& hecha) {
  Sentencias s(f_.IbtFactRw, formap);
  // A failed batch of more than one visit is retried visit by visit, each in its own unit. Either
  // way r ends with one result per visit, in order.
  for (size_t i = 0; i < inv.size(); i += kFacturasPorTransaccion) {
    const size_t n = std::min(kFacturasPorTransaccion, inv.size() - i);
    std::vector<Resultado> r;
    QString perdidos;
    if (!EmiteLote(&inv[i], n, s, &r, &perdidos) && n > 1)
      for (size_t j = 0; j < n; ++j) EmiteLote(&inv[i + j], 1, s, &r, &perdidos);
    // Texts about numbers not given back go in front of the batch's first row.
    if (!perdidos.isEmpty()) r[0].linea = perdidos + '\n' + r[0].linea;
    if (hecha)
      for (size_t j = 0; j < n; ++j) hecha(i + j, r[j].linea, r[j].ok);
  }
}

// Issues one visit through the period path. The callback runs once, and its text and outcome are
// returned.
QString TdmMensual::EmitirVisita(const Inventario& v, int formap, bool* ok) {
  QString linea;
  EmitirPeriodo({v}, formap, [&](size_t, const QString& l, bool hecha) {
    linea = l;
    if (ok) *ok = hecha;
  });
  return linea;
}
