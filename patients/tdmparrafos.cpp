/*
 * Edits the report texts held in the main database: the paragraph catalogue, each paragraph's
 * templates, the data-protection footer kept as template 'LOPD' of the hidden paragraph -1, and
 * the footer text in Tdm's settings row. Loads and in-memory changes go through Intenta, which
 * runs them under Try and, on failure, cancels the given dataset's pending insert or edit. Writes
 * that must commit or vanish together go through Unidad (MainUnit) or PostMain. After a refused
 * write the pending row is cancelled or refreshed, so a later commit does not carry it.
 * idParrafoPlantillas_ records which paragraph the templates were loaded for, and new or
 * duplicated templates use it.
 */
#include "patients/tdmparrafos.h"

#include "core/db/unitofwork.h"
#include "core/dbhelpers.h"
#include "core/guard.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/tkllog.h"

std::vector<std::pair<int, QString>> TdmParrafos::Parrafos() {
  return LeeIdNombres(Tdm->Ibt, QStringLiteral("select id,nombre from parrafos where id>0 order by nombre"));
}

namespace {

// Only Edit and Insert hold a pending change to drop; any other state is left alone.
void Cancela(db::DataSet& ds) {
  if (ds.State() == db::DsState::Edit || ds.State() == db::DsState::Insert) ds.Cancel();
}

// Runs f; a failure cancels a pending edit of `ds` (when given) and tells why.
template <class F>
bool Intenta(QString* error, F f, db::DataSet* ds = nullptr) {
  if (Try(error, f)) return true;
  if (ds) Cancela(*ds);
  return false;
}

// Runs f on the main transaction as one unit (MainUnit).
template <class F>
bool Unidad(QString* error, F f) {
  return MainUnit(f, error);
}

// NOMBRE is rewritten only when trimming changes it; a NULL name stays NULL.
void TrimNombre(db::DataSet& ds) {
  db::DsField f = ds.FieldByName("NOMBRE");
  if (!f.IsNull() && f.AsString() != f.AsString().trimmed()) f.SetString(f.AsString().trimmed());
}

}  // namespace

TdmParrafos::TdmParrafos()
    : IbdParrafos(Tdm->Ibt, "PARRAFOS", "ID"), IbdPlantillas(Tdm->Ibt, "PLANTILLAS", "ID"), IbdLopd(Tdm->Ibt, "PLANTILLAS", "ID") {
  // Both hooks trim the name and, on an insert that has no ID yet, draw one from the table's
  // generator: IDPARRAFOS here, IDPLANTILLA for templates. IbdLopd gets no hook, so CargaLopd sets
  // its ID itself.
  IbdParrafos.BeforePost = [](db::DataSet& ds) {
    TrimNombre(ds);
    if (ds.State() == db::DsState::Insert && ds.FieldByName("ID").IsNull())
      ds.FieldByName("ID").SetInt(db::GenId(Tdm->Ibt, "IDPARRAFOS"));
  };
  IbdPlantillas.BeforePost = [](db::DataSet& ds) {
    TrimNombre(ds);
    if (ds.State() == db::DsState::Insert && ds.FieldByName("ID").IsNull())
      ds.FieldByName("ID").SetInt(db::GenId(Tdm->Ibt, "IDPLANTILLA"));
  };
}

// ---------------------------------------------------------------------------------------------
// Paragraph types

bool TdmParrafos::CargaParrafos(QString* error) {
  // ID 0 and the negative IDs are left out, among them -1, the hidden paragraph that holds the
  // footer template.
  return Intenta(error, [this] { OpenDataSet(IbdParrafos, QStringLiteral("select * from parrafos where id>0 order by nombre")); });
}

bool TdmParrafos::NuevoParrafo(QString* error) {
  return Intenta(
      error,
      [this] {
        // The row stays pending until GuardaParrafo posts it; on failure Intenta cancels the
        // append.
        IbdParrafos.Append();
        IbdParrafos.FieldByName("RECUPERA").SetString(QStringLiteral("."));
        IbdParrafos.FieldByName("ALER").SetString(QStringLiteral("."));
      },
      &IbdParrafos);
}

bool TdmParrafos::PreparaEdicion(QString* error) {
  // With no current row there is nothing to prepare: false, with no error text.
  if (!IbdParrafos.Active() || IbdParrafos.IsEmpty()) return false;
  const QString aler = IbdParrafos.FieldByName("ALER").AsString();
  if (!IbdParrafos.FieldByName("ALER").IsNull() && (aler == QLatin1String("S") || aler == QLatin1String("."))) return true;
  // The new value commits at once as its own unit. When that is refused, the edit is cancelled so
  // the row stays as stored and nothing waits for a later commit.
  if (Unidad(error, [this] {
        IbdParrafos.Edit();
        IbdParrafos.FieldByName("ALER").SetString(QStringLiteral("."));
        IbdParrafos.Post();
      }))
    return true;
  Cancela(IbdParrafos);
  return false;
}

TdmParrafos::Guardado TdmParrafos::GuardaParrafo(QString* error) {
  // A row has no name when the set is closed or empty or the name is only spaces. "  " trims to
  // "", which returns SinNombre without touching the database.
  const QString nombre = IbdParrafos.Active() && !IbdParrafos.IsEmpty()
                             ? IbdParrafos.FieldByName("NOMBRE").AsString().trimmed()
                             : QString();
  if (nombre.isEmpty()) {
    if (error) *error = QStringLiteral("Debe introducir un nombre de párrafo");
    return Guardado::SinNombre;
  }
  const bool ok = Try(error, [&] {
    // Only a pending edit or insert is posted, inside InUnit so it commits with the post. A row
    // already in Browse just gets the reload.
    if (IbdParrafos.State() == db::DsState::Edit || IbdParrafos.State() == db::DsState::Insert)
      db::InUnit(Tdm->Ibt, [this] { IbdParrafos.Post(); });
    // Read after the post, so a new row carries the ID drawn by BeforePost.
    const QVariant id = IbdParrafos.FieldByName("ID").AsVariant();
    IbdParrafos.Open();
    // The saved row itself, which another of the same name would hide.
    if (!IbdParrafos.Locate(QStringLiteral("ID"), id)) IbdParrafos.Locate(QStringLiteral("NOMBRE"), nombre);
  });
  return ok ? Guardado::Hecho : Guardado::Fallo;
}

void TdmParrafos::CancelaParrafo() { Cancela(IbdParrafos); }

QString TdmParrafos::Usos::Texto() const {
  QString u;
  // The words always come in this order. With impresos 1 and historias 3 the loop builds "1
  // impreso(s) 3 historia clínica(s) " and the trim removes the last space.
  const std::pair<int, const char*> partes[] = {
      {informes, " informe(s) "}, {impresos, " impreso(s) "}, {visitas, " visita(s) "}, {historias, " historia clínica(s) "}};
  for (const auto& [n, palabra] : partes)
    if (n > 0) u += QString::number(n) + QString::fromUtf8(palabra);
  return u.trimmed();
}

TdmParrafos::Usos TdmParrafos::CuentaUsos(int id) {
  db::Query q(Tdm->Ibt);
  auto cuenta = [&](const char* tabla) {
    // The same query object runs the count on each of the four tables that refer to a paragraph
    // through PARRAFO. The count is read before the next table reuses it.
    ExecSql(q, QStringLiteral("select count(*) from %1 where parrafo=?").arg(QLatin1String(tabla)), {id});
    return q.Fields(0).AsInt();
  };
  Usos u;
  u.informes = cuenta("informeslin");
  u.impresos = cuenta("impresoslin");
  u.visitas = cuenta("resultados");
  u.historias = cuenta("histclilin");
  return u;
}

// True only when a configuration is loaded and its user ID is -1.
bool TdmParrafos::EsAdministrador() { return klConfig && klConfig->Usuario.Id == -1; }

bool TdmParrafos::EliminaParrafo(int id, const QString& nombre, const Usos& usos, QString* error) {
  // A pending edit of the catalogue row is dropped first, so it cannot be committed along with the
  // deletion.
  Cancela(IbdParrafos);
  const bool hecho = Unidad(error, [&] {
    // The caller's counts decide which tables are touched: a table counted at 0 gets no delete.
    const std::pair<int, const char*> tablas[] = {
        {usos.informes, "informeslin"}, {usos.impresos, "impresoslin"}, {usos.visitas, "resultados"}, {usos.historias, "histclilin"}};
    for (const auto& [n, tabla] : tablas) {
      if (n <= 0) continue;
      db::Query d(Tdm->Ibt, QStringLiteral("delete from %1 where parrafo=?").arg(QLatin1String(tabla)));
      d.Bind(0, id);
      d.Execute();
    }
    // The paragraph row goes after the rows that refer to it, in the same unit, so a failure
    // undoes every delete.
    db::Query d(Tdm->Ibt, QStringLiteral("delete from parrafos where id=?"));
    d.Bind(0, id);
    d.Execute();
  });
  if (!hecho) return false;
  // Only reached when the unit committed; with no log object nothing is recorded.
  if (klLog) {
    klLog->Usuario(klConfig ? klConfig->Usuario.Id : 0);
    klLog->Accion(27);
    klLog->Comentario(QStringLiteral("PAR=") + nombre + QStringLiteral(" ID=") + QString::number(id));
    klLog->Post();
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Templates

bool TdmParrafos::CargaPlantillas(int idParrafo, QString* error) {
  // Recorded before the load, so it changes even when the load fails.
  idParrafoPlantillas_ = idParrafo;
  return Intenta(error, [&] {
    OpenDataSet(IbdPlantillas, QStringLiteral("select * from plantillas where idparrafo=? order by orden,nombre"),
                {idParrafo});
  });
}

bool TdmParrafos::NuevaPlantilla(int idParrafo, const QString& nombre, QString* error) {
  // A pending template edit is posted first; if that is refused, nothing is added.
  if (nombre.trimmed().isEmpty() || !PostPlantilla(error)) return false;
  // Reloads only when the set is closed or holds another paragraph's templates.
  if ((!IbdPlantillas.Active() || idParrafo != idParrafoPlantillas_) && !CargaPlantillas(idParrafo, error)) return false;
  const bool ok = Intenta(
      error,
      [&] {
        IbdPlantillas.Append();
        IbdPlantillas.FieldByName("IDPARRAFO").SetInt(idParrafo);
        IbdPlantillas.FieldByName("NOMBRE").SetString(nombre.trimmed());
        IbdPlantillas.FieldByName("ORDEN").SetInt(0);
      },
      &IbdPlantillas);
  // The appended row is stored only by GuardaPlantilla, which cancels it when refused.
  return ok && GuardaPlantilla(error);
}

bool TdmParrafos::RenombraPlantilla(const QString& nombre, QString* error) {
  if (!HayPlantilla()) return false;
  const QString nuevo = nombre.trimmed();
  // The trimmed new name is compared with the stored text: " Carta " against a stored "Carta"
  // counts as unchanged and returns false.
  if (nuevo.isEmpty() || nuevo == IbdPlantillas.FieldByName("NOMBRE").AsString() || !PostPlantilla(error)) return false;
  const bool ok = Intenta(
      error,
      [&] {
        IbdPlantillas.Edit();
        IbdPlantillas.FieldByName("NOMBRE").SetString(nuevo);
      },
      &IbdPlantillas);
  return ok && GuardaPlantilla(error);
}

bool TdmParrafos::DuplicaPlantilla(QString* error) {
  if (!HayPlantilla() || !PostPlantilla(error)) return false;
  const bool ok = Intenta(
      error,
      [this] {
        // The values are read before Append moves to the new row. The copy goes under
        // idParrafoPlantillas_, the paragraph whose templates are loaded.
        const QString nombre = IbdPlantillas.FieldByName("NOMBRE").AsString();
        const QVariant orden = IbdPlantillas.FieldByName("ORDEN").AsVariant();
        const QVariant texto = IbdPlantillas.FieldByName("TEXTO").AsVariant();
        IbdPlantillas.Append();
        IbdPlantillas.FieldByName("IDPARRAFO").SetInt(idParrafoPlantillas_);
        IbdPlantillas.FieldByName("NOMBRE").SetString(nombre);
        IbdPlantillas.FieldByName("ORDEN").SetValue(orden);
        IbdPlantillas.FieldByName("TEXTO").SetValue(texto);
      },
      &IbdPlantillas);
  return ok && GuardaPlantilla(error);
}

bool TdmParrafos::EliminaPlantilla(QString* error) {
  if (!HayPlantilla()) return false;
  if (Unidad(error, [this] { IbdPlantillas.Delete(); })) return true;
  // The row goes back on the list as the database still holds it.
  Intenta(nullptr, [this] { IbdPlantillas.Refresh(); });
  return false;
}

bool TdmParrafos::EditaPlantilla(QString* error) {
  if (!HayPlantilla()) return false;
  // Already in Edit or Insert: nothing to do, and true.
  if (IbdPlantillas.State() != db::DsState::Browse) return true;
  return Intenta(error, [this] { IbdPlantillas.Edit(); });
}

bool TdmParrafos::PostPlantilla(QString* error) {
  // A closed set, or a row with nothing pending, returns true without a database call.
  if (!IbdPlantillas.Active() || IbdPlantillas.State() == db::DsState::Browse) return true;
  return PostMain(IbdPlantillas, QStringLiteral("ID"), error);
}

// A new row or a new name: nothing of it stays when refused.
bool TdmParrafos::GuardaPlantilla(QString* error) {
  // Used for rows this class has just created or renamed. PostPlantilla, which holds the user's
  // text, keeps the edit pending when refused instead of cancelling it.
  if (PostMain(IbdPlantillas, QStringLiteral("ID"), error)) return true;
  Cancela(IbdPlantillas);
  return false;
}

void TdmParrafos::CancelaPlantilla() { Cancela(IbdPlantillas); }

std::vector<std::pair<int, QString>> TdmParrafos::OrdenPlantillas(int idParrafo, QString* error) {
  std::vector<std::pair<int, QString>> lista;
  const bool ok = Try(error, [&] {
    db::Query q(Tdm->Ibt);
    for (ExecSql(q, QStringLiteral("select id,nombre from plantillas where idparrafo=? order by orden,nombre"), {idParrafo});
         !q.Eof(); q.Next())
      lista.emplace_back(q.Fields(0).AsInt(), q.Fields(1).AsString());
  });
  // Any failure empties the list, so the caller never gets part of the order.
  if (!ok) lista.clear();
  return lista;
}

bool TdmParrafos::GuardaOrden(const std::vector<int>& ids, QString* error) {
  return Unidad(error, [&ids] {
    db::Query q(Tdm->Ibt, QStringLiteral("update plantillas set orden=? where id=?"));
    // ORDEN is the position counted from 0: ids {12,7,30} store 0 for 12, 1 for 7 and 2 for 30.
    // One prepared update is rebound for each ID, and all of them commit together.
    for (size_t i = 0; i < ids.size(); ++i) {
      q.Bind(0, int(i));
      q.Bind(1, ids[i]);
      q.Execute();
    }
  });
}

// ---------------------------------------------------------------------------------------------
// Page footer

bool TdmParrafos::CargaLopd(QString* error) {
  const QString sql = QStringLiteral("select * from plantillas where idparrafo=-1");
  if (!Intenta(error, [&] { OpenDataSet(IbdLopd, sql); })) return false;
  // An existing footer is used as it stands; only an empty result creates one.
  if (!IbdLopd.IsEmpty()) return true;
  const bool ok = Unidad(error, [&] {
    // Paragraph -1 is inserted only when it is missing, so the template's IDPARRAFO -1 refers to
    // an existing row.
    if (!ExecMain(QStringLiteral("select id from parrafos where id=-1")))
      ExecMain(QStringLiteral("insert into parrafos (id,nombre,recupera) values (-1,?,?)"),
               {QStringLiteral("Parrafo oculto"), QStringLiteral(".")});
    IbdLopd.Append();
    // IbdLopd has no BeforePost hook, so the ID is drawn here.
    IbdLopd.FieldByName("ID").SetInt(db::GenId(Tdm->Ibt, "IDPLANTILLA"));
    IbdLopd.FieldByName("IDPARRAFO").SetInt(-1);
    IbdLopd.FieldByName("NOMBRE").SetString(QStringLiteral("LOPD"));
    IbdLopd.FieldByName("ORDEN").SetInt(0);
    IbdLopd.Post();
  });
  // A refused unit leaves the appended row cancelled, not pending.
  if (!ok) Cancela(IbdLopd);
  return ok;
}

bool TdmParrafos::GuardaLopd(QString* error) {
  if (!IbdLopd.Active() || IbdLopd.State() == db::DsState::Browse) return true;
  return PostMain(IbdLopd, QStringLiteral("ID"), error);
}

bool TdmParrafos::CargaPie(QString* error) {
  // Reopens Tdm's shared settings dataset on row 1 only.
  return Intenta(error, [] { OpenDataSet(Tdm->IbdConfig, QStringLiteral("select * from config where id=1")); });
}

bool TdmParrafos::GuardaPie(bool* guardado, QString* error) {
  db::DataSet& ds = Tdm->IbdConfig;
  if (guardado) *guardado = false;
  // Only Edit counts as a change: any other state returns true with *guardado false.
  if (ds.State() != db::DsState::Edit) return true;
  // On failure the edit stays pending and *guardado stays false.
  if (!MainUnit([&ds] { ds.Post(); }, error)) return false;
  if (guardado) *guardado = true;
  return true;
}
