/*
 * Runs SQL on db::Query and db::DataSet objects and supplies fixed SQL texts used by several
 * windows. ExecSql is the common path, and the other query helpers and EnSavepoint go through it.
 * Each run closes the previous result, makes sure the transaction is started, binds the parameters
 * and opens the statement.
 */
#include "core/dbhelpers.h"

#include "core/db/dataset.h"
#include "core/db/query.h"

bool ExecSql(db::Query& q, const QString& sql, const SqlParams& params) {
  // Closing first lets one Query run text after text, as EnSavepoint does with its savepoint
  // statements.
  q.Close();
  q.Tr().StartIfNeeded();
  q.SetSql(sql);
  q.BindAll(params);
  q.Open();
  return !q.Eof();
}

void EnSavepoint(db::Transaction& tr, const char* name, const std::function<void()>& f) {
  db::Query q(tr);
  const QString sp = QString::fromLatin1(name);
  ExecSql(q, QStringLiteral("savepoint ") + sp);
  try {
    f();
  } catch (...) {
    // The rollback and release are best effort. A std::exception from them is dropped, so the
    // exception rethrown is the one from f.
    try {
      ExecSql(q, QStringLiteral("rollback to savepoint ") + sp);
      ExecSql(q, QStringLiteral("release savepoint ") + sp);
    } catch (const std::exception&) {
    }
    throw;
  }
  // On success the savepoint is released, leaving f's writes in the transaction for its commit.
  ExecSql(q, QStringLiteral("release savepoint ") + sp);
}

bool OpenQuery(db::Query& q, const QString& sql, const SqlParams& params) { return ExecSql(q, sql, params); }

IdNombres LeeIdNombres(db::Transaction& tr, const QString& sql, const SqlParams& params) {
  IdNombres filas;
  db::Query q(tr);
  // Column 0 is read as int and column 1 as text; rows keep the select's order.
  for (ExecSql(q, sql, params); !q.Eof(); q.Next()) filas.emplace_back(q.Fields(0).AsInt(), q.Fields(1).AsString());
  return filas;
}

bool PostField(db::DataSet& ds, const char* field, const QString& value, QString* error) {
  try {
    ds.Edit();
    ds.FieldByName(field).SetString(value);
    ds.Post();
    return true;
  } catch (const std::exception& e) {
    // The edit is cancelled only if the dataset is still in Edit; when Edit itself failed there
    // may be nothing to cancel.
    if (ds.State() == db::DsState::Edit) ds.Cancel();
    if (error) *error = QString::fromUtf8(e.what());
    return false;
  }
}

bool OpenDataSet(db::DataSet& ds, const QString& sql, const SqlParams& params) {
  ds.Close();
  ds.Open(sql, params);
  return !ds.IsEmpty();
}

int MaxFieldValue(db::Query& q, const QString& table, const QString& column) {
  // Table and column are joined into the text rather than bound, so they are checked as plain
  // identifiers first.
  if (!db::IsPlainIdentifier(table) || !db::IsPlainIdentifier(column))
    throw db::Error(QStringLiteral("Nombre no válido: %1.%2").arg(table, column), db::kClientError);
  // Sorting descending with rows 1 reads only the top value; no row means an empty table and gives
  // 0.
  if (!ExecSql(q, "select " + column + " from " + table + " order by " + column + " desc rows 1")) return 0;
  return q.Fields(0).AsInt();
}

QString QuotedStr(const QString& s) {
  // it's becomes 'it''s'.
  return QLatin1Char('\'') + QString(s).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

QString SqlInsertAgenda(int idMedico) {
  QString s = QStringLiteral(
                  "insert into agendas (id,dia1,dia2,dia3,dia4,dia5,dia6,dia7,d1mint,d2mint,d3mint,d4mint,d5mint,"
                  "d6mint,d7mint,d1tint,d2tint,d3tint,d4tint,d5tint,d6tint,d7tint) values (") +
              QString::number(idMedico) + QStringLiteral(",0,0,0,0,0,0,0");
  // Fourteen '30' values follow the id and the seven zeros, filling all 22 listed columns.
  for (int i = 0; i < 14; ++i) s += QStringLiteral(",'30'");
  return s + QLatin1Char(')');
}

QString SqlMedicosActivos() { return QStringLiteral("select * from medicos where activo='S' and tipo<>'G' order by nombre"); }

QString SqlAgendasUsuario(int idUsuario) {
  QString s = QStringLiteral(
      "select a.*,m.nombre as calcnombre from agendas a, medicos m where a.id=m.id and (m.tipo='M' or "
      "m.tipo='G') and m.activo='S' and (m.sinagenda is null or m.sinagenda='N')");
  // -1 means no filter, so every agenda is listed. Otherwise only agendas granted to the user in
  // accesos are listed.
  if (idUsuario != -1)
    s += QStringLiteral(" and (a.id in (select idagenda from accesos where idusuario=%1))").arg(idUsuario);
  return s + QStringLiteral(" order by calcnombre");
}

QString SqlMedicosActivosTipoM() { return QStringLiteral("select * from medicos where tipo='M' and activo='S' order by nombre"); }

QString SqlMedicosIdNombre() { return QStringLiteral("select id,nombre from medicos where tipo<>'G' order by nombre"); }

QString SqlCopago(int seguro, int tarifa) {
  // A nonzero tarifa wins: copago is read from tarifas and seguro is ignored.
  return QStringLiteral("select copago,porcentaje from ") +
         (tarifa != 0 ? QStringLiteral("tarifas where id=%1").arg(tarifa) : QStringLiteral("seguros where id=%1").arg(seguro));
}
