/*
 * Handles invoices already issued: corrective invoices, an invoice's observations and alternative
 * addressee, and deleting a company's last invoice. Reads and refusing checks run on f_.IbtFactRo,
 * and each write runs through Escribe on f_.IbtFactRw. Rectificar and EliminaUltima run their
 * checks first, commit the reading transaction, and then repeat the deciding condition inside the
 * write, since another workstation may act in between. Numbers come from the per-company
 * generators of Tdmf. A corrective invoice takes the next value of the series' "R" generator, and
 * deleting the last invoice steps the generator back when it still stands at that number.
 * Successful corrections and deletions are logged as actions 13 and 52.
 */
#include "billing/tdmfacturas.h"

#include "billing/escritura.h"
#include "core/db/query.h"
#include "core/db/unitofwork.h"
#include "core/dbhelpers.h"
#include "core/guard.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/tkllog.h"

namespace {

// The day/month/year form used in every text this file builds, such as the correction note and the
// deletion log entry.
QString Fecha(const QDate& d) { return d.toString(QStringLiteral("dd/MM/yyyy")); }

// Does nothing when there is no activity log, and records user 0 when there is no configuration,
// so callers can log without checking either.
void Log(int accion, const QString& comentario) {
  if (!klLog) return;
  klLog->Usuario(klConfig ? klConfig->Usuario.Id : 0);
  klLog->Accion(accion);
  klLog->Comentario(comentario);
  klLog->Post();
}

// Sets the text only when the caller passed somewhere to put it, and always gives false, so a
// refusal can be written as one return statement.
bool Rehusa(QString* error, const QString& texto) {
  if (error) *error = texto;
  return false;
}

// Copies every line of the invoice given by the second parameter to the invoice given by the
// first, each under a new id from the IDFRALIN generator and in the original id order. %1 is the
// quantity expression and %2 the two VAT columns. Rectificar uses it with -cant and the original
// VAT for the corrective lines, and with cant and nulls under invoice 0 to make pending copies.
const char* kCopiaLineas =
    "insert into fralin (id,idfra,idvisita,codser,cant,pvp,idmedico,idempresa,obs,facturara,fecha,formap,baremo,tarifa,"
    "copagopvp,copagopor,ivacod,ivapor) select gen_id(idfralin,1),?,idvisita,codser,%1,pvp,idmedico,idempresa,obs,"
    "facturara,fecha,formap,baremo,tarifa,copagopvp,copagopor,%2 from fralin where idfra=? order by id";

}  // namespace

QString TdmFacturas::ObsRectificacion(const QString& serie, qint64 factura, const QDate& fecha) {
  return QStringLiteral("Rectificación de la factura %1-%2 de fecha %3").arg(serie).arg(factura).arg(Fecha(fecha));
}

QString TdmFacturas::TextoOtroUsuario() {
  return QStringLiteral("Mientras estaba en esta pantalla otro usuario ha creado una factura posterior en esta empresa/profesional.");
}

// Gives the reason the invoice cannot be corrected, or empty when it can. An invoice already
// marked 'S' or itself corrective ('R') is refused. The last check looks ahead one number: if the
// "R" generator stands at 9 and series "AR" already holds invoice 10, the number the correction
// would take is already used.
QString TdmFacturas::CompruebaRectificacion(int idFra) {
  db::Query q(f_.IbtFactRo);
  if (!ExecSql(q, QStringLiteral("select idempresa,coalesce(rect,'N') from fracab where id=?"), {idFra}))
    return QStringLiteral("La factura no existe.");
  const int idEmpresa = q.Fields(0).AsInt();
  if (q.Fields(1).AsString() == QLatin1String("S")) return QStringLiteral("Esta factura ya está rectificada.");
  if (q.Fields(1).AsString() == QLatin1String("R")) return QStringLiteral("No se puede rectificar una factura rectificativa.");
  if (!ExecSql(q, QStringLiteral("select nombre,serie from empresas where id=?"), {idEmpresa}))
    return QStringLiteral("No se encuentra la empresa %1").arg(idEmpresa);
  const QString nombre = q.Fields(0).AsString(), serie = q.Fields(1).AsString().trimmed();
  if (serie.isEmpty()) return QStringLiteral("La empresa %1 no tiene definida su serie de facturación.").arg(nombre);
  const qint64 n = Tdmf::ValorGenerador(f_.IbtFactRo, idEmpresa, serie, true);
  if (ExecSql(q, QStringLiteral("select 1 from fracab where serie=? and factura=?"), {serie + QLatin1Char('R'), n + 1}))
    return Tdmf::TextoContadores(nombre);
  return {};
}

// The check runs on the reading transaction before that transaction is committed. The write then
// takes the number and flags the original, so two workstations correcting the same invoice cannot
// both succeed. *hecha is filled only on success.
bool TdmFacturas::Rectificar(int idFra, const QDate& fecha, const QByteArray& obs, Tdmf::Emitida* hecha, QString* error) {
  if (const QString r = CompruebaRectificacion(idFra); !r.isEmpty()) return Rehusa(error, r);
  f_.IbtFactRo.Commit();
  QString serieR;
  qint64 numero = 0;
  int idNueva = 0, idVisita = 0;
  QString fallo;
  const bool ok = Escribe(&fallo, [&] {
    db::UnitOfWork unit(f_.IbtFactRw, db::UnitEnd::Hard);
    db::Query q(f_.IbtFactRw);
    ExecSql(q, QStringLiteral("select e.id,e.serie,c.idvisita from fracab c join empresas e on e.id=c.idempresa where c.id=?"),
            {idFra});
    const int idEmpresa = q.Fields(0).AsInt();
    serieR = q.Fields(1).AsString().trimmed() + QLatin1Char('R');
    idVisita = q.Fields(2).AsInt();
    // chopped(1) takes the "R" off again, because NombreGenerador adds it itself when
    // rectificativa is true.
    const QString generador = Tdmf::NombreGenerador(idEmpresa, serieR.chopped(1), true);
    numero = db::GenId(f_.IbtFactRw, generador);
    // Corrected or taken by another workstation meanwhile: nothing is written.
    q.SetSql(QStringLiteral("update fracab set rect='S',serier=?,facturar=? where id=? and coalesce(rect,'N')='N'"));
    q.BindAll({serieR, numero, idFra});
    db::ExecuteOnRow(q);
    idNueva = int(db::GenId(f_.IbtFactRw, "IDFRACAB"));
    // The corrective header negates every amount and keeps the VAT rates. It stores the original's
    // series and number in SERIER/FACTURAR, which is how UltimaFactura later finds the invoice it
    // corrects. Empty observations are stored as null.
    ExecSql(q,
            QStringLiteral("insert into fracab (id,idempresa,idseguro,idvisita,serie,factura,fecha,importe,bimp1,irpfimp,"
                           "irpfpor,baseimp0,baseimp1,baseimp2,baseimp3,iva1,iva2,iva3,impiva1,impiva2,impiva3,rect,serier,"
                           "facturar,obs) select ?,idempresa,idseguro,idvisita,?,?,?,-importe,-bimp1,-irpfimp,irpfpor,"
                           "-baseimp0,-baseimp1,-baseimp2,-baseimp3,iva1,iva2,iva3,-impiva1,-impiva2,-impiva3,'R',serie,"
                           "factura,? from fracab where id=?"),
            {idNueva, serieR, numero, fecha, obs.isEmpty() ? QVariant() : QVariant(obs), idFra});
    ExecSql(q, QString::fromLatin1(kCopiaLineas).arg(QStringLiteral("-cant"), QStringLiteral("ivacod,ivapor")), {idNueva, idFra});
    // Outside co-payment mode, the services are copied once more at their positive quantity,
    // pending under invoice 0 with no VAT, so they can be invoiced again.
    if (!(klConfig && klConfig->Consulta.swCopago))
      ExecSql(q, QString::fromLatin1(kCopiaLineas).arg(QStringLiteral("cant"), QStringLiteral("null,null")), {0, idFra});
    ExecSql(q,
            QStringLiteral("insert into datosfactura (idfra,nombre,direccion,direccion2,poblacion,cp,provincia,nif) "
                           "select ?,nombre,direccion,direccion2,poblacion,cp,provincia,nif from datosfactura where idfra=?"),
            {idNueva, idFra});
    unit.Commit();
  });
  if (!ok) return Rehusa(error, QStringLiteral("Ha ocurrido un error al rectificar la factura.\n\n") + fallo);
  if (hecha) *hecha = {idNueva, serieR, numero};
  Log(13, QStringLiteral("VISITA=%1 FRA=%2-%3").arg(idVisita).arg(serieR).arg(numero));
  return true;
}

// Empty when the invoice id does not exist.
std::optional<TdmFacturas::Numero> TdmFacturas::LeeNumero(int idFra) {
  db::Query q(f_.IbtFactRo);
  if (!ExecSql(q, QStringLiteral("select serie,factura,fecha,obs from fracab where id=?"), {idFra})) return std::nullopt;
  return Numero{q.Fields(0).AsString(), q.Fields(1).AsInt64(), q.Fields(2).AsDate(), q.Fields(3).AsBytes()};
}

bool TdmFacturas::GuardaObs(int idFra, const QByteArray& obs, QString* error) {
  return Escribe(error, [&] {
    db::InUnit(f_.IbtFactRw, [&] {
      db::Query q(f_.IbtFactRw, QStringLiteral("update fracab set obs=? where id=?"));
      q.BindAll({obs.isEmpty() ? QVariant() : QVariant(obs), idFra});
      db::ExecuteOnRow(q);
    });
  });
}

// Empty when the invoice has no alternative addressee. The postcode alone is trimmed.
std::optional<Tdmf::DatosFactura> TdmFacturas::LeeDatosFra(int idFra) {
  db::Query q(f_.IbtFactRo);
  if (!ExecSql(q, QStringLiteral("select nombre,direccion,direccion2,cp,poblacion,provincia,nif from datosfactura where idfra=?"),
               {idFra}))
    return std::nullopt;
  Tdmf::DatosFactura d;
  d.nombre = q.Fields(0).AsString();
  d.direccion = q.Fields(1).AsString();
  d.direccion2 = q.Fields(2).AsString();
  d.cp = q.Fields(3).AsString().trimmed();
  d.poblacion = q.Fields(4).AsString();
  d.provincia = q.Fields(5).AsString();
  d.nif = q.Fields(6).AsString();
  return d;
}

// Collects every missing field, one message per line, so the user sees them all at once. The
// second address line is optional.
QString TdmFacturas::CompruebaDatosFra(const Tdmf::DatosFactura& d) {
  QString t;
  const auto falta = [&t](const QString& v, const char* texto) {
    if (v.trimmed().isEmpty()) t += QString::fromUtf8(texto) + QLatin1Char('\n');
  };
  falta(d.nombre, "Debe introducir el nombre.");
  falta(d.direccion, "Debe introducir la dirección.");
  falta(d.cp, "Debe introducir el código postal.");
  falta(d.poblacion, "Debe introducir la población.");
  falta(d.provincia, "Debe introducir la provincia.");
  falta(d.nif, "Debe introducir el NIF.");
  return t;
}

// Validation comes first, so an incomplete addressee is refused before any write. The name and NIF
// are trimmed and upper-cased, and the other fields are stored as given. The single statement
// inserts or replaces the row of that invoice.
bool TdmFacturas::GuardaDatosFra(int idFra, const Tdmf::DatosFactura& d, QString* error) {
  if (const QString r = CompruebaDatosFra(d); !r.isEmpty()) return Rehusa(error, r);
  return Escribe(error, [&] {
    db::InUnit(f_.IbtFactRw, [&] {
      db::Query q(f_.IbtFactRw);
      ExecSql(q,
              QStringLiteral("update or insert into datosfactura (idfra,nombre,direccion,direccion2,poblacion,cp,provincia,nif) "
                             "values (?,?,?,?,?,?,?,?) matching (idfra)"),
              {idFra, d.nombre.trimmed().toUpper(), d.direccion, d.direccion2, d.poblacion, d.cp, d.provincia,
               d.nif.trimmed().toUpper()});
    });
  });
}

bool TdmFacturas::BorraDatosFra(int idFra, QString* error) {
  return Escribe(error, [&] {
    db::InUnit(f_.IbtFactRw, [&] {
      db::Query q(f_.IbtFactRw);
      ExecSql(q, QStringLiteral("delete from datosfactura where idfra=?"), {idFra});
    });
  });
}

// Describes the company's newest invoice by id for the delete confirmation, with the fields
// EliminaUltima needs. When there is no invoice, only texto is set and id stays 0. A corrective
// invoice is deletable only when the invoice it corrects is found through SERIER/FACTURAR. A visit
// id of -1 marks a monthly invoice to an insurer. Insurer 1 is shown as "PRIVADO".
TdmFacturas::Ultima TdmFacturas::UltimaFactura(int idEmpresa) {
  Ultima u;
  db::Query q(f_.IbtFactRo);
  if (!ExecSql(q,
               QStringLiteral("select first 1 id,serie,factura,serier,facturar,fecha,idvisita,idseguro,coalesce(rect,'N'),"
                              "importe from fracab where idempresa=? order by id desc"),
               {idEmpresa})) {
    u.texto = QStringLiteral("No hay ninguna factura emitida en esta empresa / profesional.");
    return u;
  }
  u.id = q.Fields(0).AsInt();
  u.serie = q.Fields(1).AsString();
  u.factura = q.Fields(2).AsInt64();
  const QString serier = q.Fields(3).AsString();
  const qint64 facturar = q.Fields(4).AsInt64();
  u.fecha = q.Fields(5).AsDate();
  u.idVisita = q.Fields(6).AsInt();
  u.idSeguro = q.Fields(7).AsInt();
  u.rect = q.Fields(8).AsString();
  u.importe = Money::FromUnits(q.Fields(9).AsScaled(4));
  QStringList t{QStringLiteral("Factura : %1-%2").arg(u.serie).arg(u.factura), QStringLiteral("Fecha : ") + Fecha(u.fecha),
                QStringLiteral("Importe : ") + u.importe.Texto()};
  u.eliminable = true;
  if (u.rect == QLatin1String("R")) {
    t << QStringLiteral("Tipo de factura : Rectificativa");
    if (ExecSql(q, QStringLiteral("select id from fracab where serie=? and factura=?"), {serier, facturar})) {
      u.idFraPositiva = q.Fields(0).AsInt();
      t << QStringLiteral(
          "IMPORTANTE : al eliminar una factura rectificativa NO se eliminan los servicios pendientes de facturar que se "
          "crean cuando se emite la factura rectificativa. Si procede, deberá eliminarlos manualmente.");
    } else {
      u.eliminable = false;
    }
  }
  if (u.idVisita == -1) {
    t << QStringLiteral("Tipo de factura : Mensual");
    t << (ExecSql(q, QStringLiteral("select nombre from seguros where id=?"), {u.idSeguro})
              ? QStringLiteral("Factura emitida a : ") + q.Fields(0).AsString()
              : QStringLiteral("Factura emitida a : Seguro no encontrado."));
  } else {
    t << QString() << QStringLiteral("Datos de la visita:") << QString();
    ExecSql(q,
            QStringLiteral("select v.fecha,m.nombre,p.appnom,s.nombre from visitas v left join pacientes p on "
                           "p.historia=v.historia left join seguros s on s.id=? left join medicos m on m.id=v.medico where "
                           "v.id=?"),
            {u.idSeguro, u.idVisita});
    t << QStringLiteral("Nº : %1").arg(u.idVisita) << QStringLiteral("Fecha : ") + Fecha(q.Fields(0).AsDate())
      << QStringLiteral("Médico : ") + q.Fields(1).AsString() << QStringLiteral("Paciente : ") + q.Fields(2).AsString()
      << QStringLiteral("Factura emitida a : ") + (u.idSeguro == 1 ? QStringLiteral("PRIVADO") : q.Fields(3).AsString());
  }
  u.texto = t.join(QLatin1Char('\n'));
  return u;
}

// Only user id -1 may delete. Several checks refuse as another user's doing: the invoice is no
// longer the newest, its series does not match the company's (plus "R" when corrective), or the
// generator has moved past its number. Any collection, in COBLIN or in the header's collected
// fields, also refuses.
bool TdmFacturas::EliminaUltima(int idEmpresa, int idFra, QString* error) {
  if (!klConfig || klConfig->Usuario.Id != -1)
    return Rehusa(error, QStringLiteral("Sólo el Administrador puede acceder a esta opción."));
  const Ultima u = UltimaFactura(idEmpresa);
  if (u.id != idFra) return Rehusa(error, TextoOtroUsuario());
  if (u.rect == QLatin1String("R") && u.idFraPositiva == 0)
    return Rehusa(error, QStringLiteral("No se encuentra la factura correspondiente a esta rectificativa."));
  db::Query q(f_.IbtFactRo);
  ExecSql(q, QStringLiteral("select nombre,serie from empresas where id=?"), {idEmpresa});
  const QString nombre = q.Fields(0).AsString(), serie = q.Fields(1).AsString().trimmed();
  const bool rectificativa = u.rect == QLatin1String("R");
  if (serie.isEmpty() || u.serie != (rectificativa ? serie + QLatin1Char('R') : serie) ||
      Tdmf::ValorGenerador(f_.IbtFactRo, idEmpresa, serie, rectificativa) != u.factura)
    return Rehusa(error, TextoOtroUsuario());
  if (ExecSql(q, QStringLiteral("select 1 from coblin where idfra=? union select 1 from fracab where id=? and "
                                "(coalesce(impcobrado,0)<>0 or coalesce(impcobradoinc,0)<>0 or coalesce(numcobro,0)<>0)"),
              {idFra, idFra}))
    return Rehusa(error, QStringLiteral("Esta factura tiene cobros y no se puede eliminar."));
  const QString generador = Tdmf::NombreGenerador(idEmpresa, serie, rectificativa);
  f_.IbtFactRo.Commit();
  const bool ok = Escribe(error, [&] {
    db::UnitOfWork unit(f_.IbtFactRw, db::UnitEnd::Hard);
    db::Query w(f_.IbtFactRw);
    // Still this company's last invoice: nobody issued or deleted one meanwhile.
    if (!ExecSql(w, QStringLiteral("select 1 from fracab where id=? and not exists (select 1 from fracab where idempresa=? and id>?)"),
                 {idFra, idEmpresa, idFra}))
      throw db::Error(TextoOtroUsuario(), db::kClientError);
    // A corrective invoice's lines, and in co-payment mode the copies an issue made, go; otherwise
    // the services become pending again.
    if (rectificativa || (klConfig->Consulta.swCopago))
      ExecSql(w, QStringLiteral("delete from fralin where idfra=?"), {idFra});
    else
      ExecSql(w, QStringLiteral("update fralin set idfra=0,ivacod=null,ivapor=null where idfra=?"), {idFra});
    w.SetSql(QStringLiteral("delete from fracab where id=?"));
    w.BindAll({idFra});
    db::ExecuteOnRow(w);
    ExecSql(w, QStringLiteral("delete from datosfactura where idfra=?"), {idFra});
    // Clears the correction mark on the original invoice, so it can be corrected again.
    if (rectificativa)
      ExecSql(w, QStringLiteral("update fracab set rect='N',serier=null,facturar=0 where id=?"), {u.idFraPositiva});
    unit.Commit();
  });
  if (!ok) return false;
  // The generator steps back only after the delete committed, and only if it still shows the
  // deleted number. If invoice A-57 was deleted with the generator at 57, it returns to 56 and the
  // next issue reuses 57. Had someone taken 58 meanwhile, it stays.
  Try(nullptr, [&] {
    if (Tdmf::ValorGenerador(f_.IbtFactRo, idEmpresa, serie, rectificativa) == u.factura) db::GenId(f_.IbtFactRo, generador, -1);
    f_.IbtFactRo.Commit();
  });
  Log(52, QStringLiteral(" VISITA=%1 FRA=%2-%3 FECHAFRA=%4 EMP=%5").arg(u.idVisita).arg(u.serie).arg(u.factura).arg(Fecha(u.fecha), nombre));
  return true;
}
