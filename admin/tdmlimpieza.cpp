#include "admin/tdmlimpieza.h"

#include "core/db/query.h"
#include "core/dbhelpers.h"
#include "core/tdm.h"
#include "core/tklfecha.h"
#include "core/tkllog.h"

namespace limpieza {

const TDef& Def(Tipo t) {
  static const TDef defs[] = {
      {"BorrarAutoAgenda", false, 4, "apuntes", "¿ Seguro que quiere eliminar las citas de agenda con una antigüedad superior a ",
       "Borrando apuntes ...", 44, "Apuntes de agendas borrados correctamente.", "las citas"},
      {"BorrarAutoNetcita", true, 0, "netcita",
       "¿ Seguro que quiere eliminar los apuntes de sincronización de la agenda web con una antigüedad superior a ",
       "Borrando apuntes ...", 45, "Apuntes de sincronización de la agenda web borrados correctamente.", "los apuntes"},
      {"BorrarAutoEmails", false, 4, "emaillog", "¿ Seguro que quiere eliminar los correos electrónicos con una antigüedad superior a ",
       "Borrando correos electrónicos ...", 46, "Correos electrónicos borrados correctamente.", "los correos electrónicos"},
      {"BorrarAutoSms", false, 4, "smslog", "¿ Seguro que quiere eliminar los SMS con una antigüedad superior a ",
       "Borrando SMS ...", 47, "SMS borrados correctamente.", "los SMS"},
  };
  return defs[int(t)];
}

QStringList Antiguedades(Tipo t) {
  QStringList out;
  if (Def(t).meses) {
    for (int i = 1; i <= 12; ++i) out << (i == 1 ? QStringLiteral("1 mes") : QStringLiteral("%1 meses").arg(i));
  } else {
    for (int i = 1; i <= 5; ++i) out << (i == 1 ? QStringLiteral("1 año") : QStringLiteral("%1 años").arg(i));
  }
  return out;
}

QDate Corte(Tipo t, int indice, const QDate& hoy) {
  TklFecha f;
  f.SetAsDate(hoy);
  return Def(t).meses ? f.SumaMeses(-(indice + 1)) : f.SumaAnos(-(indice + 1));
}

void BorrarAhora(Tipo t, int indice, const QDate& hoy) {
  const TDef& d = Def(t);
  if (klLog) {
    klLog->Usuario(-1);
    klLog->Accion(d.accion);
    klLog->Comentario(Antiguedades(t).value(indice));
    klLog->Post();
  }
  db::Transaction tr(Tdm->Ibdb, db::TxMode::ReadCommitted);
  db::Query q(tr);
  ExecSql(q, QStringLiteral("delete from %1  where fecha<?").arg(QLatin1String(d.tabla)), {Corte(t, indice, hoy)});
  tr.Commit();
}

TEstado LeerEstado(Tipo t) {
  const TDef& d = Def(t);
  TEstado e;
  e.activo = Tdm->LoadCfgStr(QLatin1String(d.clave), QStringLiteral("N"), 0, false) == QLatin1String("S");
  e.indice = Tdm->LoadCfgInt(QLatin1String(d.clave), d.indicePorDefecto, 0, false);
  if (e.indice < 0 || e.indice >= Antiguedades(t).size()) e.indice = d.indicePorDefecto;
  return e;
}

void GuardarEstado(Tipo t, bool activo, int indice) {
  const QString clave = QLatin1String(Def(t).clave);
  if (activo) {
    Tdm->SaveCfgStr(clave, QStringLiteral("S"), 0);
    Tdm->SaveCfgInt(clave, indice, 0);
    Tdm->SaveCfgDat(clave, QDateTime(QDate::currentDate().addDays(-1), QTime(0, 0)), 0);
    CommitMain();
  } else {
    db::Transaction tr(Tdm->Ibdb, db::TxMode::ReadCommitted);
    db::Query q(tr);
    ExecSql(q, QStringLiteral("delete from config2 where opcion=? and usu=0"), {clave});
    tr.Commit();
  }
}

QString TextoEstado(Tipo t, const TEstado& e) {
  if (!e.activo) return QStringLiteral("El borrado automático está desactivado");
  return QStringLiteral("El borrado automático está activado para ") + QString::fromUtf8(Def(t).objeto) +
         QStringLiteral(" con una antigüedad superior a ") + Antiguedades(t).value(e.indice);
}

}  // namespace limpieza
