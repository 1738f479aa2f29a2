#pragma once
// Running SQL text on the program's statements and datasets, and the SQL texts several windows share.
// Values from outside travel as parameters ("?"), never inside the text.
#include <QString>
#include <QVariant>
#include <functional>
#include <utility>
#include <vector>

namespace db {
class Query;
class DataSet;
class Transaction;
}  // namespace db

using SqlParams = std::vector<QVariant>;
using IdNombres = std::vector<std::pair<int, QString>>;

// Closes the statement, sets the text, starts its transaction when needed and runs it.
// True when it returned a row, which is then readable from the statement.
bool ExecSql(db::Query& q, const QString& sql, const SqlParams& params = {});
// True when the result is not empty.
bool OpenQuery(db::Query& q, const QString& sql, const SqlParams& params = {});
bool OpenDataSet(db::DataSet& ds, const QString& sql, const SqlParams& params = {});
// The rows of a select whose first two columns are an id and a name, in its order.
IdNombres LeeIdNombres(db::Transaction& tr, const QString& sql, const SqlParams& params = {});
// Sets a text field of the current row and posts it; on a failure the edit is cancelled and *error says why.
bool PostField(db::DataSet& ds, const char* field, const QString& value, QString* error);
// Highest integer value of the column; 0 for an empty table. Names must be plain identifiers.
int MaxFieldValue(db::Query& q, const QString& table, const QString& column);

// Runs f inside a savepoint of tr: a failure takes back what f wrote (and only that) and raises again,
// so that a later commit of the transaction does not keep half of it. `name` is a plain identifier.
void EnSavepoint(db::Transaction& tr, const char* name, const std::function<void()>& f);

// A text as an SQL string literal: quoted, inner quotes doubled.
QString QuotedStr(const QString& s);

QString SqlInsertAgenda(int idMedico);
QString SqlMedicosActivos();
QString SqlAgendasUsuario(int idUsuario);
QString SqlMedicosActivosTipoM();
QString SqlMedicosIdNombre();
QString SqlCopago(int seguro, int tarifa);
