/*
 * Handles the manual and automatic purges of old data for each purge kind. Def gives each kind's
 * window texts and log code, and Antiguedades gives the age choices; their index is shared by
 * BorrarAhora, Corte and the stored state. BorrarAhora logs and then deletes in a transaction of
 * its own. LeerEstado and GuardarEstado read and write the automatic setting under the kind's key
 * with user 0, and TextoEstado turns that state into the status line.
 */
#include "admin/tdmlimpieza.h"

#include "core/db/query.h"
#include "core/dbhelpers.h"
#include "core/tdm.h"
#include "core/tkllog.h"

namespace limpieza {

const TDef& Def(Tipo t) {
  // The array is indexed by int(t), so its rows must stay in the order of the kind's enumerator
  // values.
  static const TDef defs[] = {
      {"¿ Seguro que quiere eliminar las citas de agenda con una antigüedad superior a ",
       "Borrando apuntes ...", 44, "Apuntes de agendas borrados correctamente.", "las citas"},
      {"¿ Seguro que quiere eliminar los apuntes de sincronización de la agenda web con una antigüedad superior a ",
       "Borrando apuntes ...", 45, "Apuntes de sincronización de la agenda web borrados correctamente.", "los apuntes"},
      {"¿ Seguro que quiere eliminar los correos electrónicos con una antigüedad superior a ",
       "Borrando correos electrónicos ...", 46, "Correos electrónicos borrados correctamente.", "los correos electrónicos"},
      {"¿ Seguro que quiere eliminar los SMS con una antigüedad superior a ",
       "Borrando SMS ...", 47, "SMS borrados correctamente.", "los SMS"},
  };
  return defs[int(t)];
}

QStringList Antiguedades(Tipo t) {
  QStringList out;
  // Month kinds offer 12 ages and the others 5; the index is the position in this list, so index 0
  // is "1 mes" or "1 año".
  if (purge::Def(t).months) {
    for (int i = 1; i <= 12; ++i) out << (i == 1 ? QStringLiteral("1 mes") : QStringLiteral("%1 meses").arg(i));
  } else {
    for (int i = 1; i <= 5; ++i) out << (i == 1 ? QStringLiteral("1 año") : QStringLiteral("%1 años").arg(i));
  }
  return out;
}

void BorrarAhora(Tipo t, int indice, const QDate& hoy) {
  const TDef& d = limpieza::Def(t);
  if (klLog) {
    klLog->Usuario(-1);
    klLog->Accion(d.accion);
    // An index outside the list logs an empty comment, since QStringList::value returns an empty
    // string there.
    klLog->Comentario(Antiguedades(t).value(indice));
    klLog->Post();
  }
  db::Transaction tr(Tdm->Ibdb, db::TxMode::ReadCommitted);
  purge::DeleteBefore(tr, t, Corte(t, indice, hoy));
  tr.Commit();
}

TEstado LeerEstado(Tipo t) {
  const purge::KindDef& d = purge::Def(t);
  TEstado e;
  e.activo = Tdm->LoadCfgStr(QLatin1String(d.key), QStringLiteral("N"), 0, false) == QLatin1String("S");
  e.indice = Tdm->LoadCfgInt(QLatin1String(d.key), d.defaultIndex, 0, false);
  // A stored index outside the list, such as 7 for a five-year kind, falls back to the kind's
  // default.
  if (e.indice < 0 || e.indice >= Antiguedades(t).size()) e.indice = d.defaultIndex;
  return e;
}

bool GuardarEstado(Tipo t, bool activo, int indice, QString* error) {
  const QString clave = QLatin1String(purge::Def(t).key);
  return MainUnit(
      [&] {
        if (activo) {
          Tdm->SaveCfgStr(clave, QStringLiteral("S"), 0);
          Tdm->SaveCfgInt(clave, indice, 0);
          Tdm->SaveCfgDat(clave, QDateTime(QDate::currentDate().addDays(-1), QTime(0, 0)), 0);
        } else {
          // Switching off removes the row for this key with user 0, so LeerEstado goes back to its
          // defaults: off, with the kind's default index.
          ExecMain(QStringLiteral("delete from config2 where opcion=? and usu=0"), {clave});
        }
      },
      error);
}

QString TextoEstado(Tipo t, const TEstado& e) {
  if (!e.activo) return QStringLiteral("El borrado automático está desactivado");
  return QStringLiteral("El borrado automático está activado para ") + QString::fromUtf8(limpieza::Def(t).objeto) +
         QStringLiteral(" con una antigüedad superior a ") + Antiguedades(t).value(e.indice);
}

}  // namespace limpieza
