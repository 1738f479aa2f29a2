/*
 * Implements TdmRecetas over the Tdm->Ibt database. Row reads are wrapped in Try, which gives
 * false and fills *error on a failure. Writes run inside MainUnit, so each save, delete, import or
 * settings change is one unit taken back whole when its body throws. Rejections are thrown by
 * Rechaza, and database errors propagate the same way. Official numbers are RECETAS_IMP2 rows
 * under a RECETAS_IMP batch header: Guarda takes one through TomaDelPool, Elimina can return it,
 * and Importa adds a whole batch. Own numbers come from NumeroPropio and are checked against
 * RECETAS.
 */
#include "recetas/tdmrecetas.h"

#include <QSet>
#include <stdexcept>

#include "core/db/cp1252.h"
#include "core/db/database.h"
#include "core/db/query.h"
#include "core/dbhelpers.h"
#include "core/guard.h"
#include "core/tdm.h"
#include "core/texthelpers.h"

namespace {

// Server error codes meaning a row is locked or changed by another transaction. Only these make
// TomaDelPool try another row instead of failing.
constexpr long kDeadlock = 335544336, kLockConflict = 335544345, kUpdateConflict = 335544451;

bool Ocupada(const db::Error& e) {
  return e.HasCode(kDeadlock) || e.HasCode(kLockConflict) || e.HasCode(kUpdateConflict);
}

// Throws the user-facing text as std::runtime_error, which stops the Try or MainUnit body at that
// point.
[[noreturn]] void Rechaza(const QString& texto) { throw std::runtime_error(texto.toStdString()); }

// Texto reads a CP1252 blob and gives an empty string for null. Blob and Fecha store empty text
// and invalid dates as null, so Carga reads them back as empty and invalid.
QString Texto(const db::Field& f) { return f.IsNull() ? QString() : db::FromCp1252(f.AsBytes()); }
QVariant Blob(const QString& s) { return s.isEmpty() ? QVariant() : QVariant(db::ToCp1252(s)); }
QVariant Fecha(const QDate& d) { return d.isValid() ? QVariant(d) : QVariant(); }

// A delete ... returning that removed exactly one row; the server answers nulls when it removed none.
bool Borrada(db::Query& q, const QString& sql, const SqlParams& p) {
  return ExecSql(q, sql, p) && !q.Fields(0).IsNull();
}

// The taken pool row: number, verification code and batch id, which Guarda copies into the new
// prescription.
struct NumeroTomado {
  QString numero, cve;
  int idImp = 0;
};

// Takes one row of the doctor's pool: the first in order that no other workstation holds.
NumeroTomado TomaDelPool(db::Query& q, int idMedico) {
  NumeroTomado t;
  auto lee = [&] {
    t.numero = q.Fields(0).AsString();
    t.cve = q.Fields(1).AsString();
    t.idImp = q.Fields(2).AsInt();
  };
  // The fast path deletes the first row in pool order and returns it. A plain miss means the pool
  // is empty and is rejected with kSinRecetas. As a runtime_error, that rejection passes the
  // db::Error handler untouched.
  try {
    if (Borrada(q, "delete from recetas_imp2 where idmed=? order by idimp,numero rows 1 returning numero,cve,idimp",
                {idMedico})) {
      lee();
      return t;
    }
    Rechaza(kSinRecetas);
  } catch (const db::Error& e) {
    // Only lock conflicts fall through to the scan below; any other database error goes up to
    // Guarda's unit of work.
    if (!Ocupada(e)) throw;
  }
  // The first rows are being taken by another workstation: the next free one, a few at a time.
  int desde = 0;
  // Pages of 50 numbers are read in the same order with a separate query: desde 0 reads rows 1 to
  // 50, desde 50 reads rows 51 to 100. Each candidate is deleted by its exact number, and one
  // already gone or still locked just moves on to the next.
  for (;;) {
    std::vector<QString> candidatos;
    db::Query s(Tdm->Ibt);
    if (OpenQuery(s,
                  QString("select numero from recetas_imp2 where idmed=? order by idimp,numero rows %1 to %2")
                      .arg(desde + 1)
                      .arg(desde + 50),
                  {idMedico}))
      for (; !s.Eof(); s.Next()) candidatos.push_back(s.Fields(0).AsString());
    // An empty page means every listed row was tried or the pool is empty, so no number is
    // available.
    if (candidatos.empty()) Rechaza(kSinRecetas);
    for (const QString& n : candidatos) {
      try {
        if (Borrada(q, "delete from recetas_imp2 where idmed=? and numero=? returning numero,cve,idimp",
                    {idMedico, n})) {
          lee();
          return t;
        }
      } catch (const db::Error& e) {
        if (!Ocupada(e)) throw;
      }
    }
    // The next page starts after the rows just tried.
    desde += int(candidatos.size());
  }
}

// True when any stored prescription already has the number; Guarda uses it to step own numbers
// past collisions.
bool NumeroUsado(db::Query& q, const QString& numero) {
  return ExecSql(q, "select first 1 1 from recetas where numero=?", {numero});
}

}  // namespace

// Both the prescription date and the creation date start as hoy. The record keeps id 0 and has no
// number until Guarda stores it.
TReceta TdmRecetas::Nueva(int idVisita, int idMedico, const QDate& hoy) {
  TReceta r;
  r.idVisita = idVisita;
  r.idMedico = idMedico;
  r.envases = 1;
  r.fecha = hoy;
  r.fecIns = hoy;
  return r;
}

bool TdmRecetas::Carga(int id, TReceta* r, QString* error) {
  return Try(error, [&] {
    db::Query q(Tdm->Ibt);
    if (!OpenQuery(q,
                   "select id,idvisita,idmedico,envases,prescripcion,duracion,posologia,posuni,pospauta,fecha,"
                   "infofarmaceutico,infopax,diagnostico,fecins,idimp,numero,cve from recetas where id=?",
                   {id}))
      Rechaza("La receta ya no existe.");
    // Fields go into a local copy, and *r is assigned only at the end. A missing id or a read
    // failure therefore leaves *r as it was, and null dates stay invalid.
    TReceta x;
    x.id = q.Fields(0).AsInt();
    x.idVisita = q.Fields(1).AsInt();
    x.idMedico = q.Fields(2).AsInt();
    x.envases = q.Fields(3).AsInt();
    x.prescripcion = Texto(q.Fields(4));
    x.duracion = q.Fields(5).AsString();
    x.posologia = q.Fields(6).AsString();
    x.posUni = q.Fields(7).AsString();
    x.posPauta = q.Fields(8).AsString();
    if (!q.Fields(9).IsNull()) x.fecha = q.Fields(9).AsDate();
    x.infoFarmaceutico = Texto(q.Fields(10));
    x.infoPax = Texto(q.Fields(11));
    x.diagnostico = q.Fields(12).AsString();
    if (!q.Fields(13).IsNull()) x.fecIns = q.Fields(13).AsDate();
    x.idImp = q.Fields(14).AsInt();
    x.numero = q.Fields(15).AsString();
    x.cve = q.Fields(16).AsString();
    *r = x;
  });
}

QString TdmRecetas::Faltan(const TReceta& r, const TRecetaComprueba& c) {
  // Each missing item appends its message and CR LF. For example, envases 0 with an invalid fecha
  // gives "Introduzca el nº de envases/unidades.\r\nIntroduzca la fecha de la receta.\r\n". Only
  // envases exactly 0 is flagged, and the prescription counts as missing when NormalizeSpaces
  // leaves it empty.
  QString t;
  auto falta = [&t](const char* s) { t += QString::fromUtf8(s) + "\r\n"; };
  if (r.envases == 0) falta("Introduzca el nº de envases/unidades.");
  if (NormalizeSpaces(r.prescripcion).isEmpty()) falta("Introduzca la prescripción.");
  if (c.duracion && r.duracion.trimmed().isEmpty()) falta("Introduzca la duración.");
  if (c.posologia && r.posologia.trimmed().isEmpty()) falta("Introduzca la posología.");
  if (c.unidades && r.posUni.trimmed().isEmpty()) falta("Introduzca las unidades.");
  if (c.pauta && r.posPauta.trimmed().isEmpty()) falta("Introduzca la pauta.");
  if (!r.fecha.isValid()) falta("Introduzca la fecha de la receta.");
  return t;
}

bool TdmRecetas::Guarda(TReceta& r, bool oficial, const QDateTime& ahora, QString* error) {
  // Work happens on the copy x, and r takes it only when MainUnit succeeds. An id, number or code
  // taken inside a failed unit therefore never reaches the caller.
  TReceta x = r;
  const bool ok = MainUnit(
      [&] {
        db::Query q(Tdm->Ibt);
        // The ten editable columns in table order. The update appends the id, and the insert
        // places them between its leading and trailing columns.
        const SqlParams datos = {x.envases,       Blob(x.prescripcion), x.duracion,     x.posologia,
                                 x.posUni,        x.posPauta,           Fecha(x.fecha), Blob(x.infoFarmaceutico),
                                 Blob(x.infoPax), x.diagnostico};
        if (x.id != 0) {
          SqlParams p = datos;
          p.push_back(x.id);
          ExecSql(q,
                  "update recetas set envases=?,prescripcion=?,duracion=?,posologia=?,posuni=?,pospauta=?,fecha=?,"
                  "infofarmaceutico=?,infopax=?,diagnostico=? where id=?",
                  p);
          // The update changes only these columns, so number, code, batch, visit, doctor and
          // creation date keep their stored values. A missing row is rejected instead of passing
          // as success.
          if (q.RowsAffected() != 1) Rechaza("La receta ya no existe.");
          return;
        }
        if (oficial) {
          // The number is taken inside the same unit as the insert, so a failed insert puts the
          // pool row back when the unit is taken back.
          const NumeroTomado t = TomaDelPool(q, x.idMedico);
          x.numero = t.numero;
          x.cve = t.cve;
          x.idImp = t.idImp;
        } else {
          QDateTime t = ahora;
          // If NumeroPropio(ahora, idVisita) is already in RECETAS, the time moves on one second
          // and the number is rebuilt, repeating until a free one is found. An own number is its
          // own verification code and has batch 0.
          x.numero = NumeroPropio(t, x.idVisita);
          while (NumeroUsado(q, x.numero)) {
            t = t.addSecs(1);
            x.numero = NumeroPropio(t, x.idVisita);
          }
          x.cve = x.numero;
          x.idImp = 0;
        }
        // The id comes from the IDRECETAS generator before the insert, so x.id is known to the
        // caller afterwards.
        ExecSql(q, "select gen_id(IDRECETAS,1) from rdb$database");
        x.id = q.Fields(0).AsInt();
        // Insert order: id, visit, doctor, idempresa 0 and codigo " ", then the ten shared values,
        // then fecIns, batch, number and code. These nineteen values match the nineteen
        // placeholders.
        SqlParams p = {x.id, x.idVisita, x.idMedico, 0, QString(" ")};
        p.insert(p.end(), datos.begin(), datos.end());
        p.insert(p.end(), {Fecha(x.fecIns), x.idImp, x.numero, x.cve});
        ExecSql(q,
                "insert into recetas (id,idvisita,idmedico,idempresa,codigo,envases,prescripcion,duracion,posologia,"
                "posuni,pospauta,fecha,infofarmaceutico,infopax,diagnostico,fecins,idimp,numero,cve) "
                "values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                p);
      },
      error);
  if (ok) r = x;
  return ok;
}

bool TdmRecetas::Elimina(int id, bool recuperar, QString* error) {
  return MainUnit(
      [&] {
        db::Query q(Tdm->Ibt);
        // The delete returns the removed row's batch, doctor, number and code, which is all that
        // is needed to rebuild its pool row.
        if (!Borrada(q, "delete from recetas where id=? returning id,idimp,idmedico,numero,cve", {id}))
          Rechaza("La receta ya no existe.");
        const int idImp = q.Fields(1).AsInt();
        const int idMedico = q.Fields(2).AsInt();
        const QString numero = q.Fields(3).AsString(), cve = q.Fields(4).AsString();
        // Own numbers carry batch 0 and are not returned to the pool. An empty code goes back as
        // null, the way Importa stores it.
        if (recuperar && idImp >= 1)
          ExecSql(q, "insert into recetas_imp2 (idimp,idmed,numero,cve) values (?,?,?,?)",
                  {idImp, idMedico, numero, cve.isEmpty() ? QVariant() : QVariant(cve)});
      },
      error);
}

int TdmRecetas::Disponibles(int idMedico, QString* error) {
  // n starts at -1 and -1 is returned when Try fails, so callers can tell a failure from an empty
  // pool, which gives 0.
  int n = -1;
  if (!Try(error, [&] {
        db::Query q(Tdm->Ibt);
        ExecSql(q, "select count(*) from recetas_imp2 where idmed=?", {idMedico});
        n = q.Fields(0).AsInt();
      }))
    return -1;
  return n;
}

bool TdmRecetas::UsaOficiales(int idMedico, QString* error) {
  bool si = false;
  Try(error, [&] {
    db::Query q(Tdm->Ibt);
    // A missing doctor or a failed read gives false, the own-number mode.
    si = ExecSql(q, "select tiporeceta from medicos where id=?", {idMedico}) && q.Fields(0).AsString() == "O";
  });
  return si;
}

QString TdmRecetas::NumeroPropio(const QDateTime& t, int idVisita) {
  // For example, idVisita 1234567 keeps 234567 and 42 becomes 000042. With the twelve date-time
  // digits, every number is 18 characters.
  return t.toString("yyMMddHHmmss") + QString::number(idVisita % 1000000).rightJustified(6, '0');
}

bool TdmRecetas::Bloqueada(const QDate& fecIns, int dias, const QDate& hoy) {
  // For example, dias 7 with fecIns 10 days before hoy gives 10 >= 7, so it is locked; 6 days
  // before is still open. An invalid fecIns counts from a fixed early date, so it is locked for
  // any positive dias with a current hoy.
  if (dias <= 0) return false;
  const QDate desde = fecIns.isValid() ? fecIns : QDate(1899, 12, 30);
  return desde.daysTo(hoy) >= dias;
}

bool TdmRecetas::Lista(int idVisita, int historia, bool todas, std::vector<TRecetaFila>* filas, QString* error) {
  return Try(error, [&] {
    filas->clear();
    db::Query q(Tdm->Ibt);
    const QString campos =
        "select r.id,r.idvisita,r.idmedico,r.envases,r.fecha,r.fecins,m.nombre,r.numero,r.prescripcion ";
    const QString medico = "left join medicos m on m.id=r.idmedico ";
    // All of the patient's: from the patient's visits to their prescriptions, each through its index.
    const bool hay =
        todas ? OpenQuery(q,
                          campos + "from visitas v join recetas r on r.idvisita=v.id " + medico +
                              "where v.historia=? order by r.idvisita desc,r.id desc",
                          {historia})
              : OpenQuery(q,
                          campos + "from recetas r " + medico + "where r.idvisita=? order by r.idvisita desc,r.id desc",
                          {idVisita});
    // No rows leaves filas empty, as cleared above, and still returns success.
    if (!hay) return;
    for (; !q.Eof(); q.Next()) {
      TRecetaFila f;
      f.id = q.Fields(0).AsInt();
      f.idVisita = q.Fields(1).AsInt();
      f.idMedico = q.Fields(2).AsInt();
      f.envases = q.Fields(3).AsInt();
      if (!q.Fields(4).IsNull()) f.fecha = q.Fields(4).AsDate();
      if (!q.Fields(5).IsNull()) f.fecIns = q.Fields(5).AsDate();
      // A prescription whose doctor row is missing shows "No encontrado". The list text is cut at
      // 100 characters without Resumen's ellipsis.
      f.medico = q.Fields(6).IsNull() ? QString("No encontrado") : q.Fields(6).AsString();
      f.numero = q.Fields(7).AsString();
      f.prescripcion = Texto(q.Fields(8)).left(100);
      filas->push_back(f);
    }
  });
}

QString TdmRecetas::DatosPaciente(int idVisita, QString* error) {
  QString t;
  Try(error, [&] {
    db::Query q(Tdm->Ibt);
    // Three lines joined by CR LF. A null birth date leaves the middle line empty, and no matching
    // visit or patient leaves the whole text empty.
    if (OpenQuery(q,
                  "select p.appnom,p.fnaci,p.dni from visitas v join pacientes p on v.historia=p.historia where v.id=?",
                  {idVisita}))
      t = q.Fields(0).AsString() + "\r\n" +
          (q.Fields(1).IsNull() ? QString() : QString::number(q.Fields(1).AsDate().year())) + "\r\n" +
          q.Fields(2).AsString();
  });
  return t;
}

QString TdmRecetas::NombrePaciente(int historia, QString* error) {
  QString t;
  Try(error, [&] {
    db::Query q(Tdm->Ibt);
    if (OpenQuery(q, "select appnom from pacientes where historia=?", {historia})) t = q.Fields(0).AsString();
  });
  return t;
}

TRecetaComprueba TdmRecetas::Comprueba(int idMedico) {
  // Any stored value other than "S" turns that check off.
  auto si = [idMedico](const char* clave) { return Tdm->LoadCfgStr(clave, "S", idMedico, true) == "S"; };
  TRecetaComprueba c;
  c.duracion = si("RecetasTestDuracion");
  c.posologia = si("RecetasTestPosologia");
  c.unidades = si("RecetasTestUnidades");
  c.pauta = si("RecetasTestPauta");
  return c;
}

QString TdmRecetas::DatosPrescriptor(int idImp, int idMedico, TDatosPrescriptor* d, QString* error) {
  QString t;
  TDatosPrescriptor x;
  Try(error, [&] {
    db::Query q(Tdm->Ibt);
    auto f = [&q](int i) { return q.Fields(i).AsString(); };
    QString titulo;
    if (idImp <= 0) {
      if (!OpenQuery(
              q, "select nombre,colegiado,especialidad,direccion,cp,poblacion,email,telefono from medicos where id=?",
              {idMedico}))
        return;
      // The two sources give postal code and town in opposite column order, and the index order of
      // each initializer undoes this. The doctor's record uses f(5) then f(4), and the batch
      // header uses f(4) then f(5).
      x = {f(0), f(1), f(2), f(3), f(5), f(4), f(6), f(7)};
    } else {
      if (!OpenQuery(
              q,
              "select coalesce(nombre,'')||' '||coalesce(apellido1,'')||' '||coalesce(apellido2,''),numerocolegiado,"
              "nombreespecialidad,coalesce(tipovia,'')||' "
              "'||coalesce(direccionpostal,''),municipio,codigopostal,correoelectronico,telefono,sexo "
              "from recetas_imp where id=?",
              {idImp}))
        return;
      x = {f(0), f(1), f(2), f(3), f(4), f(5), f(6), f(7)};
      // Only the batch header gives a title: sex "V" prints "Dr. " and anything else "Dra. ". The
      // doctor's record gets none.
      titulo = f(8) == "V" ? "Dr. " : "Dra. ";
    }
    const QString crlf = "\r\n";
    // The block's lines follow the struct's field order, with postal code and town sharing one
    // line.
    t = titulo + x.Nombre + crlf + "Núm. Colegiado " + x.Colegiado + crlf + x.Especialidad + crlf + x.Direccion + crlf +
        x.Cp + " " + x.Poblacion + crlf + "Email : " + x.Email + crlf + "Tel. " + x.Telefono;
  });
  // *d is filled even when nothing was found or the read failed; its fields are empty then.
  if (d) *d = x;
  return t;
}

TRecetaConfig TdmRecetas::Config(int idMedico) {
  TRecetaConfig c;
  c.impPax = Tdm->LoadCfgStr("RecetasImpPax", "S", idMedico, true) == "S";
  c.impPrescriptor = Tdm->LoadCfgStr("RecetasImpPrescriptor", "S", idMedico, true) == "S";
  c.impFirma = Tdm->LoadCfgInt("RecetasImpFirma", 0, idMedico, true);
  c.test = Comprueba(idMedico);
  return c;
}

bool TdmRecetas::GuardaConfig(int idMedico, const TRecetaConfig& c, QString* error) {
  // All seven settings are written in one unit of work, so a failure keeps the previous set whole.
  auto sn = [](bool b) { return QString(b ? "S" : "N"); };
  return MainUnit(
      [&] {
        Tdm->SaveCfgStr("RecetasImpPax", sn(c.impPax), idMedico);
        Tdm->SaveCfgStr("RecetasImpPrescriptor", sn(c.impPrescriptor), idMedico);
        Tdm->SaveCfgInt("RecetasImpFirma", c.impFirma, idMedico);
        Tdm->SaveCfgStr("RecetasTestDuracion", sn(c.test.duracion), idMedico);
        Tdm->SaveCfgStr("RecetasTestPosologia", sn(c.test.posologia), idMedico);
        Tdm->SaveCfgStr("RecetasTestUnidades", sn(c.test.unidades), idMedico);
        Tdm->SaveCfgStr("RecetasTestPauta", sn(c.test.pauta), idMedico);
      },
      error);
}

bool TdmRecetas::Medicamentos(int idMed, std::vector<TMedicamento>* lista, QString* error) {
  return Try(error, [&] {
    lista->clear();
    db::Query q(Tdm->Ibt);
    // Ordering by name and then id keeps medicines with equal names in a fixed order.
    if (!OpenQuery(q, "select id,nombre from medicamentos where idmed=? order by nombre,id", {idMed})) return;
    for (; !q.Eof(); q.Next()) lista->push_back({q.Fields(0).AsInt(), q.Fields(1).AsString()});
  });
}

bool TdmRecetas::NuevoMedicamento(int idMed, const QString& nombre, int* id, QString* error) {
  int nuevo = 0;
  const bool ok = MainUnit(
      [&] {
        db::Query q(Tdm->Ibt);
        // The id is drawn from IDMEDICAMENTOS first; *id is set only when the whole unit succeeds.
        ExecSql(q, "select gen_id(IDMEDICAMENTOS,1) from rdb$database");
        nuevo = q.Fields(0).AsInt();
        ExecSql(q, "insert into medicamentos (id,idmed,nombre) values (?,?,?)", {nuevo, idMed, nombre});
      },
      error);
  if (ok && id) *id = nuevo;
  return ok;
}

bool TdmRecetas::RenombraMedicamento(int id, const QString& nombre, QString* error) {
  return MainUnit(
      [&] {
        db::Query q(Tdm->Ibt);
        ExecSql(q, "update medicamentos set nombre=? where id=?", {nombre, id});
        // Renaming a missing medicine is rejected rather than passing as success.
        if (q.RowsAffected() != 1) Rechaza("El medicamento ya no existe.");
      },
      error);
}

bool TdmRecetas::EliminaMedicamento(int id, QString* error) {
  return MainUnit(
      [&] {
        db::Query q(Tdm->Ibt);
        // No row count is checked, so an id that no longer exists still returns success.
        ExecSql(q, "delete from medicamentos where id=?", {id});
      },
      error);
}

QString TdmRecetas::Resumen(const QString& prescripcion) {
  // For example, a 150-character text becomes its first 97 characters plus "...", exactly 100; a
  // text of 100 stays whole.
  return prescripcion.size() <= 100 ? prescripcion : prescripcion.left(97) + "...";
}

namespace {

// The shared select of Listado and BuscaNumero. The patient's name comes from a subquery through
// the visit. The left joins keep prescriptions whose batch or doctor row is absent, and a doctor
// of type G is joined as absent, leaving its columns null.
const char* kListado =
    "select r.id,r.idvisita,r.idmedico,r.idimp,r.numero,r.prescripcion,r.fecha,r.fecins,i.lote,m.nombre,"
    "(select p.appnom from visitas v join pacientes p on p.historia=v.historia where v.id=r.idvisita) "
    "from recetas r left join recetas_imp i on r.idimp=i.id left join medicos m on m.id=r.idmedico and m.tipo<>'G' ";

// Reads the columns in kListado's order. A null from the patient subquery, for a missing visit or
// patient, shows as "No encontrado".
TRecetaListado FilaListado(db::Query& q) {
  TRecetaListado f;
  f.id = q.Fields(0).AsInt();
  f.idVisita = q.Fields(1).AsInt();
  f.idMedico = q.Fields(2).AsInt();
  f.idImp = q.Fields(3).AsInt();
  f.numero = q.Fields(4).AsString();
  f.prescripcion = TdmRecetas::Resumen(Texto(q.Fields(5)));
  if (!q.Fields(6).IsNull()) f.fecha = q.Fields(6).AsDate();
  if (!q.Fields(7).IsNull()) f.fecIns = q.Fields(7).AsDate();
  f.lote = q.Fields(8).AsString();
  f.medico = q.Fields(9).AsString();
  f.paciente = q.Fields(10).IsNull() ? QString("No encontrado") : q.Fields(10).AsString();
  return f;
}

}  // namespace

bool TdmRecetas::Listado(const QDate& desde, const QDate& hasta, int idMedico, std::vector<TRecetaListado>* filas,
                         QString* error) {
  return Try(error, [&] {
    filas->clear();
    db::Query q(Tdm->Ibt);
    // The end bound is the day after hasta with a strict less-than, so all of hasta is included
    // even if fecins holds a time. With desde and hasta on the same day, the range runs from that
    // day to the next.
    SqlParams p = {desde, hasta.addDays(1)};
    QString sql = QString(kListado) + "where r.fecins>=? and r.fecins<?";
    // idMedico 0 drops the doctor filter. Its parameter is added only together with the condition,
    // so placeholders and values stay aligned.
    if (idMedico != 0) {
      sql += " and r.idmedico=?";
      p.push_back(idMedico);
    }
    if (!OpenQuery(q, sql + " order by r.id desc", p)) return;
    for (; !q.Eof(); q.Next()) filas->push_back(FilaListado(q));
  });
}

bool TdmRecetas::BuscaNumero(const QString& numero, TRecetaListado* r, bool* hallada, QString* error) {
  *hallada = false;
  return Try(error, [&] {
    db::Query q(Tdm->Ibt);
    // When several prescriptions share the number, the oldest id is taken. *hallada was cleared
    // before Try, so it is also false on a failure.
    if (!OpenQuery(q, QString(kListado) + "where r.numero=? order by r.id", {numero})) return;
    *r = FilaListado(q);
    *hallada = true;
  });
}

int TdmRecetas::PrimerLote(int idMedico, QString* error) {
  int lote = 0;
  Try(error, [&] {
    db::Query q(Tdm->Ibt);
    // Uses the same order as TomaDelPool's fast path, so this is the batch the next official save
    // takes when no row is locked.
    if (ExecSql(q, "select first 1 idimp from recetas_imp2 where idmed=? order by idimp,numero", {idMedico}))
      lote = q.Fields(0).AsInt();
  });
  return lote;
}

QByteArray TdmRecetas::Firma(int idMedico, QString* error) {
  QByteArray b;
  Try(error, [&] {
    db::Query q(Tdm->Ibt);
    // A missing doctor or a null picture leaves the array empty.
    if (ExecSql(q, "select imgfirma from medicos where id=?", {idMedico}) && !q.Fields(0).IsNull())
      b = q.Fields(0).AsBytes();
  });
  return b;
}

int TdmRecetas::Ultima(QString* error) {
  int id = 0;
  Try(error, [&] {
    db::Query q(Tdm->Ibt);
    // The highest stored id.
    if (ExecSql(q, "select first 1 id from recetas order by id desc")) id = q.Fields(0).AsInt();
  });
  return id;
}

bool TdmRecetas::MedicosActivos(std::vector<std::pair<int, QString>>* medicos, QString* error) {
  return Try(error, [&] {
    medicos->clear();
    db::Query q(Tdm->Ibt);
    if (!OpenQuery(q, SqlMedicosActivosTipoM())) return;
    // Columns are found by the names ID and NOMBRE in the shared doctor query.
    for (; !q.Eof(); q.Next()) medicos->emplace_back(q.FieldByName("ID").AsInt(), q.FieldByName("NOMBRE").AsString());
  });
}

bool TdmRecetas::CandidatosImport(std::vector<TMedicoImport>* medicos, QString* error) {
  return Try(error, [&] {
    medicos->clear();
    db::Query q(Tdm->Ibt);
    // Only active doctors of type M are candidates. The list keeps the query's name order, which
    // decides ties in BuscaMedicoImport.
    if (!OpenQuery(q, "select id,nombre,dni,colegiado from medicos where activo='S' and tipo='M' order by nombre"))
      return;
    for (; !q.Eof(); q.Next())
      medicos->push_back({q.Fields(0).AsInt(), q.Fields(1).AsString(), q.Fields(2).AsString(), q.Fields(3).AsString()});
  });
}

const TMedicoImport* TdmRecetas::BuscaMedicoImport(const std::vector<TMedicoImport>& medicos, const QString& dni,
                                                   const QString& colegiado, bool* porDni) {
  // The whole list is searched by DNI before any college number is tried. A DNI match later in the
  // list therefore wins over an earlier college-number match.
  for (const TMedicoImport& m : medicos)
    if (m.dni == dni) {
      if (porDni) *porDni = true;
      return &m;
    }
  for (const TMedicoImport& m : medicos)
    if (m.colegiado == colegiado) {
      if (porDni) *porDni = false;
      return &m;
    }
  return nullptr;
}

namespace {
// The longest number and code accepted from the file, and how many warning lines are listed before
// the rest are only counted.
constexpr int kMaxNumero = 25, kMaxCve = 50, kMaxAvisos = 20;
}

bool TdmRecetas::Importa(const TConjuntoRecetas& c, int idMed, const QDateTime& ahora, int* idImp, QString* error) {
  int nuevo = 0;
  const bool ok = MainUnit(
      [&] {
        db::Query q(Tdm->Ibt);
        // A batch number already in RECETAS_IMP rejects the file before any number is checked.
        if (OpenQuery(q, "select first 1 1 from recetas_imp where lote=?", {c.NumeroLote})) Rechaza(kYaImportado);
        // Every number is checked before anything is written.
        QStringList avisos;
        int mas = 0;
        // For example, 23 problems list the first 20 and end with "... y 3 más.".
        auto aviso = [&](const QString& t) {
          if (avisos.size() < kMaxAvisos)
            avisos << t;
          else
            ++mas;
        };
        QSet<QString> vistos;
        db::Query enPool(Tdm->Ibt, "select first 1 1 from recetas_imp2 where numero=?");
        db::Query usado(Tdm->Ibt, "select first 1 1 from recetas where numero=?");
        // Each check reuses its prepared query: close it, bind the number, open it, and any row
        // means the number exists.
        auto existe = [](db::Query& s, const QString& n) {
          s.Close();
          s.BindAll({n});
          s.Open();
          return !s.Eof();
        };
        for (const auto& r : c.Recetas) {
          const QString& n = r.Numero;
          if (n.isEmpty()) {
            aviso("Una receta del fichero no tiene número.");
            continue;
          }
          // An empty or too-long number skips the remaining checks. A too-long CVE only warns, and
          // its number is still checked.
          if (n.size() > kMaxNumero) {
            aviso(QString("El número de receta %1 tiene más de %2 caracteres.").arg(n).arg(kMaxNumero));
            continue;
          }
          if (r.CVE.size() > kMaxCve)
            aviso(QString("El CVE de la receta %1 tiene más de %2 caracteres.").arg(n).arg(kMaxCve));
          // Only the second and later copies of a number are reported; the first copy is still
          // checked against the pool and the prescriptions.
          if (vistos.contains(n)) {
            aviso(QString("El número de receta %1 está repetido en el fichero.").arg(n));
            continue;
          }
          vistos.insert(n);
          // The pool is checked before the prescriptions, so each number gets at most one of these
          // two warnings.
          if (existe(enPool, n))
            aviso(QString("El número de receta %1 ya está entre las recetas disponibles.").arg(n));
          else if (existe(usado, n))
            aviso(QString("El número de receta %1 ya se ha utilizado en una receta.").arg(n));
        }
        if (mas > 0) avisos << QString("... y %1 más.").arg(mas);
        // Any warning rejects the whole file before the header or a single pool row is written.
        if (!avisos.isEmpty()) Rechaza("No se ha importado nada:\r\n" + avisos.join("\r\n"));

        // The header takes its id from IDRECETAS_IMP. Its fecha is the import time, and its first
        // and last numbers come from the set.
        ExecSql(q, "select gen_id(IDRECETAS_IMP,1) from rdb$database");
        nuevo = q.Fields(0).AsInt();
        ExecSql(q,
                "insert into recetas_imp (id,fecha,lote,documentoidentificaciontipo,documentoidentificacion,nombre,"
                "apellido1,apellido2,sexo,numerocolegiado,nombreespecialidad,codigopostal,direccionpostal,municipio,"
                "pais,tipovia,centrotrabajo,correoelectronico,telefono,numprimero,numultimo) "
                "values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                {nuevo,
                 ahora,
                 c.NumeroLote,
                 c.DocumentoIdentificacionTipo,
                 c.DocumentoIdentificacion,
                 c.Nombre,
                 c.Apellido1,
                 c.Apellido2,
                 c.Sexo,
                 c.NumeroColegiado,
                 c.NombreEspecialidad,
                 c.CodigoPostal,
                 c.DireccionPostal,
                 c.Municipio,
                 c.Pais,
                 c.TipoVia,
                 c.CentroTrabajo,
                 c.CorreoElectronico,
                 c.Telefono,
                 c.Primero(),
                 c.Ultimo()});
        // One prepared insert serves every pool row, each with the new header id and the chosen
        // doctor; an empty CVE is stored as null.
        db::Query ins(Tdm->Ibt, "insert into recetas_imp2 (idimp,idmed,numero,cve) values (?,?,?,?)");
        for (const auto& r : c.Recetas) {
          ins.Close();
          ins.BindAll({nuevo, idMed, r.Numero, r.CVE.isEmpty() ? QVariant() : QVariant(r.CVE)});
          ins.Open();
        }
      },
      error);
  // *idImp is set only after the unit succeeds.
  if (ok && idImp) *idImp = nuevo;
  return ok;
}
