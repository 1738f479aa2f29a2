/*
 * Loads and stores the patient situation list on Tdm's main transaction, and reads and writes the
 * switch that turns situations on. Abre opens the ordered dataset and records each row's
 * description, colour and order in leidas_. Guarda compares the editor's list with that record and
 * with a fresh read, so it must follow Abre. Guarda deletes the rows Abre read that the list
 * dropped, appends new entries and edits only the values the list changed, all inside one
 * MainUnit. Activada and Activa go through Tdm's config storage under one key.
 */
#include "patients/tdmsituacion.h"

#include <set>

#include "core/db/query.h"
#include "core/guard.h"
#include "core/tdm.h"

namespace {

// The config key shared by Activada and Activa.
const QString kActivar = QStringLiteral("ActivarSituacionPax");

QString Motivo(const std::exception& e) { return QString::fromUtf8(e.what()); }

// A row without a colour shows white, and is stored white once saved.
int Color(db::DataSet& d) {
  const db::DsField c = d.FieldByName(QStringLiteral("COLOR"));
  return c.IsNull() ? 0xFFFFFF : c.AsInt();
}

}  // namespace

// Rows are keyed by ID on the main transaction Ibt. BeforePost fills a null or 0 ID from generator
// IDSITUACION, so rows that Guarda appends get their key only when they are posted.
TdmSituacion::TdmSituacion() : IbdSituacion(Tdm->Ibt, QStringLiteral("SITUACION"), QStringLiteral("ID")) {
  IbdSituacion.SetSelectSql(QStringLiteral("select * from situacion order by orden"));
  IbdSituacion.BeforePost = [](db::DataSet& d) {
    db::DsField id = d.FieldByName(QStringLiteral("ID"));
    if (id.IsNull() || id.AsInt64() == 0) id.SetInt(db::GenId(d.Tr(), QStringLiteral("IDSITUACION")));
  };
}

bool TdmSituacion::Abre(QString* error) {
  return Try(error, [&] {
    // Open needs a running transaction, and one may not be active yet.
    Tdm->Ibt.StartIfNeeded();
    IbdSituacion.Open(IbdSituacion.SelectSql());
    // leidas_ is rebuilt from scratch, so a row missing from this read never counts as read when
    // Guarda decides what to delete.
    leidas_.clear();
    for (IbdSituacion.First(); !IbdSituacion.Eof(); IbdSituacion.Next())
      leidas_[IbdSituacion.FieldByName(QStringLiteral("ID")).AsInt()] = {
          IbdSituacion.FieldByName(QStringLiteral("DESCRIPCION")).AsString(), Color(IbdSituacion),
          IbdSituacion.FieldByName(QStringLiteral("ORDEN")).AsInt()};
    IbdSituacion.First();
  });
}

bool TdmSituacion::Activada(bool* activada, QString* error) {
  try {
    *activada = Tdm->LoadCfgInt(kActivar, 0, 0, true) == 1;  // a default stored commits itself
    return true;
  } catch (const std::exception& e) {
    // On failure *activada is left untouched and the caller gets the exception's text.
    if (error) *error = Motivo(e);
    return false;
  }
}

bool TdmSituacion::Activa(bool activada, QString* error) {
  // Stored as 1 or 0, the only values Activada reads back as on or off.
  return MainUnit([activada] { Tdm->SaveCfgInt(kActivar, activada ? 1 : 0, 0); }, error);
}

bool TdmSituacion::Guarda(const std::vector<Entrada>& entradas, int* perdidas, QString* error) {
  if (perdidas) *perdidas = 0;
  // One unit: a failure part way deletes and changes nothing.
  const bool ok = MainUnit([&] {
    // Read again: a row another workstation deleted or added meanwhile must count.
    IbdSituacion.Open(IbdSituacion.SelectSql());
    // The IDs the list keeps; new entries (id 0) have no row yet.
    std::set<int> ids;
    for (const Entrada& e : entradas)
      if (e.id != 0) ids.insert(e.id);
    IbdSituacion.First();
    while (!IbdSituacion.Eof()) {
      const int id = IbdSituacion.FieldByName(QStringLiteral("ID")).AsInt();
      // Only rows Abre read and the list dropped are deleted, so a row another workstation added
      // meanwhile stays. The loop calls Next only when it did not delete, so it relies on Delete
      // leaving the cursor on the following row.
      if (leidas_.count(id) && !ids.count(id))
        IbdSituacion.Delete();
      else
        IbdSituacion.Next();
    }
    for (size_t i = 0; i < entradas.size(); ++i) {
      const Entrada& e = entradas[i];
      // ORDEN is the position in the list: entries [A, B, C] get 0, 1 and 2.
      const int orden = int(i);
      if (e.id == 0) {
        IbdSituacion.Append();
        IbdSituacion.FieldByName(QStringLiteral("ORDEN")).SetInt(orden);
        IbdSituacion.FieldByName(QStringLiteral("DESCRIPCION")).SetString(e.descripcion);
        IbdSituacion.FieldByName(QStringLiteral("COLOR")).SetInt(e.color);
        IbdSituacion.Post();
        continue;
      }
      // A stored entry whose row has vanished is counted and skipped, not recreated.
      if (!IbdSituacion.Locate(QStringLiteral("ID"), e.id)) {
        if (perdidas) ++*perdidas;
        continue;
      }
      const auto it = leidas_.find(e.id);
      // For an ID Abre did not read, the read colour and order stand at -1 and the description is
      // empty.
      const Leida antes = it != leidas_.end() ? it->second : Leida{QString(), -1, -1};
      const Leida ahora{IbdSituacion.FieldByName(QStringLiteral("DESCRIPCION")).AsString(), Color(IbdSituacion),
                        IbdSituacion.FieldByName(QStringLiteral("ORDEN")).AsInt()};
      // Each value this list changed; one that another workstation changed meanwhile as well refuses.
      auto cambia = [](const auto& nuevo, const auto& leido, const auto& guardado) {
        // Example with a read colour of 3 and a new colour of 5: if the stored colour is 3 it is
        // written; if it is 5 nothing is written; if it is 4 a ConflictError aborts the whole
        // unit. A value the list left as read is never written, so another workstation's change to
        // it stays.
        if (nuevo == leido) return false;
        if (guardado != leido && guardado != nuevo) throw db::ConflictError();
        return guardado != nuevo;
      };
      const bool desc = cambia(e.descripcion, antes.descripcion, ahora.descripcion);
      const bool color = cambia(e.color, antes.color, ahora.color);
      const bool ord = cambia(orden, antes.orden, ahora.orden);
      // A row with nothing to write never enters Edit.
      if (!desc && !color && !ord) continue;
      IbdSituacion.Edit();
      if (ord) IbdSituacion.FieldByName(QStringLiteral("ORDEN")).SetInt(orden);
      if (desc) IbdSituacion.FieldByName(QStringLiteral("DESCRIPCION")).SetString(e.descripcion);
      if (color) IbdSituacion.FieldByName(QStringLiteral("COLOR")).SetInt(e.color);
      IbdSituacion.Post();
    }
  }, error);
  // The thrown step may have left an insert or edit open; cancelling it returns the dataset to
  // browsing.
  if (!ok && (IbdSituacion.State() == db::DsState::Edit || IbdSituacion.State() == db::DsState::Insert))
    IbdSituacion.Cancel();
  return ok;
}
