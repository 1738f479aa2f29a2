/*
 * Manages the SEGUROS dataset on the main transaction: loading in name order, appending an insurer
 * with colour and days at 0, saving it with a required name, setting its appointment colour, and
 * deleting it. Before every post the name is trimmed, a null AGDIAS becomes 0, and a new row with
 * no ID takes one from the IDSEGUROS generator. Eliminar runs through CommitDosBases. It deletes
 * the insurer's documents in the document database, and its prices, schedules and own row in the
 * main one. The usage check is repeated inside the main step.
 */
#include "billing/tdmseguros.h"

#include "billing/tdmempresas.h"

#include "core/db/query.h"
#include "core/dbhelpers.h"
#include "core/tdm.h"
#include "core/twophase.h"

TdmSeguros::TdmSeguros() : Ibds(Tdm->Ibt, "SEGUROS", "ID") {
  Ibds.BeforePost = [](db::DataSet& ds) {
    ds.FieldByName("NOMBRE").SetString(ds.FieldByName("NOMBRE").AsString().trimmed());
    if (ds.FieldByName("AGDIAS").IsNull()) ds.FieldByName("AGDIAS").SetInt(0);
    if (ds.State() == db::DsState::Insert && ds.FieldByName("ID").IsNull())
      ds.FieldByName("ID").SetInt(db::GenId(Tdm->Ibt, "IDSEGUROS"));
  };
}

void TdmSeguros::Cargar() { OpenDataSet(Ibds, QStringLiteral("select * from seguros order by nombre")); }

void TdmSeguros::Nuevo() {
  Ibds.Append();
  Ibds.FieldByName("AGCOLOR").SetInt(0);
  Ibds.FieldByName("AGDIAS").SetInt(0);
}

bool TdmSeguros::Guardar(QString* error) {
  if (Ibds.FieldByName("NOMBRE").AsString().trimmed().isEmpty()) {
    if (error) *error = QStringLiteral("Debe introducir un nombre de seguro");
    return false;
  }
  return GuardaYRelee(Ibds, [this] { Cargar(); }, error);
}

// A row still being inserted only gets the field set and returns true, since it is stored when
// saved. A browsed row is put in edit and posted at once through PostMain.
bool TdmSeguros::PonerColor(int color, QString* error) {
  const bool insertando = Ibds.State() == db::DsState::Insert;
  if (Ibds.State() == db::DsState::Browse) Ibds.Edit();
  Ibds.FieldByName("AGCOLOR").SetInt(color);
  return insertando || PostMain(Ibds, QStringLiteral("ID"), error);
}

int TdmSeguros::CuentaDocumentos(int id) {
  db::Query q(Tdm->IbtDoc);
  return ExecSql(q, QStringLiteral("select count(*) from documentos where tipo='SEG' and idtipo1=?"), {id})
             ? q.Fields(0).AsInt()
             : 0;
}

// Insurer 1 is refused before any count is run. A newline is added only to a non-empty text, so an
// empty result still means the delete may go on.
QString TdmSeguros::CompruebaBorrar(int id) {
  if (id == 1) return QStringLiteral("El seguro de PRIVADOS no se puede borrar.");
  const QString texto = TextoUsos({{"select count(*) from pacientes where seguro=?", "pacientes"},
                                   {"select count(*) from visitas where seguro=?", "visitas"},
                                   {"select count(*) from fracab where idseguro=?", "facturas"}},
                                  id, QStringLiteral("seguro"));
  return texto.isEmpty() ? texto : texto + QLatin1Char('\n');
}

bool TdmSeguros::Eliminar(int id, QString* error) {
  QString rechazo;
  const DosBases r = CommitDosBases(
      [&] {
        db::Query q(Tdm->IbtDoc);
        ExecSql(q, QStringLiteral("delete from documentos where tipo='SEG' and idtipo1=?"), {id});
      },
      [&] {
        // The check runs inside the write, so uses added since the dialog asked are still caught
        // there.
        rechazo = CompruebaBorrar(id);
        if (!rechazo.isEmpty()) return false;
        db::Query q(Tdm->Ibt);
        ExecSql(q, QStringLiteral("delete from serviciocia where cia=?"), {id});
        ExecSql(q, QStringLiteral("delete from tarifas where cia=?"), {id});
        ExecSql(q, QStringLiteral("delete from seguros where id=?"), {id});
        // Only the last delete's row count decides the result: 1 when the insurer row was still
        // there.
        return q.RowsAffected() == 1;
      },
      nullptr, error);
  // On Cancelado the message is the refusal when there was one; otherwise it says the insurer no
  // longer exists. The list is then reloaded if it is open, whatever the outcome.
  if (r == DosBases::Cancelado && error) *error = rechazo.isEmpty() ? QStringLiteral("El seguro ya no existe.") : rechazo;
  if (Ibds.Active()) Cargar();
  return r == DosBases::Hecho;
}
