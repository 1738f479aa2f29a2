/*
 * Edits a user's Alt + letter texts on IbtTeclas, a transaction separate from the main one. Cargar
 * opens the user's rows, creating them the first time; GuardarTexto posts the current row's TXT
 * and commits; Cerrar or the destructor commit what remains.
 */
#include "admin/tdmteclastxt.h"

#include "core/db/unitofwork.h"
#include "core/dbhelpers.h"
#include "core/tdm.h"

TdmTeclastxt::TdmTeclastxt() : IbtTeclas(Tdm->Ibdb, db::TxMode::ReadCommitted), Ibds(IbtTeclas, "TECLASTXT2", "ID") {
  Ibds.BeforePost = [this](db::DataSet& ds) {
    if (ds.State() == db::DsState::Insert && ds.FieldByName("ID").IsNull())
      ds.FieldByName("ID").SetInt(db::GenId(IbtTeclas, "IDTECLASTXT"));
  };
}

TdmTeclastxt::~TdmTeclastxt() {
  // Errors are swallowed so destruction never throws.
  try {
    Cerrar();
  } catch (const db::Error&) {
  }
}

void TdmTeclastxt::Cerrar() {
  if (IbtTeclas.Active()) IbtTeclas.Commit();
}

bool TdmTeclastxt::Cargar(int usuario, QString* error) {
  try {
    if (!OpenDataSet(Ibds, "select * from teclastxt2 where idmedico=? order by tecla", {usuario})) {
      db::InUnit(IbtTeclas, [&] {
        // Creates 25 rows, A to Z without X, in one unit when the user has none.
        for (char c = 'A'; c <= 'Z'; ++c) {
          if (c == 'X') continue;
          Ibds.Append();
          Ibds.FieldByName("IDMEDICO").SetInt(usuario);
          Ibds.FieldByName("TECLA").SetString(QString(QLatin1Char(c)));
          Ibds.Post();
        }
      });
    }
    Ibds.First();
    return true;
  } catch (const std::exception& e) {
    // Rolls back a partly made set of rows.
    if (IbtTeclas.Active()) IbtTeclas.Rollback();
    if (error) *error = QString::fromUtf8(e.what());
    return false;
  }
}

bool TdmTeclastxt::GuardarTexto(const QString& texto, QString* error) {
  // With an empty text or no current row, returns false and leaves *error untouched.
  if (texto.isEmpty() || !Ibds.Active() || Ibds.IsEmpty()) return false;
  try {
    db::UnitOfWork unit(IbtTeclas);
    if (!PostField(Ibds, "TXT", texto, error)) return false;
    unit.Commit();
    return true;
  } catch (const std::exception& e) {
    if (error) *error = QString::fromUtf8(e.what());
    return false;
  }
}
