/*
 * Lists the vaccines with their name, starting arm and S or N for alternating arms. Nuevo and
 * Editar open TfAlerVacunas2 and reload with the saved vaccine current; Eliminar confirms and
 * deletes through the shared Elimina.
 */
#include "diagnosis/tfalervacunas.h"

#include "core/guard.h"
#include "core/hourglass.h"
#include "diagnosis/tfalervacunas2.h"

TfAlerVacunas::TfAlerVacunas(QWidget* parent)
    : TfAlerLista(parent, "fAlerVacunas", QStringLiteral("Vacunas"),
                  {QStringLiteral("Nombre"), QStringLiteral("Brazo inicial"), QStringLiteral("Alternar brazo")}) {
  Monta({{&BbNuevo, "BbNuevo", QStringLiteral("Nuevo"), [this] { Nuevo(); }},
         {&BbEditar, "BbEditar", QStringLiteral("Editar"), [this] { Editar(); }},
         {&BbEliminar, "BbEliminar", QStringLiteral("Eliminar"), [this] { Eliminar(); }}},
        [this] { Editar(); }, QSize(620, 420), {[this] { Nuevo(); }, [this] { Eliminar(); }, [this] { Editar(); }});
  Guarded([&] { Carga(); });
}

void TfAlerVacunas::Carga(int posicionar) {
  HourGlass hg;
  std::vector<std::pair<int, QStringList>> filas;
  for (const aler::Vacuna& v : dm.Vacunas())
    filas.push_back({v.id, {v.nombre, v.brazoInicial, v.alternar ? QStringLiteral("S") : QStringLiteral("N")}});
  Llena(filas, posicionar);
}

void TfAlerVacunas::Nuevo() {
  TfAlerVacunas2 w(dm, {}, this);
  w.setWindowTitle(QStringLiteral("Nueva vacuna"));
  w.swAlta = true;
  w.exec();
  // idCreado stays 0 when the editor is closed without saving, and then the grid is not reloaded.
  if (w.idCreado) Carga(w.idCreado);
}

void TfAlerVacunas::Editar() {
  aler::Vacuna v;
  // The vaccine is read again from the data module, since the grid does not hold its dose labels.
  // Nothing opens when there is no current row or when the read fails.
  if (!IdActual() || !dm.LeeVacuna(IdActual(), &v)) return;
  TfAlerVacunas2 w(dm, v, this);
  w.setWindowTitle(QStringLiteral("Editar vacuna"));
  w.swAlta = false;
  w.exec();
  if (w.idCreado) Carga(w.idCreado);
}

void TfAlerVacunas::Eliminar() {
  Elimina(QStringLiteral("la vacuna"), [this](int id, const Tdmaler::Confirma& c) { return dm.BorraVacuna(id, c); });
}
