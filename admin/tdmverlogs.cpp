#include "admin/tdmverlogs.h"

#include "core/db/query.h"
#include "core/dbhelpers.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/tkllog.h"

TdmVerlogs::TdmVerlogs() {
  // Every action code from 1 to 52 starts marked.
  for (int c = 1; c <= 52; ++c) Procesos.push_back({c, TklLog::NombreAccion(c), true});
  IbqLog.AddCalcField(QStringLiteral("NOMUSU"));
  IbqLog.AddCalcField(QStringLiteral("IPTXT"));
  IbqLog.AddCalcField(QStringLiteral("PROCESO"));
  IbqLog.OnCalcFields = [this](db::DataSet& ds) {
    ds.FieldByName("NOMUSU").SetString(NombreUsuario(ds.FieldByName("USUARIO").AsInt()));
    const QString ip4 = ds.FieldByName("IP4").AsString();
    // The IP text prefers IP4 and falls back to the IP column when IP4 is empty.
    ds.FieldByName("IPTXT").SetString(ip4.isEmpty() ? ds.FieldByName("IP").AsString() : ip4);
    ds.FieldByName("PROCESO").SetString(TklLog::NombreAccion(ds.FieldByName("ACCION").AsInt()));
  };
}

TdmVerlogs::~TdmVerlogs() { Desconectar(); }

bool TdmVerlogs::Conectar(QString* error) {
  try {
    IbdbLog.Close();
    IbdbLog.Open(klIni.LogDbPath(), klIni.FbUser, klIni.FbPassword);
    IbtLog.StartIfNeeded();
    return true;
  } catch (const db::Error& e) {
    if (error)
      *error = QStringLiteral("No se ha podido conectar con la base de datos %1\nRevise su configuración en clinora.ini\nError : %2")
                   .arg(klIni.LogDbPath(), e.Message());
    return false;
  }
}

void TdmVerlogs::Desconectar() {
  try {
    IbqLog.Close();
    IbdbLog.Close();
  } catch (const db::Error&) {
  }
}

void TdmVerlogs::CargarUsuarios() {
  Usuarios.clear();
  db::Query q(Tdm->Ibt);
  for (OpenQuery(q, QStringLiteral("select id, nombre from medicos order by nombre")); !q.Eof(); q.Next())
    Usuarios[q.Fields(0).AsInt()] = q.Fields(1).AsString();
}

QString TdmVerlogs::NombreUsuario(int usuario) const {
  if (usuario == -1) return QStringLiteral("Administrador");
  auto it = Usuarios.find(usuario);
  return it == Usuarios.end() ? QStringLiteral("???") : it->second;
}

bool TdmVerlogs::HayProcesos() const {
  for (const TProceso& p : Procesos)
    if (p.mostrar) return true;
  return false;
}

QString TdmVerlogs::SqlBusqueda(const TFiltroLogs& f, std::vector<QVariant>* params) const {
  QString sql = QStringLiteral("select * from tabla where fecha between ? and ?");
  params->clear();
  // The dates cover whole days: desde from 00:00 and hasta up to 23:59:59.999.
  params->push_back(QDateTime(f.desde, QTime(0, 0)));
  params->push_back(QDateTime(f.hasta, QTime(23, 59, 59, 999)));
  if (f.usuario != 0) {
    sql += QStringLiteral(" and usuario=?");
    params->push_back(f.usuario);
  }
  const QString ip = f.ip.trimmed();
  if (!ip.isEmpty()) {
    bool entero = false;
    const int n = ip.toInt(&entero);
    sql += entero ? QStringLiteral(" and ip=?") : QStringLiteral(" and ip4=?");
    params->push_back(entero ? QVariant(n) : QVariant(ip));
  }
  if (!f.pc.trimmed().isEmpty()) {
    sql += QStringLiteral(" and pc=?");
    params->push_back(f.pc.trimmed());
  }
  QStringList codigos;
  for (const TProceso& p : Procesos)
    if (p.mostrar) codigos << QString::number(p.codigo);
  // The marked codes go into one list, for example " and accion in (1,2,5)".
  sql += QStringLiteral(" and accion in (") + codigos.join(QLatin1Char(',')) + QLatin1Char(')');
  // Each non-empty word adds its own containing clause, so all of them must appear in the comment.
  for (const QString& w : f.palabras)
    if (!w.trimmed().isEmpty()) {
      sql += QStringLiteral(" and comentario containing ?");
      params->push_back(w.trimmed());
    }
  return sql;
}

void TdmVerlogs::Buscar(const TFiltroLogs& f) {
  std::vector<QVariant> params;
  const QString sql = SqlBusqueda(f, &params);
  // The query is closed before its transaction is committed and restarted.
  IbqLog.Close();
  // A new snapshot of what others committed since the last search.
  if (IbtLog.Active()) IbtLog.Commit();
  IbtLog.Start();
  IbqLog.Open(sql, params);
  IbqLog.First();
}
