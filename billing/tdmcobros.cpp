/*
 * Reads, checks and saves collections of insurer invoices, and lists invoices and collections for
 * screens and reports, all through the one snapshot transaction IbtCobros. Each read first calls
 * Fresca so it sees what is committed now, except while a unit of work is open. Lines come from
 * LineaDeFactura or BuscaFactura, CompruebaImportes checks their amounts, and Guarda runs
 * CompruebaCobro again before writing. Guarda writes the header and lines, then sums each touched
 * invoice's collected totals and settling number again from every collection's lines, and finally
 * the header's own totals.
 */
#include "billing/tdmcobros.h"

#include <algorithm>
#include <set>

#include "billing/escritura.h"
#include "core/db/query.h"
#include "core/db/unitofwork.h"
#include "core/dbhelpers.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/tkllog.h"

namespace {

// The lock timeout the constructor gives IbtCobros, so a write that meets a row held elsewhere
// stops waiting after this long and fails.
constexpr int kEsperaBloqueo = 10;

// Money columns are read and bound at scale 4 (Num below uses the same scale), so an amount read
// and written back keeps its exact units.
Money Dinero(const db::Query& q, int i) { return Money::FromUnits(q.Fields(i).AsScaled(4)); }
QVariant Num(Money m) { return QVariant::fromValue(db::Scaled{m.Units(), 4}); }

// The invoice as users see it in messages, e.g. series "A" and number 123 give "A-123".
QString NumeroFra(const TdmCobros::Linea& l) { return QStringLiteral("%1-%2").arg(l.serie).arg(l.factura); }

// Columns 0-8 and 12-13 are read by LeeFactura; 9 (settling collection), 10 and 11 (the linked
// corrective invoice) only by BuscaFactura. It ends in a space so a "where" clause can be
// appended.
const char* kFactura =
    "select f.id,f.idempresa,f.idseguro,f.serie,f.factura,f.idvisita,f.importe,coalesce(f.impcobrado,0),"
    "coalesce(f.impcobradoinc,0),coalesce(f.numcobro,0),f.serier,coalesce(f.facturar,0),f.fecha,p.appnom from fracab f "
    "left join visitas v on v.id=f.idvisita left join pacientes p on p.historia=v.historia ";

void LeeFactura(const db::Query& q, TdmCobros::Linea* l) {
  l->idFra = q.Fields(0).AsInt();
  l->idEmpresa = q.Fields(1).AsInt();
  l->idSeguro = q.Fields(2).AsInt();
  l->serie = q.Fields(3).AsString();
  l->factura = q.Fields(4).AsInt64();
  l->idVisita = q.Fields(5).AsInt();
  l->impFra = Dinero(q, 6);
  l->impCobrado = Dinero(q, 7);
  l->impCobradoInc = Dinero(q, 8);
  l->fecha = q.Fields(12).AsDate();
  // Visit -1 marks a monthly invoice; a null name means the left joins found no patient for the
  // visit.
  if (l->idVisita == -1)
    l->paciente = QStringLiteral("Factura mensual");
  else if (q.Fields(13).IsNull())
    l->paciente = QStringLiteral("¡¡¡ Paciente no encontrado !!!");
  else
    l->paciente = q.Fields(13).AsString();
  // A new line proposes collecting all that is still pending, with nothing written off.
  l->importe = l->Pendiente();
  l->importeInc = Money();
}

// A new snapshot for a read, unless this module has writes pending.
void Fresca(db::Transaction& tr) {
  // Committing ends the old snapshot. An open unit of work is left alone so its writes are not
  // committed halfway.
  if (tr.Active() && !db::UnitOfWork::Open(tr)) tr.Commit();
}

const QString kNadaPendiente = QStringLiteral("Esta factura no tiene importe pendiente de cobro.");

}  // namespace

TdmCobros::TdmCobros() : IbtCobros(Tdm->Ibdb, db::TxMode::Snapshot) { IbtCobros.SetLockTimeout(kEsperaBloqueo); }

TdmCobros::~TdmCobros() {
  // Same rule as Fresca: reads are ended here, while a transaction inside an open unit of work is
  // not committed by the destructor.
  if (IbtCobros.Active() && !db::UnitOfWork::Open(IbtCobros)) IbtCobros.Commit();
}

bool TdmCobros::Saldada(const Money& importe, const Money& cobrado) {
  // Zero or positive invoices are settled once the sum reaches the amount, negative ones once it
  // falls to it or below: for -50, a sum of -50 settles it and -30 does not.
  return importe >= Money() ? cobrado >= importe : cobrado <= importe;
}

TdmCobros::Cobro TdmCobros::Lee(int id) {
  Fresca(IbtCobros);
  Cobro c;
  db::Query q(IbtCobros);
  // When the header is not found the empty Cobro is returned, its id still 0.
  if (!ExecSql(q, QStringLiteral("select idemp,idseg,fecha,obs from cobcab where id=?"), {id})) return c;
  c.id = id;
  c.idEmp = q.Fields(0).AsInt();
  c.idSeg = q.Fields(1).AsInt();
  c.fecha = q.Fields(2).AsDate();
  c.obs = q.Fields(3).AsString();
  for (OpenQuery(q,
                 QStringLiteral("select l.idfra,l.serie,l.factura,coalesce(l.importe,0),coalesce(l.importeinc,0),f.importe,"
                                "coalesce(f.impcobrado,0),coalesce(f.impcobradoinc,0),f.idempresa,f.idseguro,f.fecha,"
                                "f.idvisita,coalesce(p.appnom,'Mensual') from coblin l join fracab f on f.id=l.idfra "
                                "left join visitas v on v.id=f.idvisita left join pacientes p on p.historia=v.historia "
                                "where l.idcab=? order by l.id"),
                 {id});
       !q.Eof(); q.Next()) {
    Linea l;
    l.idFra = q.Fields(0).AsInt();
    l.serie = q.Fields(1).AsString();
    l.factura = q.Fields(2).AsInt64();
    l.importe = Dinero(q, 3);
    l.importeInc = Dinero(q, 4);
    l.impFra = Dinero(q, 5);
    // The invoice's stored totals include this collection's own line, so it is subtracted: 100
    // collected with 40 from this line leaves 60 collected elsewhere, and Pendiente then counts
    // this line as still open.
    l.impCobrado = Dinero(q, 6) - l.importe;
    l.impCobradoInc = Dinero(q, 7) - l.importeInc;
    l.idEmpresa = q.Fields(8).AsInt();
    l.idSeguro = q.Fields(9).AsInt();
    l.fecha = q.Fields(10).AsDate();
    l.idVisita = q.Fields(11).AsInt();
    l.paciente = q.Fields(12).AsString();
    c.lineas.push_back(l);
  }
  return c;
}

bool TdmCobros::LineaDeFactura(int idFra, Linea* l, QString* error) {
  // The member query is prepared once and reused; Close below releases its result so the next call
  // can run it again.
  db::Query& q = factura_;
  if (!ExecSql(q, QString::fromLatin1(kFactura) + QStringLiteral("where f.id=?"), {idFra})) {
    if (error) *error = QStringLiteral("Error en InsertarFra : factura no encontrada.");
    return false;
  }
  LeeFactura(q, l);
  q.Close();
  // An invoice of zero amount has nothing to collect, whatever it has collected.
  if (l->impFra == Money()) {
    if (error) *error = kNadaPendiente;
    return false;
  }
  return true;
}

bool TdmCobros::BuscaFactura(const Cobro& c, const QString& serie, qint64 factura, const QString& nomEmp,
                             const QString& nomSeg, Linea* l, QString* error, QString* aviso) {
  const auto rehusa = [error](const QString& t) {
    if (error) *error = t;
    return false;
  };
  db::Query q(IbtCobros);
  // Series are matched trimmed and upper-cased; if several invoices share series and number, the
  // one with the lowest id is taken.
  if (!ExecSql(q, QString::fromLatin1(kFactura) + QStringLiteral("where f.serie=? and f.factura=? order by f.id"),
               {serie.trimmed().toUpper(), factura}))
    return rehusa(QStringLiteral("Esta factura no existe."));
  Linea n;
  LeeFactura(q, &n);
  const int numCobro = q.Fields(9).AsInt();
  const QString serier = q.Fields(10).AsString();
  const qint64 facturar = q.Fields(11).AsInt64();
  if (n.idEmpresa != c.idEmp) return rehusa(QStringLiteral("Esta factura no es de la empresa ") + nomEmp);
  if (n.idSeguro != c.idSeg) return rehusa(QStringLiteral("Esta factura no es del seguro ") + nomSeg);
  if (n.impFra == Money()) return rehusa(kNadaPendiente);
  // For a new collection the invoice's settling number decides. For a stored one, the invoice's
  // totals are summed again without this collection's own lines, so a line already in it does not
  // count against re-entering it.
  if (c.id == 0) {
    if (numCobro > 0) return rehusa(QStringLiteral("Esta factura ya está cobrada en el cobro nº %1").arg(numCobro));
  } else {
    ExecSql(q, QStringLiteral("select coalesce(sum(importe),0),coalesce(sum(importeinc),0) from coblin where idfra=? and idcab<>?"),
            {n.idFra, c.id});
    n.impCobrado = Dinero(q, 0);
    n.impCobradoInc = Dinero(q, 1);
    if (Saldada(n.impFra, n.impCobrado + n.impCobradoInc)) return rehusa(QStringLiteral("Esta factura ya está cobrada."));
    // The proposed amount is what remains after the other collections.
    n.importe = n.Pendiente();
  }
  if (aviso) {
    aviso->clear();
    // A nonzero linked number means the invoice has a corrective link; a series ending in 'R' is
    // taken as the corrective one, otherwise as the one corrected. *l is written only when the
    // invoice is accepted.
    if (facturar != 0)
      *aviso = (serie.trimmed().toUpper().endsWith(QLatin1Char('R')) ? QStringLiteral("Esta factura es la rectificativa de la factura ")
                                                                     : QStringLiteral("Esta factura esta rectificada con la factura ")) +
               QStringLiteral("%1-%2").arg(serier).arg(facturar);
  }
  *l = n;
  return true;
}

QString TdmCobros::CompruebaImportes(const Linea& l) {
  if (l.impFra == Money()) return kNadaPendiente;
  if (l.importe == Money() && l.importeInc == Money()) return QStringLiteral("Introduzca el importe del cobro.");
  const bool positiva = l.impFra > Money();
  // Each amount that is not zero must have the invoice's sign, so a credit invoice takes negative
  // collections and write-offs.
  if ((l.importe != Money() && (l.importe > Money()) != positiva) || (l.importeInc != Money() && (l.importeInc > Money()) != positiva))
    return QStringLiteral("El importe debe ser del mismo signo que el importe de la factura.");
  const Money total = l.importe + l.importeInc, pendiente = l.Pendiente();
  // Example: invoice 100, 30 collected elsewhere, pending 70; collecting 50 and writing off 30
  // gives 80, refused. For -100 with -70 pending, -80 is refused the same way.
  if (positiva ? total > pendiente : total < pendiente)
    return QStringLiteral("El importe introducido es superior al pendiente de cobro.");
  return {};
}

QString TdmCobros::CompruebaCobro(const Cobro& c, const QString& nomEmp, const QString& nomSeg) {
  if (c.idEmp <= 0) return QStringLiteral("Seleccione una empresa.");
  // Insurer 1 is refused like no insurer; PendientesInforme also leaves out invoices of insurer 1.
  if (c.idSeg <= 0 || c.idSeg == 1) return QStringLiteral("Seleccione un seguro.");
  // A stored collection may end with no lines, which removes all of its lines on save.
  if (c.id == 0 && c.lineas.empty()) return QStringLiteral("No ha introducido ninguna factura.");
  QStringList t;
  for (const Linea& l : c.lineas) {
    if (l.idEmpresa != c.idEmp) t << QStringLiteral("La factura %1 no es de la empresa %2").arg(NumeroFra(l), nomEmp);
    if (l.idSeguro != c.idSeg) t << QStringLiteral("La factura %1 no es del seguro %2").arg(NumeroFra(l), nomSeg);
  }
  // Every company and insurer mismatch is reported together; after that, only the first duplicate
  // or the first amount problem is returned.
  if (!t.isEmpty()) return t.join(QStringLiteral("\n\n"));
  std::set<int> vistas;
  for (const Linea& l : c.lineas)
    if (!vistas.insert(l.idFra).second) return QStringLiteral("La factura %1 esta introducida por lo menos 2 veces.").arg(NumeroFra(l));
  for (const Linea& l : c.lineas)
    if (const QString r = CompruebaImportes(l); !r.isEmpty()) return QStringLiteral("Factura %1: ").arg(NumeroFra(l)) + r;
  return {};
}

bool TdmCobros::Guarda(Cobro& c, QString* error) {
  // The ids stand in for the names here, so a refusal shows numbers instead of names.
  if (const QString r = CompruebaCobro(c, QString::number(c.idEmp), QString::number(c.idSeg)); !r.isEmpty()) {
    if (error) *error = r;
    return false;
  }
  Fresca(IbtCobros);  // the save reads the invoices as they are now
  int id = c.id;
  QString fallo;
  const bool ok = Escribe(&fallo, [&] {
    db::UnitOfWork unit(IbtCobros, db::UnitEnd::Hard);
    db::Query q(IbtCobros);
    // An empty note is stored as null; a longer one is cut to 120 characters.
    const QVariant obs = c.obs.isEmpty() ? QVariant() : QVariant(c.obs.left(120));
    std::set<int> tocadas;
    if (id == 0) {
      // The header starts with zero totals; they are summed from its lines at the end of the unit.
      id = int(db::GenId(IbtCobros, "IDCOBCAB"));
      ExecSql(q, QStringLiteral("insert into cobcab (id,idemp,idseg,fecha,obs,importe,importeinc) values (?,?,?,?,?,0,0)"),
              {id, c.idEmp, c.idSeg, c.fecha, obs});
    } else {
      // The collection as stored now: the lines another workstation saved meanwhile count, not those read before.
      q.SetSql(QStringLiteral("update cobcab set idemp=?,idseg=?,fecha=?,obs=? where id=?"));
      q.BindAll({c.idEmp, c.idSeg, c.fecha, obs, id});
      db::ExecuteOnRow(q);
      for (OpenQuery(q, QStringLiteral("select idfra from coblin where idcab=?"), {id}); !q.Eof(); q.Next())
        tocadas.insert(q.Fields(0).AsInt());
      std::set<int> quedan;
      for (const Linea& l : c.lineas) quedan.insert(l.idFra);
      // Invoices dropped from the collection lose their lines but stay in tocadas, so their totals
      // below are summed again without this collection.
      for (int idFra : tocadas)
        if (!quedan.count(idFra)) ExecSql(q, QStringLiteral("delete from coblin where idcab=? and idfra=?"), {id, idFra});
    }
    db::Query w(IbtCobros);
    for (const Linea& l : c.lineas) {
      // A line already stored is rewritten only when its amounts changed; the rest are inserted.
      // For a new collection tocadas starts empty, so every line is inserted.
      if (tocadas.count(l.idFra) &&
          ExecSql(q, QStringLiteral("select importe,importeinc from coblin where idcab=? and idfra=?"), {id, l.idFra})) {
        if (Dinero(q, 0) == l.importe && Dinero(q, 1) == l.importeInc) continue;
        ExecSql(w, QStringLiteral("update coblin set importe=?,importeinc=? where idcab=? and idfra=?"),
                {Num(l.importe), Num(l.importeInc), id, l.idFra});
      } else {
        ExecSql(w,
                QStringLiteral("insert into coblin (id,idcab,idfra,serie,factura,importe,importeinc) values "
                               "(gen_id(idcoblin,1),?,?,?,?,?,?)"),
                {id, l.idFra, l.serie, l.factura, Num(l.importe), Num(l.importeInc)});
      }
      tocadas.insert(l.idFra);
    }
    // Every invoice this save touched: its totals summed from all collections as this snapshot sees
    // them. Another collection of the invoice saved since the snapshot began changed its row too, so
    // the update below fails on it instead of counting without it: nothing is counted twice or lost.
    for (int idFra : tocadas) {
      ExecSql(q,
              QStringLiteral("select f.importe,coalesce(f.numcobro,0),(select coalesce(sum(importe),0) from coblin where idfra=f.id),"
                             "(select coalesce(sum(importeinc),0) from coblin where idfra=f.id),f.idempresa,f.idseguro from fracab f where f.id=?"),
              {idFra});
      if (q.Eof()) continue;
      const Money importe = Dinero(q, 0), cobrado = Dinero(q, 2), inc = Dinero(q, 3);
      int numCobro = q.Fields(1).AsInt();
      const bool enEste = std::any_of(c.lineas.begin(), c.lineas.end(), [idFra](const Linea& l) { return l.idFra == idFra; });
      // A line whose invoice has since changed company or insurer aborts the whole unit, so
      // nothing of this save is written.
      if (enEste && (q.Fields(4).AsInt() != c.idEmp || q.Fields(5).AsInt() != c.idSeg))
        throw db::Error(QStringLiteral("La factura no es de la empresa y el seguro del cobro."), db::kClientError);
      // An invoice no longer settled gets number 0, which puts it back in Pendientes. A settled
      // one keeps the number it has, and takes this collection's id only if it has none and is
      // still in this collection.
      if (!Saldada(importe, cobrado + inc))
        numCobro = 0;
      else if (numCobro == 0 && enEste)
        numCobro = id;
      ExecSql(w, QStringLiteral("update fracab set impcobrado=?,impcobradoinc=?,numcobro=? where id=?"),
              {Num(cobrado), Num(inc), numCobro, idFra});
    }
    // The header's totals come from its lines as now stored, deleted ones excluded.
    ExecSql(q,
            QStringLiteral("update cobcab set importe=(select coalesce(sum(importe),0) from coblin where idcab=?),"
                           "importeinc=(select coalesce(sum(importeinc),0) from coblin where idcab=?) where id=?"),
            {id, id, id});
    unit.Commit();
  });
  if (!ok) {
    if (error) *error = QStringLiteral("Ha ocurrido un error al guardar el cobro.\n\n") + fallo;
    return false;
  }
  // c.id is set only after a successful write, so on failure a new collection stays new and can be
  // saved again.
  const bool nuevo = c.id == 0;
  c.id = id;
  if (klLog) {
    // The user is logged as 0 when there is no configuration.
    klLog->Usuario(klConfig ? klConfig->Usuario.Id : 0);
    klLog->Accion(nuevo ? 21 : 22);
    klLog->Comentario(QStringLiteral("COBRO=%1").arg(id));
    klLog->Post();
  }
  return true;
}

std::vector<TdmCobros::Linea> TdmCobros::Pendientes(int idEmp, int idSeg) {
  Fresca(IbtCobros);
  std::vector<Linea> out;
  db::Query q(IbtCobros);
  // Only invoices with no settling collection and no corrective link are listed.
  for (OpenQuery(q,
                 QString::fromLatin1(kFactura) +
                     QStringLiteral("where f.idempresa=? and f.idseguro=? and coalesce(f.numcobro,0)=0 and "
                                    "coalesce(f.facturar,0)=0 order by f.fecha desc,f.id desc"),
                 {idEmp, idSeg});
       !q.Eof(); q.Next()) {
    Linea l;
    LeeFactura(q, &l);
    // The list shows the shorter label for monthly invoices, unlike LeeFactura's.
    if (l.idVisita == -1) l.paciente = QStringLiteral("Mensual");
    out.push_back(l);
  }
  return out;
}

std::vector<TdmCobros::Cabecera> TdmCobros::Lista(int idEmp, int idSeg) {
  // "where 1=1" lets each filter be appended as " and ...", with parameters pushed in the order of
  // their placeholders.
  QString sql = QStringLiteral(
      "select c.id,c.fecha,e.nombre,s.nombre,c.obs,coalesce(c.importe,0),coalesce(c.importeinc,0) from cobcab c "
      "left join empresas e on e.id=c.idemp left join seguros s on s.id=c.idseg where 1=1");
  SqlParams p;
  if (idEmp > 0) {
    sql += QStringLiteral(" and c.idemp=?");
    p.push_back(idEmp);
  }
  if (idSeg > 0) {
    sql += QStringLiteral(" and c.idseg=?");
    p.push_back(idSeg);
  }
  Fresca(IbtCobros);
  std::vector<Cabecera> out;
  db::Query q(IbtCobros);
  for (OpenQuery(q, sql + QStringLiteral(" order by c.id desc"), p); !q.Eof(); q.Next())
    out.push_back({q.Fields(0).AsInt(), q.Fields(1).AsDate(), q.Fields(2).AsString(), q.Fields(3).AsString(),
                   q.Fields(4).AsString(), Dinero(q, 5), Dinero(q, 6)});
  return out;
}

namespace {

// Columns: collection id, date, company, insurer, obs, invoice visit, invoice date, series, number,
// invoice amount, line amount, line uncollectable, patient, invoice collected, invoice uncollectable.
const char* kInforme =
    "select c.id,c.fecha,e.nombre,s.nombre,c.obs,f.idvisita,f.fecha,l.serie,l.factura,f.importe,coalesce(l.importe,0),"
    "coalesce(l.importeinc,0),coalesce(p.appnom,'Mensual'),coalesce(f.impcobrado,0),coalesce(f.impcobradoinc,0) "
    "from coblin l join cobcab c on c.id=l.idcab left join fracab f on f.id=l.idfra left join visitas v on v.id=f.idvisita "
    "left join pacientes p on p.historia=v.historia left join empresas e on e.id=c.idemp left join seguros s on s.id=c.idseg ";

// Reads the column order of kInforme; PendientesInforme selects the same order so it can use this
// too.
TdmCobros::FilaInforme LeeFila(const db::Query& q) {
  TdmCobros::FilaInforme f;
  f.idCobro = q.Fields(0).AsInt();
  f.fechaCobro = q.Fields(1).AsDate();
  f.empresa = q.Fields(2).AsString();
  f.seguro = q.Fields(3).AsString();
  f.obs = q.Fields(4).AsString();
  f.idVisita = q.Fields(5).AsInt();
  f.fechaFra = q.Fields(6).AsDate();
  f.serie = q.Fields(7).AsString();
  f.factura = q.Fields(8).AsInt64();
  f.impFra = Dinero(q, 9);
  f.importe = Dinero(q, 10);
  f.importeInc = Dinero(q, 11);
  f.paciente = f.idVisita == -1 ? QStringLiteral("Mensual") : q.Fields(12).AsString();
  f.cobrado = Dinero(q, 13);
  f.cobradoInc = Dinero(q, 14);
  return f;
}

// The column names are inserted as text and the ids bound. The parameters follow those already in
// p, so they are appended after the date range.
void Filtros(QString& sql, SqlParams& p, const char* emp, const char* seg, int idEmp, int idSeg) {
  if (idEmp > 0) {
    sql += QStringLiteral(" and %1=?").arg(QLatin1String(emp));
    p.push_back(idEmp);
  }
  if (idSeg > 0) {
    sql += QStringLiteral(" and %1=?").arg(QLatin1String(seg));
    p.push_back(idSeg);
  }
}

}  // namespace

std::vector<TdmCobros::FilaInforme> TdmCobros::LineasCobro(int id) {
  Fresca(IbtCobros);
  std::vector<FilaInforme> out;
  db::Query q(IbtCobros);
  // Lines come in the same order as in Lee.
  for (OpenQuery(q, QString::fromLatin1(kInforme) + QStringLiteral("where l.idcab=? order by l.id"), {id}); !q.Eof(); q.Next())
    out.push_back(LeeFila(q));
  return out;
}

std::vector<TdmCobros::FilaInforme> TdmCobros::PendientesInforme(int idEmp, int idSeg, const QDate& desde, const QDate& hasta,
                                                                 bool porFecha) {
  Fresca(IbtCobros);
  // No collection here: collection id 0, null collection date and note, and zero line amounts, so
  // each row shows only the invoice and its totals.
  QString sql = QStringLiteral(
      "select 0,null,e.nombre,s.nombre,null,f.idvisita,f.fecha,f.serie,f.factura,f.importe,0,0,coalesce(p.appnom,'Mensual'),"
      "coalesce(f.impcobrado,0),coalesce(f.impcobradoinc,0) from fracab f left join visitas v on v.id=f.idvisita "
      "left join pacientes p on p.historia=v.historia left join empresas e on e.id=f.idempresa "
      "left join seguros s on s.id=f.idseguro where f.fecha between ? and ? and coalesce(f.numcobro,0)=0 and "
      "coalesce(f.facturar,0)=0 and f.idseguro<>1");
  SqlParams p{desde, hasta};
  Filtros(sql, p, "f.idempresa", "f.idseguro", idEmp, idSeg);
  // porFecha puts the invoice date between insurer and series.
  sql += porFecha ? QStringLiteral(" order by f.idempresa,f.idseguro,f.fecha,f.serie,f.factura")
                  : QStringLiteral(" order by f.idempresa,f.idseguro,f.serie,f.factura");
  std::vector<FilaInforme> out;
  db::Query q(IbtCobros);
  for (OpenQuery(q, sql, p); !q.Eof(); q.Next()) out.push_back(LeeFila(q));
  return out;
}

std::vector<TdmCobros::FilaInforme> TdmCobros::Diario(int idEmp, int idSeg, const QDate& desde, const QDate& hasta,
                                                      bool detallado) {
  Fresca(IbtCobros);
  std::vector<FilaInforme> out;
  db::Query q(IbtCobros);
  // The detailed diary lists each line of the range's collections; the other form gives one row
  // per header.
  if (detallado) {
    QString sql = QString::fromLatin1(kInforme) + QStringLiteral("where c.fecha between ? and ?");
    SqlParams p{desde, hasta};
    Filtros(sql, p, "c.idemp", "c.idseg", idEmp, idSeg);
    for (OpenQuery(q, sql + QStringLiteral(" order by c.idemp,c.fecha,c.id,l.id"), p); !q.Eof(); q.Next()) out.push_back(LeeFila(q));
    return out;
  }
  QString sql = QStringLiteral(
      "select c.id,c.fecha,e.nombre,s.nombre,c.obs,coalesce(c.importe,0),coalesce(c.importeinc,0) from cobcab c "
      "left join empresas e on e.id=c.idemp left join seguros s on s.id=c.idseg where c.fecha between ? and ?");
  SqlParams p{desde, hasta};
  Filtros(sql, p, "c.idemp", "c.idseg", idEmp, idSeg);
  for (OpenQuery(q, sql + QStringLiteral(" order by c.idemp,c.fecha,c.id"), p); !q.Eof(); q.Next()) {
    FilaInforme f;
    f.idCobro = q.Fields(0).AsInt();
    f.fechaCobro = q.Fields(1).AsDate();
    f.empresa = q.Fields(2).AsString();
    f.seguro = q.Fields(3).AsString();
    f.obs = q.Fields(4).AsString();
    // A header row carries the collection's totals in importe and importeInc and leaves the
    // invoice fields at their defaults.
    f.importe = Dinero(q, 5);
    f.importeInc = Dinero(q, 6);
    out.push_back(f);
  }
  return out;
}
