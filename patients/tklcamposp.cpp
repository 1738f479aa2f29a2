/*
 * Manages programmable fields. TklCamposp keeps their definitions in cpm1 and the options of
 * drop-down fields in cpm2, and gives each field its own CPDATOS column, added and dropped with
 * ALTER TABLE. TklIntrocp reads and writes one owner's row of those columns. Both classes work
 * through a read-committed transaction Ibt on Tdm's database. Column names are pasted into SQL
 * text, so each one passes through CheckedColumn first.
 */
#include "patients/tklcamposp.h"

#include <QApplication>
#include <QHash>
#include <QRegularExpression>

#include "core/hourglass.h"
#include "core/dbhelpers.h"
#include "core/msgbox.h"
#include "core/tdm.h"

namespace {


// A client error is thrown for any name that is not a prefix plus exactly three digits. TEXTO001
// passes; TEXTO1 does not.
QString CheckedColumn(const QString& campo) {
  if (!TklCamposp::ColumnaValida(campo))
    throw db::Error(QStringLiteral("Nombre de campo no válido: %1").arg(campo), db::kClientError);
  return campo;
}

// Runs f and commits it as one unit; refused, nothing of it is left for the closing commit, the rows
// are read again and the error goes on to the window.
void Unidad(db::Transaction& tr, db::DataSet& ds, const std::function<void()>& f) {
  QString error;
  if (TransactionUnit(tr, f, &error)) return;
  try {
    // A pending edit or insert is cancelled first so Refresh rereads the stored rows. Errors while
    // restoring are dropped so the original error is the one thrown.
    if (ds.State() == db::DsState::Edit || ds.State() == db::DsState::Insert) ds.Cancel();
    if (ds.Active()) ds.Refresh();
  } catch (const std::exception&) {
  }
  throw db::Error(error, db::kClientError);
}

void Restart(db::Transaction& tr) {
  // Pending work is committed so that what follows runs in a fresh transaction.
  if (tr.Active()) tr.Commit();
  tr.Start();
}

// The patient or visit a row of values belongs to still exists.
bool ExisteDueno(db::Transaction& tr, const QString& tabla, int id) {
  // HIST rows belong to a patient by historia number and PAX rows to a visit by id. Any other
  // table counts as owned.
  QString sql;
  if (tabla == QLatin1String("HIST"))
    sql = QStringLiteral("select 1 from pacientes where historia=?");
  else if (tabla == QLatin1String("PAX"))
    sql = QStringLiteral("select 1 from visitas where id=?");
  else
    return true;
  db::Query q(tr, sql);
  q.Bind(0, id);
  q.Open();
  return !q.Eof();
}

void SetId(db::DataSet& ds, const char* generator) {
  // An ID is taken from the generator only for an insert that has none yet. Edits and preset IDs
  // are left alone.
  if (ds.State() == db::DsState::Insert && ds.FieldByName("ID").IsNull())
    ds.FieldByName("ID").SetInt(db::GenId(ds.Tr(), QString::fromLatin1(generator)));
}

}  // namespace

TklCamposp::TklCamposp(const QString& filtroTabla) : FiltroTabla(filtroTabla), Ibt(Tdm->Ibdb, db::TxMode::ReadCommitted) {
  IbdCpm1.BeforePost = [](db::DataSet& ds) { SetId(ds, "IDCPM1"); };
  IbdCpm2.BeforePost = [](db::DataSet& ds) { SetId(ds, "IDCPM2"); };
  IbdCpm1.AddCalcField(QStringLiteral("CALCTIPO"));
  IbdCpm1.OnCalcFields = [](db::DataSet& ds) {
    ds.FieldByName("CALCTIPO").SetString(TipoNombre(ds.FieldByName("TIPO").AsInt()));
  };
}

TklCamposp::~TklCamposp() {
  // Pending work is committed on destruction, whereas TklIntrocp rolls back.
  if (Ibt.Active()) Ibt.Commit();
}

QString TklCamposp::Prefijo(int tipo) {
  switch (tipo) {
    // Numero and Desplegable get their own prefixes. Any other value gives TEXTO.
    case Numero: return QStringLiteral("NUMERO");
    case Desplegable: return QStringLiteral("DESPLE");
    default: return QStringLiteral("TEXTO");
  }
}

QString TklCamposp::TipoNombre(int tipo) {
  static const QStringList names{QStringLiteral("Texto"), QStringLiteral("Número"), QStringLiteral("Desplegable")};
  // A type outside 0..2 gives an empty name.
  return tipo >= 0 && tipo < names.size() ? names[tipo] : QString();
}

bool TklCamposp::ColumnaValida(const QString& campo) {
  static const QRegularExpression re(QStringLiteral("^(TEXTO|NUMERO|DESPLE)[0-9]{3}$"));
  return re.match(campo).hasMatch();
}

void TklCamposp::CargaDefiniciones(const QString& nombre) {
  OpenDataSet(IbdCpm1, QStringLiteral("select * from cpm1 where tabla=? order by nombre"), {FiltroTabla});
  // The named definition stays current after the reload. An empty or unknown name goes to the
  // first row.
  if (nombre.isEmpty() || !IbdCpm1.Locate(QStringLiteral("NOMBRE"), nombre)) IbdCpm1.First();
}

// Finds the highest CPDATOS column with the prefix in the system tables, strips its leading zeros
// and adds one. If NUMERO007 is the highest the result is NUMERO008; if there is none it is
// NUMERO001. A suffix that does not parse throws.
QString TklCamposp::SiguienteColumna(int tipo) {
  const QString prefijo = Prefijo(tipo);
  int n = 0;
  if (ExecSql(IbSql,
              QStringLiteral("SELECT RDB$FIELD_NAME FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME='CPDATOS' "
                             "and RDB$FIELD_NAME LIKE ? ORDER BY RDB$FIELD_NAME DESC"),
              {prefijo + QLatin1Char('%')})) {
    // The name is trimmed because the catalogue may pad it with spaces.
    QString rest = IbSql.Fields(0).AsString().trimmed().mid(prefijo.size());
    while (rest.startsWith(QLatin1Char('0'))) rest.remove(0, 1);
    bool ok = false;
    n = rest.toInt(&ok);
    IbSql.Close();
    if (!ok) throw db::Error(QStringLiteral("'%1' no es un valor entero válido").arg(rest), db::kClientError);
  }
  // The number is padded to three digits. From 1000 on the name has four digits and CheckedColumn
  // refuses it.
  return prefijo + QStringLiteral("%1").arg(n + 1, 3, 10, QLatin1Char('0'));
}

// Runs in two stages. A failure while choosing the column is reported as "(1)". Then the column is
// added and the cpm1 row appended in a fresh transaction, committed together; on failure both are
// undone and "(2)" is reported. Returns true only after the commit.
bool TklCamposp::CreaCampo(const QString& nombre, int tipo) {
  QString campo;
  try {
    Ibt.StartIfNeeded();
    campo = SiguienteColumna(tipo);
  } catch (const std::exception& e) {
    ShowMessage(QStringLiteral("Ha ocurrido un error al crear el campo programado (1) :\n\n") +
                    QString::fromUtf8(e.what()),
                QStringLiteral("Info"), MsgIcon::Error);
    return false;
  }
  try {
    Restart(Ibt);
    const QString tipoSql = tipo == Numero        ? QStringLiteral(" INTEGER")
                            : tipo == Desplegable ? QStringLiteral(" VARCHAR(50)")
                                                  : QStringLiteral(" VARCHAR(255)");
    ExecSql(IbSql, QStringLiteral("ALTER TABLE CPDATOS ADD ") + CheckedColumn(campo) + tipoSql);
    // When no definitions are loaded, a query on id=0 is opened only so there is a dataset to
    // append to.
    if (!IbdCpm1.Active()) IbdCpm1.Open(QStringLiteral("select * from cpm1 where id=0"));
    IbdCpm1.Append();
    IbdCpm1.FieldByName("TABLA").SetString(FiltroTabla);
    IbdCpm1.FieldByName("NOMBRE").SetString(nombre);
    IbdCpm1.FieldByName("TIPO").SetInt(tipo);
    IbdCpm1.FieldByName("CAMPO").SetString(campo);
    IbdCpm1.Post();
    Ibt.Commit();
    return true;
  } catch (const std::exception& e) {
    if (IbdCpm1.State() == db::DsState::Insert) IbdCpm1.Cancel();
    if (Ibt.Active()) Ibt.Rollback();
    ShowMessage(QStringLiteral("Ha ocurrido un error al crear el campo programado (2) :\n\n") +
                    QString::fromUtf8(e.what()),
                QStringLiteral("Info"), MsgIcon::Error);
    return false;
  }
}

bool TklCamposp::GuardaCampo(bool alta, const QString& nombre, int tipo) {
  if (nombre.isEmpty()) {
    MsgInfo(QStringLiteral("Introduzca el nombre del campo."));
    return false;
  }
  HourGlass wait;
  if (!alta) {
    // Editing only renames the current definition; its type and column stay as they are.
    if (!IbdCpm1.Active() || IbdCpm1.IsEmpty()) return false;
    Unidad(Ibt, IbdCpm1, [&] {
      IbdCpm1.Edit();
      IbdCpm1.FieldByName("NOMBRE").SetString(nombre);
      IbdCpm1.Post();
    });
    return true;
  }
  // Definitions are reloaded on the new name whether creation worked or not, so the list shows
  // what is actually stored.
  const bool ok = CreaCampo(nombre, tipo);
  CargaDefiniciones(nombre);
  return ok;
}

bool TklCamposp::BorraCampo() {
  if (!IbdCpm1.Active() || IbdCpm1.IsEmpty()) return false;
  // Id and column are read before the prompt, while this definition is still the current row.
  const int id = IbdCpm1.FieldByName("ID").AsInt();
  const QString campo = IbdCpm1.FieldByName("CAMPO").AsString().trimmed();
  const QString text = QStringLiteral(
                           "¡ ATENCIÓN !\n\nSi elimina un campo programado se eliminan sus datos asociados.\n"
                           "Este proceso es irreversible.\n\n"
                           "Asegúrese que no hay nadie más utilizando los campos programables.\n\n"
                           "¿ Seguro que quiere borrar el campo ") +
                       IbdCpm1.FieldByName("NOMBRE").AsString() + QStringLiteral(" y todos sus datos ?");
  if (ShowMessage(text, QStringLiteral("Confirme"), MsgIcon::Warning, mbYes | mbNo, mbNo) != mbYes) return false;
  bool ok = true;
  {
    HourGlass wait;
    try {
      Restart(Ibt);
      // The column is dropped first, then its options and its definition, all under one commit.
      // Any failure rolls back and is reported.
      ExecSql(IbSql, QStringLiteral("ALTER TABLE CPDATOS DROP ") + CheckedColumn(campo));
      ExecSql(IbSql, QStringLiteral("delete from cpm2 where idrel=?"), {id});
      ExecSql(IbSql, QStringLiteral("delete from cpm1 where id=?"), {id});
      Ibt.Commit();
    } catch (const std::exception& e) {
      ok = false;
      if (Ibt.Active()) Ibt.Rollback();
      ShowMessage(QStringLiteral("Ha ocurrido un error al borrar el campo programado :\n\n") +
                      QString::fromUtf8(e.what()),
                  QStringLiteral("Info"), MsgIcon::Error);
    }
  }
  // Reloading is done in both cases and moves to the first definition.
  CargaDefiniciones();
  return ok;
}

void TklCamposp::CargaOpciones() {
  // Loads the options of the current definition.
  OpenDataSet(IbdCpm2, QStringLiteral("select * from cpm2 where idrel=?"), {IbdCpm1.FieldByName("ID").AsInt()});
}

bool TklCamposp::AnadeOpcion(const QString& texto) {
  if (texto.isEmpty()) {
    MsgInfo(QStringLiteral("Debe introducir un texto."));
    return false;
  }
  if (!IbdCpm2.Active()) CargaOpciones();
  Unidad(Ibt, IbdCpm2, [&] {
    IbdCpm2.Append();
    // The new option is linked to the current definition.
    IbdCpm2.FieldByName("IDREL").SetInt(IbdCpm1.FieldByName("ID").AsInt());
    IbdCpm2.FieldByName("TEXTO").SetString(texto);
    IbdCpm2.Post();
  });
  return true;
}

bool TklCamposp::BorraOpcion() {
  if (!IbdCpm2.Active() || IbdCpm2.IsEmpty()) return false;
  if (ShowMessage(QStringLiteral("¿ Seguro que quiere borrar la opción ") + IbdCpm2.FieldByName("TEXTO").AsString() +
                      QStringLiteral(" ?"),
                  QStringLiteral("Confirme"), MsgIcon::Question, mbYes | mbNo, mbNo) != mbYes)
    return false;
  Unidad(Ibt, IbdCpm2, [this] { IbdCpm2.Delete(); });
  return true;
}

// ---------------------------------------------------------------------------------------------

TklIntrocp::TklIntrocp(const QString& filtroTabla, int id1, int id2, int id3)
    : FiltroTabla(filtroTabla), ParamId1(id1), ParamId2(id2), ParamId3(id3), Ibt(Tdm->Ibdb, db::TxMode::ReadCommitted) {
  // The transaction starts at construction. The destructor rolls back whatever Guardar did not
  // commit.
  Ibt.Start();
}

TklIntrocp::~TklIntrocp() {
  if (Ibt.Active()) Ibt.Rollback();
}

// Loads the owner's row, keyed by table and three ids, if it exists. Then it loads each definition
// for the table with its value, and finally the options of drop-down fields. Without a row vId
// stays 0 and the values stay empty. leido keeps the loaded text and almacenado the raw stored
// value, and Guardar compares against both.
void TklIntrocp::Carga() {
  Ibt.StartIfNeeded();
  QHash<QString, QVariant> valores;
  vId = 0;
  {
    db::Query q(Ibt, QStringLiteral("select * from cpdatos where tabla=? and id1=? and id2=? and id3=?"));
    q.BindAll({FiltroTabla, ParamId1, ParamId2, ParamId3});
    q.Open();
    if (!q.Eof()) {
      vId = q.FieldByName("ID").AsInt();
      for (int i = 0; i < q.FieldCount(); ++i) valores.insert(q.Fields(i).Name(), q.Fields(i).AsVariant());
    }
  }
  Campos.clear();
  {
    db::Query q(Ibt, QStringLiteral("select * from cpm1 where tabla=?"));
    q.Bind(0, FiltroTabla);
    for (q.Open(); !q.Eof(); q.Next()) {
      Campo c;
      c.id = q.FieldByName("ID").AsInt();
      c.nombre = q.FieldByName("NOMBRE").AsString();
      c.tipo = q.FieldByName("TIPO").AsInt();
      c.campo = q.FieldByName("CAMPO").AsString().trimmed();
      if (vId != 0) {
        // Row columns are looked up by the definition's column name, upper-cased.
        const QVariant v = valores.value(c.campo.toUpper());
        // A null numeric value shows as "0".
        c.valor = c.tipo == TklCamposp::Numero ? QString::number(v.isNull() ? 0 : v.toLongLong()) : v.toString();
        c.almacenado = v;
      }
      c.leido = c.valor;
      Campos.push_back(c);
    }
  }
  for (Campo& c : Campos) {
    if (c.tipo != TklCamposp::Desplegable) continue;
    db::Query q(Ibt, QStringLiteral("select texto from cpm2 where idrel=? order by texto"));
    q.Bind(0, c.id);
    for (q.Open(); !q.Eof(); q.Next()) c.opciones << q.Fields(0).AsString();
  }
}

// Returns the first field with this name, or an empty string when there is none.
QString TklIntrocp::Valor(const QString& nombre) const {
  for (const Campo& c : Campos)
    if (c.nombre == nombre) return c.valor;
  return {};
}

// Writes Campos back under Ibt. It reuses or creates the owner's row, then updates only what
// changed, and only if the stored values are still what this object last read or wrote.
void TklIntrocp::Guardar() {
  HourGlass wait;
  Ibt.StartIfNeeded();
  // vId is restored from cargado on failure, so a retry starts from the same state.
  const int cargado = vId;
  try {
    bool nueva = false;
    if (vId == 0) {
      // Another workstation may have created the owner's row since Carga.
      db::Query q(Ibt, QStringLiteral("select id from cpdatos where tabla=? and id1=? and id2=? and id3=?"));
      q.BindAll({FiltroTabla, ParamId1, ParamId2, ParamId3});
      q.Open();
      if (!q.Eof()) vId = q.Fields(0).AsInt();
    }
    // adoptada means the row was found now but not at load, so another workstation made it.
    const bool adoptada = cargado == 0 && vId != 0;
    if (vId == 0) {
      // Without a row and without an owner, a conflict is thrown instead of creating a row that
      // belongs to nobody.
      if (!ExisteDueno(Ibt, FiltroTabla, ParamId1)) throw db::ConflictError();
      const int id = int(db::GenId(Ibt, QStringLiteral("IDCPDATOS"), 1));
      db::Query ins(Ibt, QStringLiteral("insert into cpdatos (id,tabla,id1,id2,id3) values (?,?,?,?,?)"));
      ins.BindAll({id, FiltroTabla, ParamId1, ParamId2, ParamId3});
      ins.Execute();
      vId = id;
      nueva = true;
    }
    // A new row gets every field; a stored one only the changed fields, while they still hold what
    // was loaded.
    QStringList sets, where;
    std::vector<QVariant> vals, olds, escritos(Campos.size());
    for (size_t i = 0; i < Campos.size(); ++i) {
      const Campo& c = Campos[i];
      const QString valor = Valor(c.nombre);
      // A stored row skips unchanged fields; a new row writes every field.
      if (!nueva && valor == c.leido) continue;
      const QString columna = CheckedColumn(c.campo);
      sets << columna + QStringLiteral("=?");
      if (c.tipo == TklCamposp::Numero) {
        const QString t = valor.trimmed();
        bool ok = true;
        // An empty number stores 0, and text such as "12a" throws.
        const int n = t.isEmpty() ? 0 : t.toInt(&ok);
        if (!ok) throw db::Error(QStringLiteral("'%1' no es un valor entero válido").arg(t), db::kClientError);
        escritos[i] = qint64(n);
      } else {
        escritos[i] = valor;
      }
      vals.push_back(escritos[i]);
      if (adoptada) {
        // The other workstation's new row holds what a new row gets for a field nobody touched.
        where << QStringLiteral("(%1 is null or %1=?)").arg(columna);
        olds.push_back(c.tipo == TklCamposp::Numero ? QVariant(qint64(0)) : QVariant(QString()));
      } else if (!nueva) {
        where << columna + QStringLiteral(" is not distinct from ?");
        olds.push_back(c.almacenado);
      }
    }
    if (!sets.isEmpty()) {
      vals.emplace_back(qint64(vId));
      // The bind order follows the SQL: the set values, then the id, then the where values.
      vals.insert(vals.end(), olds.begin(), olds.end());
      db::Query upd(Ibt, QStringLiteral("update cpdatos set ") + sets.join(QLatin1Char(',')) +
                             QStringLiteral(" where ") + (QStringList{QStringLiteral("id=?")} + where).join(QStringLiteral(" and ")));
      upd.BindAll(vals);
      db::ExecuteOnRow(upd);
    }
    Ibt.Commit();
    // After the commit the loaded state moves on, so the next save compares against what was
    // written. Fields not written keep their almacenado.
    for (size_t i = 0; i < Campos.size(); ++i) {
      Campos[i].leido = Valor(Campos[i].nombre);
      if (!escritos[i].isNull()) Campos[i].almacenado = escritos[i];
    }
  } catch (...) {
    // Rollback errors are dropped so the original exception is the one rethrown.
    try {
      if (Ibt.Active()) Ibt.Rollback();
    } catch (const std::exception&) {
    }
    vId = cargado;
    throw;
  }
}
