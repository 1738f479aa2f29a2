/*
 * Two queries on MEDICOS for the main window: one user's rights string, and whether any row has
 * TIPO 'M' and ACTIVO 'S'.
 */
#include "shell/tdmmenu.h"

#include "core/db/query.h"
#include "core/dbhelpers.h"
#include "core/tdm.h"

namespace TdmMenu {

QString PermisosVisitas(int usu) {
  db::Query q(Tdm->Ibt);
  // The result of ExecSql chooses between the first column and an empty string.
  return ExecSql(q, QStringLiteral("select permisos from medicos where id=?"), {usu}) ? q.Fields(0).AsString()
                                                                                      : QString();
}

bool HayMedicoActivo() {
  db::Query q(Tdm->Ibt);
  return ExecSql(q, QStringLiteral("select id from medicos where tipo='M' and activo='S'"));
}

}  // namespace TdmMenu
