/*
 * Reads and writes the web-agenda tables through one database handle held by reference: the
 * NETCITA queue (its history, deletion by status, and rebuilding one agenda's queue), each
 * agenda's web user, password and switch in AGENDAS, and the service address in CONFIG. Every
 * method opens its own transaction. Reads commit a read-only one. Writes go through db::RunUnit
 * with a hard end and report failure through the returned bool and *error. A password is stored
 * through CodificaPwdNetcita and read back through DescodificaPwdNetcita, so callers only ever
 * handle it as typed.
 */
#include "agenda/tdmnetcita.h"

#include "core/db/dataset.h"
#include "core/db/query.h"
#include "core/db/unitofwork.h"
#include "core/pwdnetcita.h"
#include "core/tdm.h"
#include "core/tklconfig.h"

const QString Tdmnetcita::kCaracteresPwd =
    QStringLiteral("El usuario y la contraseña de la agenda web no pueden contener los caracteres \"&\" ni \"=\".");

// Delegates to the other constructor with Tdm->Ibdb, so Tdm must already exist when this object is
// built.
Tdmnetcita::Tdmnetcita() : Tdmnetcita(Tdm->Ibdb) {}

// base_ is a reference, so the Database passed in must outlive this object.
Tdmnetcita::Tdmnetcita(db::Database& base) : base_(base) {}

std::vector<TFilaHistorial> Tdmnetcita::Historial(int filtro) {
  // The filter index picks the WHERE suffix: 1 is status -1, 2 is status 0 or 2, 3 is status 1.
  // Any index outside 0..3 falls back to no filter, so filtro 7 lists every row.
  static const char* filtros[] = {"", " where w.status=-1", " where w.status in (0,2)", " where w.status=1"};
  db::Transaction tr(base_, db::TxMode::ReadOnly);
  // The outer joins keep queue rows whose agenda or user has no MEDICOS row. decode names user -1
  // 'Administrador' and otherwise takes the joined doctor's name.
  db::Query q(tr, QStringLiteral("select w.*, m.nombre as nomagenda, decode(w.usuario, -1, 'Administrador', u.nombre) "
                                 "as nomusuario from netcita w left outer join medicos u on w.usuario=u.id "
                                 "left outer join medicos m on w.idagenda=m.id") +
                      QLatin1String(filtros[filtro >= 0 && filtro < 4 ? filtro : 0]) +
                      QStringLiteral(" order by w.id desc"));
  std::vector<TFilaHistorial> filas;
  for (q.Open(); !q.Eof(); q.Next()) {
    TFilaHistorial f;
    f.Id = q.FieldByName(QStringLiteral("ID")).AsInt();
    f.Fecha = q.FieldByName(QStringLiteral("FECHA")).AsDateTime();
    f.FecSinc = q.FieldByName(QStringLiteral("FECSINC")).AsDateTime();
    f.Agenda = q.FieldByName(QStringLiteral("NOMAGENDA")).AsString();
    f.Usuario = q.FieldByName(QStringLiteral("NOMUSUARIO")).AsString();
    f.Accion = q.FieldByName(QStringLiteral("ACCION")).AsString();
    f.Texto = q.FieldByName(QStringLiteral("TEXTO")).AsString();
    f.Status = q.FieldByName(QStringLiteral("STATUS")).AsInt();
    filas.push_back(f);
  }
  tr.Commit();
  return filas;
}

std::vector<TAgendaWeb> Tdmnetcita::Agendas() {
  db::Transaction tr(base_, db::TxMode::ReadOnly);
  db::Query q(tr, QStringLiteral("select a.id, m.nombre, a.usunetcita, a.pwdnetcita, a.swnetcita from agendas a, "
                                 "medicos m where a.id=m.id and m.tipo<>'A' and m.activo='S' and "
                                 "(m.sinagenda<>'S' or m.sinagenda is null) order by m.nombre"));
  std::vector<TAgendaWeb> r;
  for (q.Open(); !q.Eof(); q.Next()) {
    TAgendaWeb a;
    a.Id = q.FieldByName(QStringLiteral("ID")).AsInt();
    a.Nombre = q.FieldByName(QStringLiteral("NOMBRE")).AsString();
    a.Usuario = q.FieldByName(QStringLiteral("USUNETCITA")).AsString();
    // Decoded here so that Pwd holds the password as typed; GuardaAgenda encodes it again on the
    // way back.
    a.Pwd = DescodificaPwdNetcita(q.FieldByName(QStringLiteral("PWDNETCITA")).AsString());
    // Only exactly "S" counts as active; "N", a null or any other value reads as inactive.
    a.Activa = q.FieldByName(QStringLiteral("SWNETCITA")).AsString() == QLatin1String("S");
    r.push_back(a);
  }
  tr.Commit();
  return r;
}

// Not limited to one agenda: every queue row with that status goes, and the result is RunUnit's.
bool Tdmnetcita::BorraPorEstado(int status, QString* error) {
  db::Transaction tr(base_);
  return db::RunUnit(
      tr,
      [&] {
        db::Query q(tr, QStringLiteral("delete from netcita where status=?"));
        q.BindAll({status});
        q.Execute();
      },
      error, db::UnitEnd::Hard);
}

bool Tdmnetcita::GuardaAgenda(int agenda, const QString& usuario, const QString& pwd, bool activar, QString* error) {
  // Both values are checked before any transaction opens, so a refused user or password writes
  // nothing.
  for (const QString& t : {usuario, pwd})
    if (t.contains(QLatin1Char('&')) || t.contains(QLatin1Char('='))) {
      if (error) *error = kCaracteresPwd;
      return false;
    }
  // The switch is forced off when either value is empty. For example, activar with an empty
  // password stores "N".
  const bool sw = activar && !usuario.isEmpty() && !pwd.isEmpty();
  db::Transaction tr(base_);
  return db::RunUnit(
      tr,
      [&] {
        db::Query q(tr, QStringLiteral("update agendas set usunetcita=?, pwdnetcita=?, swnetcita=? where id=?"));
        q.BindAll({usuario, CodificaPwdNetcita(pwd), sw ? QStringLiteral("S") : QStringLiteral("N"), agenda});
        db::ExecuteOnRow(q);
      },
      error, db::UnitEnd::Hard);
}

bool Tdmnetcita::GuardaUrl(const QString& url, QString* error) {
  db::Transaction tr(base_);
  const bool ok = db::RunUnit(
      tr,
      [&] {
        db::Query q(tr, QStringLiteral("update config set netcitaurl=? where id=1"));
        q.BindAll({url});
        db::ExecuteOnRow(q);
      },
      error, db::UnitEnd::Hard);
  // klConfig is updated only after the update succeeded and only when klConfig exists, so the
  // in-memory address never differs from what was just stored.
  if (ok && klConfig) klConfig->Agenda.NetcitaUrl = url;
  return ok;
}

bool Tdmnetcita::Resincroniza(int agenda, const QDate& hoy, int usuario, int* numApuntes, QString* error,
                              const std::function<void(int, int)>& progreso) {
  // The delete, the select and every insert share this one transaction, so the agenda's queue is
  // replaced in a single commit.
  db::Transaction tr(base_);
  int n = 0;
  const bool ok = db::RunUnit(
      tr,
      [&] {
        db::Query del(tr, QStringLiteral("delete from netcita where idagenda=?"));
        del.BindAll({agenda});
        del.Execute();
        std::vector<int> ids;
        db::Query sel(tr, QStringLiteral("select id from apuntes where idagenda=? and fecha>=? order by id"));
        // The cut-off is midnight of hoy, so appointments earlier on the same day are still
        // queued.
        sel.BindAll({agenda, QDateTime(hoy, QTime(0, 0))});
        // All ids are collected and the select closed before the first insert runs on the same
        // transaction.
        for (sel.Open(); !sel.Eof(); sel.Next()) ids.push_back(sel.Fields(0).AsInt());
        sel.Close();
        db::Query ins(tr, QStringLiteral("insert into netcita (id, idagenda, idapu, fecha, accion, status, texto, usuario) "
                                         "values (gen_id(idnetcita,1), ?, ?, ?, ?, 0, '', ?)"));
        // One timestamp is shared by every row of this run.
        const QDateTime ahora = QDateTime::currentDateTime();
        // The "Z" row, with idapu 0, goes in before the "A" rows and is not counted in n.
        ins.BindAll({agenda, 0, ahora, QStringLiteral("Z"), usuario});
        ins.Execute();
        for (int id : ids) {
          ins.BindAll({agenda, id, ahora, QStringLiteral("A"), usuario});
          ins.Execute();
          ++n;
          // With three appointments, progreso is called with (1,3), (2,3) and (3,3).
          if (progreso) progreso(n, int(ids.size()));
        }
      },
      error, db::UnitEnd::Hard);
  // On failure the count reported is 0, even if some inserts ran before the error.
  if (numApuntes) *numApuntes = ok ? n : 0;
  return ok;
}
