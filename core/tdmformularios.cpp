/*
 * Keeps the forms table in one dataset on Tdm's main transaction and wraps reading, creating,
 * editing and deleting forms for the catalogue window and its editor. The constructor installs the
 * dataset's hooks, so every post trims the name and draws a missing ID. Carga or Nuevo opens the
 * dataset, and the other methods act on its current row. Failing steps cancel any pending edit or
 * insert through Cancela and put the exception's text in the optional error string.
 */
#include "core/tdmformularios.h"

#include "core/db/unitofwork.h"
#include "core/dbhelpers.h"
#include "core/filehelpers.h"
#include "core/guard.h"
#include "core/tdm.h"

namespace {

QString Motivo(const std::exception& e) { return QString::fromUtf8(e.what()); }

}  // namespace

TdmFormularios::TdmFormularios() : Ibds(Tdm->Ibt, "FORMULARIOS", "ID") {
  Ibds.OnNewRecord = [](db::DataSet& ds) { ds.FieldByName("PIE").SetString(QStringLiteral(".")); };
  // Runs on each post. The name is rewritten only when trimming changes it, and a new row gets its
  // ID from the IDFORMULARIOS generator unless one is already set.
  Ibds.BeforePost = [](db::DataSet& ds) {
    db::DsField f = ds.FieldByName("NOMBRE");
    if (!f.IsNull() && f.AsString() != f.AsString().trimmed()) f.SetString(f.AsString().trimmed());
    if (ds.State() == db::DsState::Insert && ds.FieldByName("ID").IsNull())
      ds.FieldByName("ID").SetInt(db::GenId(Tdm->Ibt, "IDFORMULARIOS"));
  };
}

bool TdmFormularios::NombreValido(const QString& nombre) { return IsValidFileName(nombre); }

QString TdmFormularios::CaracteresNoValidos() { return QStringLiteral("\\  /  :  *  ?  \"  <  >  |"); }

bool TdmFormularios::Carga(QString* error) {
  return Try(error, [this] { OpenDataSet(Ibds, QStringLiteral("select * from formularios order by tipo,nombre")); });
}

bool TdmFormularios::Localiza(int id) { return Ibds.Active() && Ibds.Locate(QStringLiteral("ID"), id); }

int TdmFormularios::IdActual() { return HayFormulario() ? Ibds.FieldByName("ID").AsInt() : 0; }

TdmFormularios::Resultado TdmFormularios::Nuevo(const QString& nombre, QString* error) {
  // The name is trimmed and upper-cased before validation, so " carta " is checked and stored as
  // "CARTA", cut to kLargoNombre characters.
  const QString n = nombre.trimmed().toUpper();
  if (!NombreValido(n)) return Resultado::NombreNoValido;
  try {
    if (!Ibds.Active()) Ibds.Open(QStringLiteral("select * from formularios order by tipo,nombre"));
    Ibds.Append();
    Ibds.FieldByName("NOMBRE").SetString(n.left(kLargoNombre));
    Ibds.FieldByName("LOGO").SetString(QStringLiteral("."));
    Ibds.FieldByName("PIE").SetString(QStringLiteral("."));
    // The insert is posted inside a unit of work, and the ID is read afterwards because BeforePost
    // draws it.
    db::InUnit(Tdm->Ibt, [this] { Ibds.Post(); });
    const int id = Ibds.FieldByName("ID").AsInt();
    // Reopens so the new row sits in the catalogue's order, then finds it by ID, or by name when
    // the ID is not found.
    Ibds.Open();
    if (!Localiza(id)) Ibds.Locate(QStringLiteral("NOMBRE"), n);
    return Resultado::Hecho;
  } catch (const std::exception& e) {
    // Drops the appended row if the post or the reopen threw.
    Cancela();
    if (error) *error = Motivo(e);
    return Resultado::Fallo;
  }
}

TdmFormularios::Resultado TdmFormularios::Guarda(const Cambios& c, QString* error) {
  const QString nombre = c.nombre.trimmed().toUpper();
  if (!NombreValido(nombre)) return Resultado::NombreNoValido;
  if (!HayFormulario()) return Resultado::Fallo;
  try {
    // Writes a field only when its text differs and enters edit mode at the first such change, so
    // an unchanged editor leaves the row in browse state.
    auto pon = [this](const char* campo, const QString& v) {
      db::DsField f = Ibds.FieldByName(QString::fromLatin1(campo));
      if (f.AsString() == v) return;
      if (Ibds.State() == db::DsState::Browse) Ibds.Edit();
      f.SetValue(v);
    };
    pon("NOMBRE", nombre.left(kLargoNombre));
    pon("TIPO", c.tipo.trimmed().toUpper().left(kLargoTipo));
    pon("PIE", c.pie ? QStringLiteral("S") : QStringLiteral("."));
    pon("LOGO", c.logo ? QStringLiteral("S") : QStringLiteral("."));
    if (c.texto) {
      if (Ibds.State() == db::DsState::Browse) Ibds.Edit();
      Ibds.FieldByName("TEXTO").SetBytes(*c.texto);
    }
    if (!PostMain(Ibds, QStringLiteral("ID"), error)) {
      Cancela();  // the window keeps the values for another try
      return Resultado::Fallo;
    }
    return Resultado::Hecho;
  } catch (const std::exception& e) {
    Cancela();
    if (error) *error = Motivo(e);
    return Resultado::Fallo;
  }
}

void TdmFormularios::Cancela() {
  if (Ibds.State() == db::DsState::Edit || Ibds.State() == db::DsState::Insert) Ibds.Cancel();
}

bool TdmFormularios::Elimina(QString* error) {
  if (!HayFormulario()) return false;
  try {
    // Any pending edit is abandoned before the delete runs in its own unit of work.
    Cancela();
    db::InUnit(Tdm->Ibt, [this] { Ibds.Delete(); });
    return true;
  } catch (const std::exception& e) {
    if (error) *error = Motivo(e);
    return false;
  }
}

QStringList TdmFormularios::Tipos(QString* error) {
  QStringList tipos;
  Try(error, [&] {
    db::Query q(Tdm->Ibt);
    // DISTINCT compares stored values, so kinds that differ only by blanks come back separately;
    // trimming and the contains check merge them and skip empty ones.
    for (ExecSql(q, QStringLiteral("select distinct tipo from formularios order by tipo")); !q.Eof(); q.Next()) {
      const QString t = q.Fields(0).AsString().trimmed();
      if (!t.isEmpty() && !tipos.contains(t)) tipos << t;
    }
  });
  return tipos;
}

std::vector<TdmFormularios::Grupo> TdmFormularios::Grupos(db::DataSet& ds) {
  std::vector<Grupo> grupos;
  if (!ds.Active()) return grupos;
  // Fetches everything first so RecordCount covers the whole result.
  ds.FetchAll();
  const int fId = ds.FieldIndex(QStringLiteral("ID"));
  const int fNombre = ds.FieldIndex(QStringLiteral("NOMBRE"));
  const int fTipo = ds.FieldIndex(QStringLiteral("TIPO"));
  QString anterior;
  for (int r = 0; r < ds.RecordCount(); ++r) {
    const QString tipo = ds.RowValue(r, fTipo).toString().trimmed();
    // A group opens at the first row and at each change of kind, so the rows must come sorted by
    // kind. For example, kinds "", "", "CARTA" give "Sin tipo" with two forms and "CARTA" with
    // one. The empty test opens the first group even when its kind equals the initial empty
    // anterior.
    if (grupos.empty() || tipo != anterior)
      grupos.push_back({tipo.isEmpty() ? QStringLiteral("Sin tipo") : tipo, {}});
    anterior = tipo;
    grupos.back().formularios.emplace_back(ds.RowValue(r, fId).toInt(), ds.RowValue(r, fNombre).toString());
  }
  return grupos;
}
