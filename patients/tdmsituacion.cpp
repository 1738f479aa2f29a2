#include "patients/tdmsituacion.h"

#include <set>

#include "core/db/query.h"
#include "core/tdm.h"

namespace {

const QString kActivar = QStringLiteral("ActivarSituacionPax");

QString Motivo(const std::exception& e) { return QString::fromUtf8(e.what()); }

}  // namespace

TdmSituacion::TdmSituacion() : IbdSituacion(Tdm->Ibt, QStringLiteral("SITUACION"), QStringLiteral("ID")) {
  IbdSituacion.SetSelectSql(QStringLiteral("select * from situacion order by orden"));
  IbdSituacion.BeforePost = [](db::DataSet& d) {
    db::DsField id = d.FieldByName(QStringLiteral("ID"));
    if (id.IsNull() || id.AsInt64() == 0) id.SetInt(db::GenId(d.Tr(), QStringLiteral("IDSITUACION")));
  };
}

bool TdmSituacion::Abre(QString* error) {
  try {
    Tdm->Ibt.StartIfNeeded();
    IbdSituacion.Open(IbdSituacion.SelectSql());
    return true;
  } catch (const std::exception& e) {
    if (error) *error = Motivo(e);
    return false;
  }
}

bool TdmSituacion::Activada(bool* activada, QString* error) {
  try {
    *activada = Tdm->LoadCfgInt(kActivar, 0, 0, true) == 1;
    Tdm->Ibt.CommitRetaining();
    return true;
  } catch (const std::exception& e) {
    if (error) *error = Motivo(e);
    return false;
  }
}

bool TdmSituacion::Activa(bool activada, QString* error) {
  try {
    Tdm->SaveCfgInt(kActivar, activada ? 1 : 0, 0);
    Tdm->Ibt.CommitRetaining();
    return true;
  } catch (const std::exception& e) {
    if (error) *error = Motivo(e);
    return false;
  }
}

bool TdmSituacion::Guarda(const std::vector<Entrada>& entradas, int* perdidas, QString* error) {
  if (perdidas) *perdidas = 0;
  // One unit: a failure part way deletes and changes nothing.
  const bool ok = MainUnit([&] {
    // Read again: a row another workstation deleted meanwhile must count as gone.
    IbdSituacion.Open(IbdSituacion.SelectSql());
    std::set<int> ids;
    for (const Entrada& e : entradas)
      if (e.id != 0) ids.insert(e.id);
    IbdSituacion.First();
    while (!IbdSituacion.Eof()) {
      if (ids.count(IbdSituacion.FieldByName(QStringLiteral("ID")).AsInt()))
        IbdSituacion.Next();
      else
        IbdSituacion.Delete();
    }
    for (size_t i = 0; i < entradas.size(); ++i) {
      const Entrada& e = entradas[i];
      if (e.id != 0) {
        if (!IbdSituacion.Locate(QStringLiteral("ID"), e.id)) {
          if (perdidas) ++*perdidas;
          continue;
        }
        IbdSituacion.Edit();
      } else {
        IbdSituacion.Append();
      }
      IbdSituacion.FieldByName(QStringLiteral("ORDEN")).SetInt(qint64(i));
      IbdSituacion.FieldByName(QStringLiteral("DESCRIPCION")).SetString(e.descripcion);
      IbdSituacion.FieldByName(QStringLiteral("COLOR")).SetInt(e.color);
      IbdSituacion.Post();
    }
  }, error);
  if (!ok && (IbdSituacion.State() == db::DsState::Edit || IbdSituacion.State() == db::DsState::Insert))
    IbdSituacion.Cancel();
  return ok;
}
