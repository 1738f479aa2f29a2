/*
 * Issues invoices and manages the pending service lines (FRALIN rows with idfra 0) they are made
 * from. Reads go through IbtFactRo and writes through IbtFactRw, both read-committed transactions
 * on Tdm->Ibdb. An issue is checked by CompruebaEmision on the read transaction, then made by
 * Emitir: in one hard unit of work it claims the pending lines, takes the next number from the
 * company's series generator, inserts the FRACAB header and computes its amounts. When the unit
 * fails, DevuelveNumeros tries to hand the number back. Generator names come only from
 * NombreGenerador, and VAT rates for a date only from IvaEnFecha.
 */
#include "billing/tdmf.h"

#include "billing/escritura.h"

#include <QRegularExpression>

#include "core/db/database.h"
#include "core/db/query.h"
#include "core/db/unitofwork.h"
#include "core/dbhelpers.h"
#include "core/guard.h"
#include "core/tklconfig.h"
#include "core/tkllog.h"
#include "core/tdm.h"
#include "core/texthelpers.h"
#include "core/tklfecha.h"

Tdmf::Tdmf() : IbtFactRw(Tdm->Ibdb, db::TxMode::ReadCommitted), IbtFactRo(Tdm->Ibdb, db::TxMode::ReadCommitted) {}

Tdmf::~Tdmf() {
  // Only the read transaction is committed here; IbtFactRw is left as it is.
  if (IbtFactRo.Active()) IbtFactRo.Commit();
}

bool TiposIva::Comprueba(int clase, QString* error) const {
  // Classes run from 0 to 3, with 0 the untaxed base. Any other value, or a class without a rate
  // on that date, fails with the date in the message.
  if (clase >= 0 && clase <= 3 && definido[size_t(clase)]) return true;
  if (error)
    *error = QStringLiteral("El tipo de IVA %1 no tiene porcentaje definido el %2.")
                 .arg(clase)
                 .arg(fecha.toString(QStringLiteral("dd/MM/yyyy")));
  return false;
}

bool Tdmf::SerieSegura(const QString& serie) {
  // Matches one to five upper-case letters or digits, optionally followed by R: "A1" and "A1R"
  // match, "a1" and "ABCDEF" do not.
  static const QRegularExpression re(QStringLiteral("^[A-Z0-9]{1,5}R?$"));
  return re.match(serie).hasMatch();
}

QString Tdmf::CompruebaSerieNueva(const QString& serie) {
  // The checks run in this order and the first failure is returned; the final-R test applies only
  // from two characters on. An empty series gets an empty result, so callers test emptiness
  // themselves.
  if (serie.size() >= 2 && serie.endsWith(QLatin1Char('R')))
    return QStringLiteral("Las series de facturación no pueden acabar en R\n\nLa R final esta reservada para las series rectificativas");
  static const QString valid = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
  for (QChar c : serie)
    if (!valid.contains(c)) return QStringLiteral("Las series de facturación sólo pueden contener letras y/o números");
  if (serie.size() > 5) return QStringLiteral("Las series de facturación tienen como máximo 5 caracteres");
  return {};
}

QString Tdmf::DevuelveNumeros(db::Transaction& tr, int idEmpresa, const QString& serie, qint64 ultimo, qint64 k) {
  bool devueltos = false;
  Try(nullptr, [&] {
    // The numbers go back only when the generator still stands at ultimo, meaning no other issue
    // took a number after it. Subtracting k then makes the next issue reuse them.
    if (ValorGenerador(tr, idEmpresa, serie) == ultimo) {
      db::GenId(tr, NombreGenerador(idEmpresa, serie), -k);
      devueltos = true;
    }
    // Committed whether or not the numbers went back; any failure inside Try just leaves devueltos
    // false.
    tr.Commit();
  });
  if (devueltos) return {};
  // For serie A, ultimo 120 and k 3, the message names A-118 to A-120, the first being ultimo-k+1.
  return k == 1 ? QStringLiteral("Se ha perdido el número de factura %1-%2.").arg(serie).arg(ultimo)
                : QStringLiteral("Se han perdido los números de factura %1-%2 a %1-%3.").arg(serie).arg(ultimo - k + 1).arg(ultimo);
}

QString Tdmf::NombreGenerador(int idEmpresa, const QString& serie, bool rectificativa) {
  const QString s = rectificativa ? serie + QLatin1Char('R') : serie;
  // Throws db::Error for an id outside 1..999999 or a series off the SerieSegura pattern, so every
  // name is "FRA", six digits, then the series: company 42 with corrective "A" gives
  // "FRA000042AR".
  if (idEmpresa <= 0 || idEmpresa > 999999 || !SerieSegura(s))
    throw db::Error(QStringLiteral("La serie de facturación \"%1\" no es válida.").arg(s), db::kClientError);
  return QStringLiteral("FRA") + IntToStrZero(idEmpresa, 6) + s;
}

bool Tdmf::ExisteGenerador(db::Transaction& tr, const QString& nombre) {
  // Exact match against the stored generator name; false when no row comes back.
  db::Query q(tr, QStringLiteral("select 1 from rdb$generators where rdb$generator_name=?"));
  q.Bind(0, nombre);
  q.Open();
  return !q.Eof();
}

qint64 Tdmf::ValorGenerador(db::Transaction& tr, int idEmpresa, const QString& serie, bool rectificativa) {
  const QString g = NombreGenerador(idEmpresa, serie, rectificativa);
  // A missing generator reads as 0, as if no number had been issued.
  if (!ExisteGenerador(tr, g)) return 0;
  // gen_id with a step of 0 reads the current value without advancing it.
  db::Query q(tr, QStringLiteral("select gen_id(%1,0) from rdb$database").arg(g));
  q.Open();
  return q.Fields(0).AsInt64();
}

Tdmf::Importes Tdmf::CalculaImportes(const std::array<double, 4>& base, const TiposIva& tipos, bool irpf, Money irpfPor) {
  Importes i;
  i.base = base;
  // Base 0 carries no VAT but counts in the taxable total. The four bases are summed in long
  // double before conversion.
  const double b = double(static_cast<long double>(base[0]) + base[1] + base[2] + base[3]);
  long double ivaTotal = 0;
  // Each class's VAT is rounded to cents on its own, and the VAT total is the sum of those rounded
  // amounts. With bases {0, 100, 0, 50}, rates 21 and 10 for classes 1 and 3, and IRPF 15%: VAT is
  // 21.00 and 5.00, bimp 150.00, IRPF 22.50, and importe 150 + 26 - 22.50 = 153.50.
  for (int k = 1; k <= 3; ++k) {
    i.iva[size_t(k)] = Round2(static_cast<long double>(tipos.por[size_t(k)]) * base[size_t(k)] / 100);
    ivaTotal += i.iva[size_t(k)].ToLongDouble();
  }
  i.bimp = Money::FromDouble(b);
  // IRPF is taken on the whole base, untaxed base included, and subtracted from the total.
  if (irpf) i.irpf = Round2(irpfPor.ToLongDouble() * b / 100);
  i.importe = Money::FromDouble(static_cast<long double>(b) + ivaTotal - i.irpf.ToLongDouble());
  return i;
}

TiposIva Tdmf::IvaEnFecha(db::Transaction& tr, const QDate& fecha) {
  db::Query q(tr);
  return IvaEnFecha(q, fecha);
}

TiposIva Tdmf::IvaEnFecha(db::Query& q, const QDate& fecha) {
  TiposIva t;
  t.fecha = fecha;
  const QDate zero = TklFecha::Zero().date();
  // A rate applies when its start is the zero date or not after fecha, and its end is the zero
  // date or not before fecha; the zero date marks an open bound.
  for (ExecSql(q, QStringLiteral("select codigo,iva from iva2 where (ini=? or ini<=?) and (fin=? or fin>=?) order by codigo,ini desc"),
               {zero, fecha, zero, fecha});
       !q.Eof(); q.Next()) {
    const int c = q.Fields(0).AsInt();
    // Rows come by code and by latest start first, so the first row of each code wins and later
    // ones are skipped. Code 0 is always 0% and codes outside 0..3 are ignored. A code with no row
    // stays undefined, which Comprueba reports.
    if (c < 0 || c > 3 || (c > 0 && t.definido[size_t(c)])) continue;
    t.definido[size_t(c)] = true;
    t.por[size_t(c)] = c == 0 ? 0 : q.Fields(1).AsInt();
  }
  return t;
}

namespace {

// A pending line as an issue reads it: pvp as Money from the column's 4-decimal scaled value, and
// clase as the VAT class of its service, 0 when the service has none.
struct Linea {
  int id = 0;
  QString codser;
  int cant = 0;
  Money pvp;
  int clase = 0;
};

// The pending lines an issue takes, in order.
std::vector<Linea> LineasPendientes(db::Transaction& tr, const Tdmf::Emision& e) {
  QString sql = QStringLiteral(
      "select l.id,l.codser,l.cant,l.pvp,coalesce(s.iva,0) as clase from fralin l "
      "left join servicios s on s.codigo=l.codser where l.idfra+0=0 and l.idempresa=?");
  SqlParams p{e.idEmpresa};
  // Letter "T" takes lines with any facturara value; any other letter takes only lines with that
  // letter.
  if (e.letra != QLatin1String("T")) {
    sql += QStringLiteral(" and l.facturara=?");
    p.push_back(e.letra);
  }
  // Earlier visits of the same history are included only in Normal mode; the other modes take only
  // this visit.
  if (e.visitasAnteriores && e.modo == Tdmf::Modo::Normal) {
    sql += QStringLiteral(" and l.idvisita in (select id from visitas where historia=? and id<=?)");
    p.push_back(e.historia);
    p.push_back(e.idVisita);
  } else {
    sql += QStringLiteral(" and l.idvisita=?");
    p.push_back(e.idVisita);
  }
  std::vector<Linea> out;
  db::Query q(tr);
  for (OpenQuery(q, sql + QStringLiteral(" order by l.idvisita,l.fecha,l.id"), p); !q.Eof(); q.Next()) {
    Linea l;
    l.id = q.Fields(0).AsInt();
    l.codser = q.Fields(1).AsString();
    l.cant = q.Fields(2).AsInt();
    l.pvp = Money::FromUnits(q.Fields(3).AsScaled(4));
    l.clase = q.Fields(4).AsInt();
    out.push_back(l);
  }
  return out;
}

// Money goes to the database as a scaled value with 4 decimals.
QVariant Num(Money m) { return QVariant::fromValue(db::Scaled{m.Units(), 4}); }

// Emitir also compares its final message with this text, so it can show it without the general
// error heading.
const QString kTomadas = QStringLiteral(
    "Los servicios de esta factura han sido facturados o modificados desde otro puesto mientras tanto.\n\n"
    "No se ha emitido la factura.");

}  // namespace

void Tdmf::GuardaImportes(db::Transaction& tr, int idFra, const Importes& i, const TiposIva& tipos, bool irpf, Money irpfPor) {
  db::Query q(tr);
  GuardaImportes(q, idFra, i, tipos, irpf, irpfPor);
}

void Tdmf::GuardaImportes(db::Query& q, int idFra, const Importes& i, const TiposIva& tipos, bool irpf, Money irpfPor) {
  // Rates are written only for classes 1 to 3, since base 0 has none; irpfpor is stored as 0 when
  // IRPF does not apply.
  ExecSql(q,
          QStringLiteral("update fracab set bimp1=?,baseimp0=?,baseimp1=?,baseimp2=?,baseimp3=?,iva1=?,iva2=?,iva3=?,"
                         "impiva1=?,impiva2=?,impiva3=?,irpfimp=?,irpfpor=?,importe=? where id=?"),
          {Num(i.bimp), Num(Money::FromDouble(i.base[0])), Num(Money::FromDouble(i.base[1])), Num(Money::FromDouble(i.base[2])),
           Num(Money::FromDouble(i.base[3])), tipos.por[1], tipos.por[2], tipos.por[3], Num(i.iva[1]), Num(i.iva[2]),
           Num(i.iva[3]), Num(i.irpf), Num(irpf ? irpfPor : Money()), Num(i.importe), idFra});
}

QString Tdmf::TextoContadores(const QString& empresa) {
  return QStringLiteral(
             "El número de factura que esta intentando emitir ya existe.\n\n"
             "Esto significa que tiene mal configurados los contadores de facturas.\n\n"
             "Para solucionarlo siga los siguiente pasos:\n"
             "     vaya al menú Facturacion,\n"
             "     opción Empresas/Profesionales,\n"
             "     seleccione la empresa %1\n"
             "     clique sobre Editar,\n"
             "     seleccione la pestaña Facturación,\n"
             "     clique sobre Cambiar Contadores,\n"
             "     y finalmente clique sobre Arreglar contadores.\n")
      .arg(empresa);
}

// Checks run in order on the read transaction, and the first failure returns its text: company
// found, series set, ordinary generator present, next number free, then, in Normal mode, a defined
// VAT class on the invoice date for every pending line.
QString Tdmf::CompruebaEmision(const Emision& e) {
  db::Query q(IbtFactRo);
  if (!ExecSql(q, QStringLiteral("select nombre,serie from empresas where id=?"), {e.idEmpresa}))
    return QStringLiteral("Debe seleccionar la empresa/profesional que emite la factura.");
  const QString nombre = q.Fields(0).AsString(), serie = q.Fields(1).AsString().trimmed();
  if (serie.isEmpty())
    return QStringLiteral("La empresa %1 no tiene definida su serie de facturación.\n\n"
                          "Para asignar la serie de facturación vaya al menú Facturación, Empresas/Profesionales, "
                          "Editar, pestaña Facturación")
        .arg(nombre);
  const QString g = NombreGenerador(e.idEmpresa, serie);
  if (!ExisteGenerador(IbtFactRo, g))
    return QStringLiteral("La serie %1 de la empresa %2 no tiene contador.\n\n").arg(serie, nombre) + TextoContadores(nombre);
  const qint64 n = ValorGenerador(IbtFactRo, e.idEmpresa, serie);
  // The next number must not already exist among the series' FRACAB invoices, whatever the
  // company. With the generator at 57, an existing invoice 58 stops the issue with the counters
  // text.
  if (ExecSql(q, QStringLiteral("select 1 from fracab where serie=? and factura=?"), {serie, n + 1}))
    return TextoContadores(nombre);
  if (e.modo == Modo::Normal) {
    const TiposIva tipos = IvaEnFecha(IbtFactRo, e.fecha);
    QString error;
    for (const Linea& l : LineasPendientes(IbtFactRo, e))
      if (!tipos.Comprueba(l.clase, &error)) return error + QStringLiteral("\n\nNo se ha emitido la factura.");
  }
  return {};
}

bool Tdmf::Emitir(const Emision& e, Emitida* hecha, QString* error) {
  if (const QString r = CompruebaEmision(e); !r.isEmpty()) {
    if (error) *error = r;
    return false;
  }
  // The read transaction is committed before writing; DevuelveNumeros uses it again if the issue
  // fails.
  IbtFactRo.Commit();
  QString serie, generador;
  qint64 numero = 0;
  int idFra = 0;
  QString fallo;
  const bool ok = Try(&fallo, [&] {
    db::UnitOfWork unit(IbtFactRw, db::UnitEnd::Hard);
    db::Query q(IbtFactRw);
    // Series and IRPF rate are read again inside the unit, so the issue uses what is stored now
    // rather than what the check saw. The rate applies only when e.irpf is set.
    ExecSql(q, QStringLiteral("select serie,coalesce(irpfpor,0) from empresas where id=?"), {e.idEmpresa});
    serie = q.Fields(0).AsString().trimmed();
    const Money irpfPor = e.irpf ? Money::FromUnits(q.Fields(1).AsScaled(4)) : Money();
    generador = NombreGenerador(e.idEmpresa, serie);
    const std::vector<Linea> lineas = LineasPendientes(IbtFactRw, e);
    // The lines are read again too; none left means another workstation took them after the check.
    if (lineas.empty()) throw db::Error(kTomadas, db::kClientError);
    idFra = int(db::GenId(IbtFactRw, "IDFRACAB"));
    const TiposIva tipos = IvaEnFecha(IbtFactRw, e.fecha);

    // Claim every line: one row each, still pending. A row another workstation holds fails at once.
    db::Query claim(IbtFactRw);
    // In Normal mode the claim moves each line onto the invoice with its VAT class and rate. In
    // the other modes it sets idfra to 0, so the line stays pending but the row must still be
    // pending and updatable; the copies made below carry the invoice id instead.
    claim.SetSql(e.modo == Modo::Normal ? QStringLiteral("update fralin set idfra=?,ivacod=?,ivapor=? where id=? and idfra=0")
                                        : QStringLiteral("update fralin set idfra=0 where id=? and idfra=0"));
    for (const Linea& l : lineas) {
      QString sinIva;
      // Checked again here because the rates were read again inside the unit.
      if (e.modo == Modo::Normal && !tipos.Comprueba(l.clase, &sinIva)) throw db::Error(sinIva, db::kClientError);
      if (e.modo == Modo::Normal)
        claim.BindAll({idFra, l.clase, tipos.por[size_t(l.clase)], l.id});
      else
        claim.BindAll({l.id});
      try {
        claim.Execute();
      } catch (const db::Error& err) {
        if (db::IsConflict(err)) throw db::Error(kTomadas, db::kClientError);
        throw;
      }
      // A row that no longer matches, because it was invoiced or deleted after the read, also
      // counts as taken.
      if (claim.RowsAffected() != 1) throw db::Error(kTomadas, db::kClientError);
    }

    // The number is taken only after every claim succeeded, so a line taken elsewhere never
    // consumes a number.
    numero = db::GenId(IbtFactRw, generador);
    const QVariant obs = e.obs.isEmpty() ? QVariant() : QVariant(e.obs);
    // The header starts with zero amounts, which are filled in below once the lines are priced.
    ExecSql(q,
            QStringLiteral("insert into fracab (id,idempresa,idseguro,idvisita,serie,factura,fecha,rect,serier,facturar,obs,"
                           "importe,bimp1,irpfimp,irpfpor) values (?,?,?,?,?,?,?,'N','',0,?,0,0,0,0)"),
            {idFra, e.idEmpresa, e.idSeguro, e.idVisita, serie, numero, e.fecha, obs});

    Money bimp, irpf, importe;
    if (e.modo == Modo::Normal) {
      std::array<double, 4> base{0, 0, 0, 0};
      // Lines are summed per VAT class with SumaBase, and the amounts are computed from those four
      // bases.
      for (const Linea& l : lineas) base[size_t(l.clase)] = SumaBase(base[size_t(l.clase)], l.pvp, l.cant);
      GuardaImportes(IbtFactRw, idFra, CalculaImportes(base, tipos, e.irpf, irpfPor), tipos, e.irpf, irpfPor);
    } else {
      db::Query copia(IbtFactRw);
      // Each copy is a new FRALIN row on the invoice, with the pending line's fields but its own
      // id and pvp. In Copago mode it also carries the original pvp and the share applied; in
      // other modes those two stay null.
      copia.SetSql(QStringLiteral(
          "insert into fralin (id,idfra,idvisita,codser,cant,pvp,idmedico,idempresa,obs,facturara,fecha,formap,baremo,"
          "tarifa,copagopvp,copagopor,ivapor,ivacod) select ?,?,idvisita,codser,cant,?,idmedico,idempresa,obs,facturara,"
          "fecha,formap,baremo,tarifa,?,?,ivapor,ivacod from fralin where id=?"));
      db::Query porServicio(IbtFactRw);
      for (const Linea& l : lineas) {
        Money pvp = l.pvp;
        QVariant copagoPvp, copagoPor;
        if (e.modo == Modo::Copago) {
          int p = e.porCopago;
          // The service's percentage for the visit's insurer and tariff replaces e.porCopago when
          // it is at least 1.
          if (ExecSql(porServicio, QStringLiteral("select porcentaje from serviciocia where cia=? and tarifa=? and codigo=?"),
                      {e.idSeguroVisita, e.idTarifa, l.codser}) &&
              porServicio.Fields(0).AsInt() >= 1)
            p = porServicio.Fields(0).AsInt();
          // Worked shares for p 30: tipo 3 gives 100; tipo 2 gives 70, or 100 when idSeguro2 is 1
          // and the line's facturara is not "S"; any other tipo gives 30.
          int share = p;
          if (e.tipo == 3) share = 100;
          if (e.tipo == 2) {
            share = 100 - p;
            if (e.idSeguro2 == 1) {
              db::Query fa(IbtFactRw);
              ExecSql(fa, QStringLiteral("select facturara from fralin where id=?"), {l.id});
              if (fa.Fields(0).AsString() != QLatin1String("S")) share = 100;
            }
          }
          pvp = Porcentaje3(l.pvp, Money::FromUnits(qint64(share) * Money::kUnits));
          copagoPvp = Num(l.pvp);
          copagoPor = share;
        }
        copia.BindAll({int(db::GenId(IbtFactRw, "IDFRALIN")), idFra, Num(pvp), copagoPvp, copagoPor, l.id});
        copia.Execute();
        bimp += pvp * l.cant;
      }
      // In Copago mode, bimp is rounded to cents once, after the lines are summed, not line by
      // line.
      if (e.modo == Modo::Copago) bimp = bimp.RoundCents();
      if (e.irpf) irpf = Porcentaje2(bimp, irpfPor);
      // These modes have no VAT, so the total is the base less IRPF.
      importe = bimp - irpf;
      ExecSql(q, QStringLiteral("update fracab set bimp1=? where id=?"), {Num(bimp), idFra});
    }
    // Amounts are written here only for modes other than Normal, since GuardaImportes has already
    // written them in Normal mode.
    if (e.modo != Modo::Normal)
      ExecSql(q, QStringLiteral("update fracab set irpfimp=?,irpfpor=?,importe=? where id=?"),
              {Num(irpf), Num(e.irpf ? irpfPor : Money()), Num(importe), idFra});
    // The billing details are stored only when given.
    if (e.datos) {
      const DatosFactura& d = *e.datos;
      ExecSql(q,
              QStringLiteral("insert into datosfactura (idfra,nombre,direccion,direccion2,poblacion,cp,provincia,nif) "
                             "values (?,?,?,?,?,?,?,?)"),
              {idFra, d.nombre, d.direccion, d.direccion2, d.poblacion, d.cp, d.provincia, d.nif});
    }
    unit.Commit();
  });
  if (!ok) {
    // The generator step is not undone along with the unit, so a taken number is offered back. If
    // another issue took a number meanwhile, the lost-number message is appended.
    if (numero > 0)
      if (const QString perdido = DevuelveNumeros(IbtFactRo, e.idEmpresa, serie, numero); !perdido.isEmpty())
        fallo += QStringLiteral("\n\n") + perdido;
    // kTomadas is shown alone; every other failure gets the general heading first.
    if (error) *error = fallo == kTomadas ? fallo : QStringLiteral("Ha ocurrido un error al emitir la factura.\n\n") + fallo;
    return false;
  }
  if (hecha) *hecha = {idFra, serie, numero};
  // The log entry is written only when a log exists, with user 0 when there is no configuration.
  if (klLog) {
    klLog->Usuario(klConfig ? klConfig->Usuario.Id : 0);
    klLog->Accion(12);
    klLog->Comentario(QStringLiteral("VISITA=%1 FRA=%2-%3").arg(e.idVisita).arg(serie).arg(numero));
    klLog->Post();
  }
  return true;
}


QString Tdmf::CompruebaLinea(const LineaServicio& l) {
  QString t;
  // Each missing field adds its own line, so one call lists them all, and an empty result means
  // the line is complete. Only a quantity of exactly 0 is refused.
  if (l.codser.trimmed().isEmpty()) t += QStringLiteral("Introduzca un servicio.\n");
  if (l.cant == 0) t += QStringLiteral("Introduzca las unidades.\n");
  if (l.idMedico <= 0) t += QStringLiteral("Seleccione el médico que realiza el servicio.\n");
  if (l.idEmpresa <= 0) t += QStringLiteral("Seleccione la empresa que factura el servicio.\n");
  if (l.formap <= 0) t += QStringLiteral("Seleccione la forma de pago del servicio.\n");
  return t;
}

bool Tdmf::GuardaLinea(LineaServicio& l, QString* error) {
  if (const QString r = CompruebaLinea(l); !r.isEmpty()) {
    if (error) *error = r;
    return false;
  }
  int id = l.id;
  const bool ok = Escribe(error, [&] {
    db::UnitOfWork unit(IbtFactRw);
    db::Query q(IbtFactRw);
    // The code is stored trimmed and upper-case, and an empty obs as NULL. The list follows the
    // placeholder order of both statements.
    const SqlParams valores{l.idVisita, l.fecha, l.codser.trimmed().toUpper(), l.cant, Num(l.pvp), l.idMedico, l.idEmpresa,
                            l.obs.isEmpty() ? QVariant() : QVariant(l.obs), l.facturara, l.formap, l.baremo, l.tarifa};
    // id 0 means a new line, which gets the next IDFRALIN and starts pending with idfra 0. The id
    // is kept in a local and copied to l only after the write succeeds, so a failed insert leaves
    // l.id at 0.
    if (id == 0) {
      id = int(db::GenId(IbtFactRw, "IDFRALIN"));
      SqlParams p{id};
      p.insert(p.end(), valores.begin(), valores.end());
      ExecSql(q,
              QStringLiteral("insert into fralin (id,idfra,idvisita,fecha,codser,cant,pvp,idmedico,idempresa,obs,facturara,"
                             "formap,baremo,tarifa) values (?,0,?,?,?,?,?,?,?,?,?,?,?,?)"),
              p);
    } else {
      SqlParams p = valores;
      p.push_back(id);
      // Only a line that is still pending can be changed.
      q.SetSql(QStringLiteral("update fralin set idvisita=?,fecha=?,codser=?,cant=?,pvp=?,idmedico=?,idempresa=?,obs=?,"
                              "facturara=?,formap=?,baremo=?,tarifa=? where id=? and idfra=0"));
      q.BindAll(p);
      db::ExecuteOnRow(q);  // invoiced or deleted meanwhile: the conflict message
    }
    unit.Commit();
  });
  if (ok) l.id = id;
  return ok;
}

bool Tdmf::BorraLinea(int id, QString* error) {
  return Escribe(error, [&] {
    db::InUnit(IbtFactRw, [&] {
      // Only a pending line is deleted; as in GuardaLinea, a line invoiced or deleted meanwhile
      // ends in ExecuteOnRow's conflict.
      db::Query q(IbtFactRw, QStringLiteral("delete from fralin where id=? and idfra=0"));
      q.Bind(0, id);
      db::ExecuteOnRow(q);
    });
  });
}

Tdmf::LineaServicio Tdmf::LeeLinea(int id) {
  LineaServicio l;
  db::Query q(IbtFactRo);
  // With no row, the LineaServicio comes back as constructed, without the requested id.
  if (!ExecSql(q, QStringLiteral("select * from fralin where id=?"), {id})) return l;
  l.id = id;
  l.idVisita = q.FieldByName("IDVISITA").AsInt();
  l.fecha = q.FieldByName("FECHA").AsDate();
  l.codser = q.FieldByName("CODSER").AsString();
  l.cant = q.FieldByName("CANT").AsInt();
  l.pvp = Money::FromUnits(q.FieldByName("PVP").AsScaled(4));
  l.idMedico = q.FieldByName("IDMEDICO").AsInt();
  l.idEmpresa = q.FieldByName("IDEMPRESA").AsInt();
  l.formap = q.FieldByName("FORMAP").AsInt();
  l.baremo = q.FieldByName("BAREMO").AsInt();
  l.tarifa = q.FieldByName("TARIFA").AsInt();
  l.obs = q.FieldByName("OBS").AsString();
  l.facturara = q.FieldByName("FACTURARA").AsString();
  return l;
}

namespace {
// Appends its parameters in the order of its placeholders. Callers must add parameters for earlier
// placeholders before calling and parameters for later ones after.
QString DondePendientes(int idVisita, int historia, bool anteriores, SqlParams& p) {
  if (anteriores) {
    p.push_back(historia);
    p.push_back(idVisita);
    return QStringLiteral(" and l.idvisita in (select id from visitas where historia=? and id<=?)");
  }
  p.push_back(idVisita);
  return QStringLiteral(" and l.idvisita=?");
}
}  // namespace

QString Tdmf::LetrasPendientes(int idVisita, int idEmpresa, int historia, bool anteriores) {
  SqlParams p;
  QString sql = QStringLiteral("select distinct l.facturara from fralin l where l.idfra+0=0") +
                DondePendientes(idVisita, historia, anteriores, p);
  if (idEmpresa > 0) {
    sql += QStringLiteral(" and l.idempresa=?");
    p.push_back(idEmpresa);
  }
  bool pax = false, cia = false;
  db::Query q(IbtFactRo);
  // "P" counts for the patient; any other value counts for the insurer.
  for (OpenQuery(q, sql, p); !q.Eof(); q.Next()) (q.Fields(0).AsString() == QLatin1String("P") ? pax : cia) = true;
  // The result is "", "P", "S" or "PS", patient letter first. An idEmpresa of 0 or less takes
  // every company.
  return QString(pax ? QStringLiteral("P") : QString()) + (cia ? QStringLiteral("S") : QString());
}

std::vector<std::pair<int, QString>> Tdmf::EmpresasPendientes(int idVisita, int historia, bool anteriores) {
  SqlParams p;
  // Lists companies with at least one pending line in the chosen visits, ordered by name.
  const QString sql = QStringLiteral("select e.id,e.nombre from empresas e where exists (select 1 from fralin l where "
                                     "l.idempresa=e.id and l.idfra+0=0") +
                      DondePendientes(idVisita, historia, anteriores, p) + QStringLiteral(") order by e.nombre");
  std::vector<std::pair<int, QString>> out;
  db::Query q(IbtFactRo);
  for (OpenQuery(q, sql, p); !q.Eof(); q.Next()) out.emplace_back(q.Fields(0).AsInt(), q.Fields(1).AsString());
  return out;
}

QString Tdmf::TextoTotal(const std::vector<TotalServicios>& g) {
  const auto quien = [](const TotalServicios& t) {
    return t.paxSeg == QLatin1String("P") ? QStringLiteral("paciente") : QStringLiteral("seguro");
  };
  Money importe, iva;
  for (const auto& t : g) {
    importe += t.importe;
    iva += t.importeIva;
  }
  QString s;
  // One group: its amount, plus its VAT and total only when the VAT is above zero.
  if (g.size() == 1) {
    s = QStringLiteral("Importe total de servicios : ") + g[0].importe.Texto();
    if (g[0].importeIva > Money())
      s += QStringLiteral("\nImporte total IVA : ") + g[0].importeIva.Texto() + QStringLiteral("\n\nImporte total : ") +
           (g[0].importe + g[0].importeIva).Texto();
  } else if (g.size() == 2 && g[0].empresa == g[1].empresa) {
    for (size_t i = 0; i < 2; ++i) {
      const TotalServicios& t = g[i];
      s += QStringLiteral("Importe a facturar al %1 : ").arg(quien(t)) + t.importe.Texto();
      if (t.importeIva > Money())
        s += QStringLiteral("\nIVA a facturar al %1 : ").arg(quien(t)) + t.importeIva.Texto() +
             QStringLiteral("\nTotal a facturar al %1 : ").arg(quien(t)) + (t.importe + t.importeIva).Texto();
      s += QStringLiteral("\n\n");
    }
    s += QStringLiteral("Importe total de servicios : ") + importe.Texto();
    if (iva > Money())
      s += QStringLiteral("\nImporte total IVA : ") + iva.Texto() + QStringLiteral("\nImporte total : ") + (importe + iva).Texto();
  } else {
    for (const auto& t : g) {
      s += QStringLiteral("Importe al %1 por\n%2 : ").arg(quien(t), t.empresa) + t.importe.Texto();
      if (t.importeIva > Money()) s += QStringLiteral("\nIVA al %1 por\n%2 : ").arg(quien(t), t.empresa) + t.importeIva.Texto();
      s += QStringLiteral("\n\n");
    }
    s += QStringLiteral("Importe total de servicios : ") + importe.Texto();
    if (iva > Money()) s += QStringLiteral("\nTotal IVA : ") + iva.Texto() + QStringLiteral("\nTotal : ") + (importe + iva).Texto();
  }
  return s;
}

Tdmf::DatosVisita Tdmf::LeeVisita(int id) {
  DatosVisita v;
  v.id = id;
  db::Query q(IbtFactRo);
  // Id 0 or a missing visit leaves only v.id set. A null insurer reads as 1, and a null tariff or
  // copay as 0.
  if (id != 0 && OpenQuery(q, QStringLiteral("select historia,medico,coalesce(seguro,1),coalesce(tarifa,0),coalesce(copagocia,0),"
                                             "fecha from visitas where id=?"),
                           {id})) {
    v.historia = q.Fields(0).AsInt();
    v.medico = q.Fields(1).AsInt();
    v.seguro = q.Fields(2).AsInt();
    v.tarifa = q.Fields(3).AsInt();
    v.copagoCia = q.Fields(4).AsInt();
    v.fecha = q.Fields(5).AsDate();
  }
  return v;
}

void Tdmf::AbreFacturasVisita(db::DataSet& ds, int idVisita) {
  // Opens the invoices whose header names the visit or that hold one of its lines; union drops
  // duplicates. swdatosfra is 1 when the invoice has billing details, and the newest invoices come
  // first.
  OpenDataSet(ds,
              QStringLiteral("select c.*,e.nombre as lknomemp,s.nombre as lknomcia,"
                             "iif(exists(select 1 from datosfactura d where d.idfra=c.id),1,0) as swdatosfra from "
                             "(select id from fracab where idvisita=? union select idfra from fralin where idvisita=? and "
                             "idfra<>0) x join fracab c on c.id=x.id "
                             "left join empresas e on e.id=c.idempresa left join seguros s on s.id=c.idseguro "
                             "order by c.id desc"),
              {idVisita, idVisita});
}

void Tdmf::AbreServiciosVisita(db::DataSet& ds, const DatosVisita& v, bool anteriores) {
  const QString sql = QStringLiteral(
      "select l.*,s.nombre as lknomser,m.nombre as lknommed,e.nombre as lknomempresa,f.nombre as lkformap,"
      "coalesce(s.iva,0) as clase,sg.nombre as nombaremo,t.nombre as nomtarifa from fralin l "
      "left join servicios s on s.codigo=l.codser left join medicos m on m.id=l.idmedico "
      "left join empresas e on e.id=l.idempresa left join formaspago f on f.id=l.formap "
      "left join seguros sg on sg.id=l.baremo left join tarifas t on t.id=l.tarifa where l.idfra+0=0");
  // With anteriores, opens the pending lines of this history's visits up to this one, ordered by
  // visit first; otherwise only this visit's lines, ordered by date.
  if (anteriores)
    OpenDataSet(ds, sql + QStringLiteral(" and l.idvisita in (select id from visitas where historia=? and id<=?) order by "
                                         "l.idvisita,l.fecha,l.id"),
                {v.historia, v.id});
  else
    OpenDataSet(ds, sql + QStringLiteral(" and l.idvisita=? order by l.fecha,l.id"), {v.id});
}
