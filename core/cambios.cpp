/*
 * Reads and purges the PACIENTES change trail inside a transaction supplied by the caller.
 */
#include "core/cambios.h"

#include "core/db/query.h"
#include "core/dbhelpers.h"

bool LeerCambiosPacientes(db::Transaction& tr, qint64 desdeId, std::vector<std::pair<qint64, int>>* cambios,
                          QString* error) {
  // The list is cleared first, and again on error, so a failure never leaves a partial list.
  cambios->clear();
  try {
    db::Query q(tr);
    for (ExecSql(q, "select id, historia from pacientes_cambios where id > ? order by id", {desdeId}); !q.Eof();
         q.Next())
      cambios->emplace_back(q.Fields(0).AsInt64(), q.Fields(1).AsInt());
    return true;
  } catch (const db::Error& e) {
    cambios->clear();
    if (error) *error = e.Message();
    return false;
  }
}

qint64 UltimoCambioPacientes(db::Transaction& tr) {
  db::Query q(tr);
  // coalesce makes an empty trail read as 0, so a reader starting from 0 gets every row.
  ExecSql(q, "select coalesce(max(id), 0) from pacientes_cambios");
  return q.Fields(0).AsInt64();
}

const char* const kBorrarCambiosPacientesSql =
    "delete from pacientes_cambios where fecha < dateadd(-2 day to current_timestamp)";

void BorrarCambiosPacientesAntiguos(db::Transaction& tr) {
  db::Query q(tr);
  ExecSql(q, kBorrarCambiosPacientesSql);
}
