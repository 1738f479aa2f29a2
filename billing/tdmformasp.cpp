/*
 * Maintains the payment methods table through a dataset bound to FORMASPAGO and keyed by ID.
 * Before each post, the name is trimmed and uppercased. Cargar reloads the rows sorted by name.
 * Nuevo appends a row whose TIPO is "S". Guardar checks the type, then saves and reloads. Eliminar
 * repeats the delete check inside the write and reloads afterwards.
 */
#include "billing/tdmformasp.h"

#include "billing/escritura.h"

#include "billing/tdmempresas.h"

#include "core/db/query.h"
#include "core/dbhelpers.h"
#include "core/tdm.h"

TdmFormasp::TdmFormasp() : Ibds(Tdm->Ibt, "FORMASPAGO", "ID") {
  Ibds.BeforePost = [](db::DataSet& ds) {
    ds.FieldByName("NOMBRE").SetString(ds.FieldByName("NOMBRE").AsString().trimmed().toUpper());
    // An id comes from the generator only on insert and only when none was set, so an id already
    // given is kept.
    if (ds.State() == db::DsState::Insert && ds.FieldByName("ID").IsNull())
      ds.FieldByName("ID").SetInt(db::GenId(Tdm->Ibt, "IDFORMASPAGO"));
  };
}

void TdmFormasp::Cargar() { OpenDataSet(Ibds, QStringLiteral("select * from formaspago order by nombre")); }

void TdmFormasp::Nuevo() {
  Ibds.Append();
  Ibds.FieldByName("TIPO").SetString(QStringLiteral("S"));
}

QString TdmFormasp::CompruebaEditar(int id) {
  return id == 1 ? QStringLiteral("La forma de pago CONTADO no se puede eliminar ni editar.") : QString();
}

bool TdmFormasp::Guardar(QString* error) {
  const QString tipo = Ibds.FieldByName("TIPO").AsString();
  if (tipo != QLatin1String("P") && tipo != QLatin1String("S")) {
    if (error) *error = QStringLiteral("Seleccione el tipo : Privados o Seguros.");
    return false;
  }
  return GuardaYRelee(Ibds, [this] { Cargar(); }, error);
}

QString TdmFormasp::CompruebaBorrar(int id) {
  if (id == 1) return CompruebaEditar(id);
  db::Query q(Tdm->Ibt);
  // One service line using the method is enough to refuse, and "first 1" stops the search there.
  if (ExecSql(q, QStringLiteral("select first 1 id from fralin where formap=?"), {id}))
    return QStringLiteral("Esta forma de pago está siendo utilizada y no se puede eliminar.");
  return {};
}

bool TdmFormasp::Eliminar(int id, QString* error) {
  QString rechazo;
  const bool ok = EscribePrincipal(
      [&] {
        rechazo = CompruebaBorrar(id);
        // The check runs again inside the write, so it sees the data as they are when deleting,
        // and throwing stops the delete.
        if (!rechazo.isEmpty()) throw db::Error(rechazo, db::kClientError);
        db::Query q(Tdm->Ibt);
        ExecSql(q, QStringLiteral("delete from formaspago where id=?"), {id});
      },
      error);
  // The caller gets the refusal's own text rather than the error the write reported.
  if (!ok && !rechazo.isEmpty() && error) *error = rechazo;
  // Reloads after a failure too.
  Cargar();
  return ok;
}
