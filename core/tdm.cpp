/*
 * Owns the connections and transactions of the main and documents databases, the datasets built on
 * them, and a per-user key/value settings store in CONFIG2. The constructor only sets SQL and
 * calculated-field handlers; Connect opens both databases and starts their transactions. Settings
 * reads and most writes go through OpenCfg into the shared IbdConfig2 dataset, so each call
 * replaces whatever that dataset had open. The free helpers act through the global Tdm; MainUnit,
 * ExecMain, ExecDocs and MaxFieldValue use it without a null check.
 */
#include "core/tdm.h"

#include "core/db/unitofwork.h"
#include "core/dbhelpers.h"
#include "core/tklconfig.h"

// CommitMain and CommitDocs accept a null Tdm; the other helpers need it set.
TTdm* Tdm = nullptr;

namespace {

QString Trimmed(db::DataSet& ds, const char* field) { return ds.FieldByName(field).AsString().trimmed(); }

}  // namespace

TTdm::TTdm() {
  IbdConfig.SetSelectSql("select * from CONFIG");
  IbqApuntes.SetSelectSql(
      "select a.*,s.nombre as nomseguro,s.agcolor as colorseguro from apuntes a left outer join seguros s on "
      "a.seguro=s.id");
  IbdConfig2.SetSelectSql("select * from CONFIG2");
  IbqIva.SetSelectSql("select codigo,iva from IVA2");

  IbqApuntes.AddCalcField("TEXTO");
  IbqApuntes.OnCalcFields = [](db::DataSet& ds) {
    // Builds a surname-first label: APP1 "X", APP2 "Y" and NOMBRE "Z" give "X Y, Z"; with both
    // surnames empty only the name is shown, with no leading comma.
    QString t = (Trimmed(ds, "APP1") + " " + Trimmed(ds, "APP2")).trimmed();
    const QString nombre = Trimmed(ds, "NOMBRE");
    ds.FieldByName("TEXTO").SetString(t.isEmpty() ? nombre : t + ", " + nombre);
  };
  IbqIva.AddCalcField("CALCDESC");
  IbqIva.OnCalcFields = [](db::DataSet& ds) {
    const int codigo = ds.FieldByName("CODIGO").AsInt();
    // Code 0 shows as "Exento"; code 2 with IVA 10 gives "Tipo 2 (10%)", using the column's text
    // form.
    ds.FieldByName("CALCDESC").SetString(
        codigo == 0 ? QStringLiteral("Exento")
                    : QStringLiteral("Tipo %1 (%2%)").arg(codigo).arg(ds.FieldByName("IVA").AsString()));
  };
  // A new CONFIG2 row takes its ID from the IDCONFIG generator through the main transaction as
  // soon as it is appended.
  IbdConfig2.OnNewRecord = [this](db::DataSet& ds) { ds.FieldByName("ID").SetInt(db::GenId(Ibt, "IDCONFIG")); };
}

TTdm::~TTdm() {
  // A commit error is swallowed so that the destructor never throws.
  try {
    if (Ibt.Active()) Ibt.Commit();
  } catch (const db::Error&) {
  }
}

bool TTdm::Connect(QString* error) {
  // Closing first lets Connect run again on a database that is already open.
  auto open = [error](db::Database& d, const QString& path) {
    try {
      d.Close();
      d.Open(path, klIni.FbUser, klIni.FbPassword);
      return true;
    } catch (const db::Error& e) {
      if (error)
        *error = QStringLiteral("Ha ocurrido un error al conectar con la base de datos\n%1\nEl programa no puede "
                                "continuar.\nDescripción del error :\n\n%2\n\nPulse el boton Aceptar para terminar "
                                "el programa.")
                     .arg(path, e.Message());
      return false;
    }
  };
  // The main database comes first; if it fails, the documents database is not touched.
  if (!open(Ibdb, klIni.MainDbPath())) return false;
  try {
    // A failure to start the transaction does not fail the connection; the error is dropped here.
    Ibt.StartIfNeeded();
  } catch (const db::Error&) {
  }
  if (!open(IbdbDoc, klIni.DocDbPath())) {
    // The main database is closed again, so a failed second open leaves neither connection up.
    Ibdb.Close();
    return false;
  }
  try {
    IbtDoc.StartIfNeeded();
  } catch (const db::Error&) {
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Settings store

bool TTdm::OpenCfg(const QString& opcion, int usu) {
  // True only when a row matched; ordering by id puts the dataset on the lowest ID when there are
  // duplicates, and LoadCfg and WriteCfg read and edit that row.
  return OpenDataSet(IbdConfig2, "select * from config2 where EMP=0 and USU=? and opcion=? order by id", {usu, opcion});
}

// Puts the value into the key's row (the one open in IbdConfig2, or a new one) and posts it, as a unit
// of its own or as part of the open one.
void TTdm::WriteCfg(bool found, const QString& opcion, const char* column, const QVariant& valor, int usu) {
  // Opened before the edit or append, so the post belongs to this unit.
  db::UnitOfWork unit(Ibt);
  if (found) {
    IbdConfig2.Edit();
  } else {
    IbdConfig2.Append();
    IbdConfig2.FieldByName("EMP").SetInt(0);
    IbdConfig2.FieldByName("USU").SetInt(usu);
    IbdConfig2.FieldByName("OPCION").SetString(opcion);
  }
  IbdConfig2.FieldByName(column).SetValue(valor);
  IbdConfig2.Post();
  unit.Commit();
}

QVariant TTdm::LoadCfg(const QString& opcion, const char* column, const QVariant& def, int usu, bool crear) {
  const bool found = OpenCfg(opcion, usu);
  // A row that exists but has a null value column falls through; with crear that same row is
  // edited, because found is true, instead of a duplicate being added.
  if (found && !IbdConfig2.FieldByName(column).IsNull()) return IbdConfig2.FieldByName(column).AsVariant();
  if (crear) WriteCfg(found, opcion, column, def, usu);
  return def;
}

void TTdm::SaveCfg(const QString& opcion, const char* column, const QVariant& valor, int usu) {
  WriteCfg(OpenCfg(opcion, usu), opcion, column, valor, usu);
}

QString TTdm::LoadCfgStr(const QString& opcion, const QString& def, int usu, bool crear) {
  return LoadCfg(opcion, "VALORC", def, usu, crear).toString();
}
int TTdm::LoadCfgInt(const QString& opcion, int def, int usu, bool crear) {
  return LoadCfg(opcion, "VALORI", def, usu, crear).toInt();
}
double TTdm::LoadCfgNum(const QString& opcion, double def, int usu, bool crear) {
  return LoadCfg(opcion, "VALORN", def, usu, crear).toDouble();
}
QDateTime TTdm::LoadCfgDat(const QString& opcion, const QDateTime& def, int usu, bool crear) {
  return LoadCfg(opcion, "VALORD", def, usu, crear).toDateTime();
}

QString TTdm::SaveCfgStr(const QString& opcion, const QString& valor, int usu) {
  SaveCfg(opcion, "VALORC", valor, usu);
  return valor;
}
int TTdm::SaveCfgInt(const QString& opcion, int valor, int usu) {
  SaveCfg(opcion, "VALORI", valor, usu);
  return valor;
}
double TTdm::SaveCfgNum(const QString& opcion, double valor, int usu) {
  SaveCfg(opcion, "VALORN", valor, usu);
  return valor;
}

QDateTime TTdm::SaveCfgDat(const QString& opcion, const QDateTime& valor, int usu) {
  // Only the date is stored, so a later LoadCfgDat sees the day without its time, while the caller
  // gets its own value back unchanged.
  const QDate day = valor.date();  // the time of day is dropped
  db::Query q(Ibt);
  const bool found = OpenCfg(opcion, usu);
  // Unlike the other setters, this writes through plain SQL: the update changes every row with
  // this key, not just the lowest ID, and IbdConfig2 keeps showing the row as OpenCfg read it.
  db::UnitOfWork unit(Ibt);
  if (found) {
    ExecSql(q, "update config2 set VALORD=? where EMP=0 and USU=? and OPCION=?", {day, usu, opcion});
  } else {
    ExecSql(q, "insert into config2 (id,emp,usu,opcion,valord) values (?,0,?,?,?)",
            {db::GenId(Ibt, "IDCONFIG"), usu, opcion, day});
  }
  unit.Commit();
  return valor;
}

// ---------------------------------------------------------------------------------------------

void CommitMain() {
  if (Tdm && Tdm->Ibt.Active()) Tdm->Ibt.Commit();
}

void CommitDocs() {
  if (Tdm && Tdm->IbtDoc.Active()) Tdm->IbtDoc.Commit();
}

bool TransactionUnit(db::Transaction& tr, const std::function<void()>& f, QString* error) {
  return db::RunUnit(tr, f, error);
}

bool MainUnit(const std::function<void()>& f, QString* error) { return TransactionUnit(Tdm->Ibt, f, error); }

bool PostMain(db::DataSet& ds, const QString& key, QString* error) {
  // Nothing pending counts as success.
  if (!ds.Active() || (ds.State() != db::DsState::Edit && ds.State() != db::DsState::Insert)) return true;
  const bool editando = ds.State() == db::DsState::Edit;
  const int n = ds.FieldCount();
  std::vector<QVariant> antes;
  // Values from before the edit are saved so that only the fields the user changed are reapplied
  // after the refresh.
  if (editando)
    for (int i = 0; i < n; ++i) antes.push_back(ds.RowValue(ds.RecNo(), i));
  if (MainUnit([&ds] { ds.Post(); }, error)) return true;
  // A failed Post leaves the dataset in Edit or Insert with the edit pending; only a refused
  // commit after the post leaves it in Browse.
  if (ds.State() != db::DsState::Browse) return false;
  std::vector<QVariant> usuario;
  for (int i = 0; i < n; ++i) usuario.push_back(ds.RowValue(ds.RecNo(), i));
  const QVariant id = ds.FieldByName(key).AsVariant();
  try {
    ds.Refresh();
    // An insert is not restored, and an edited row that the refresh no longer finds is dropped;
    // both return false.
    if (!editando || !ds.Locate(key, id)) return false;
    ds.Edit();
    // Only changed, non-calculated fields are written back, so changes to untouched fields that
    // came in with the refresh are kept. An exception during this restore is swallowed and the
    // result is still false.
    for (int i = 0; i < n; ++i)
      if (!ds.Fields(i).IsCalculated() && usuario[size_t(i)] != antes[size_t(i)]) ds.Fields(i).SetValue(usuario[size_t(i)]);
  } catch (const std::exception&) {
  }
  return false;
}

// Each call uses a fresh Query on the shared transaction; committing is up to the caller, for
// example through CommitMain.
bool ExecMain(const QString& sql, const SqlParams& params) {
  db::Query q(Tdm->Ibt);
  return ExecSql(q, sql, params);
}

bool ExecDocs(const QString& sql, const SqlParams& params) {
  db::Query q(Tdm->IbtDoc);
  return ExecSql(q, sql, params);
}

int MaxFieldValue(const QString& table, const QString& column) {
  db::Query q(Tdm->Ibt);
  return MaxFieldValue(q, table, column);
}
