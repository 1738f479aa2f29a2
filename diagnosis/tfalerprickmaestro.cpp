/*
 * Lists the prick panels by name and lets the user create, rename, delete or open a panel for
 * editing. Each action works on the id of the current grid row and ends with a call to Carga, so
 * the affected panel stays current. The key actions are Nuevo, Eliminar and EditarNombre, while a
 * double click opens the panel for editing.
 */
#include "diagnosis/tfalerprickmaestro.h"

#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

#include "core/guard.h"
#include "core/hourglass.h"
#include "core/widgets/tfinputbox.h"
#include "diagnosis/tfalerprick.h"

namespace {
// The input box of the panel list: upper case, at most 100 characters. "" when cancelled.
QString PideNombre(QWidget* parent, const QString& titulo, const QString& texto) {
  TfInputbox box(parent);
  box.setWindowTitle(titulo);
  box.Label1->setText(QStringLiteral("Introduzca el nombre"));
  box.SetCharCase(TEditCharCase::UpperCase);
  box.Edit1->setMaxLength(100);
  box.Edit1->setText(texto);
  if (box.exec() != QDialog::Accepted) return {};
  return box.Edit1->text().trimmed();
}
}  // namespace

TfAlerPrickMaestro::TfAlerPrickMaestro(QWidget* parent)
    : TfAlerLista(parent, "fAlerPrickMaestro", QStringLiteral("Plantillas Prick"), {QStringLiteral("Nombre")}) {
  Monta({{&BbNuevo, "BbNuevo", QStringLiteral("Nuevo"), [this] { Nuevo(); }},
         {&BbEditarNombre, "BbEditarNombre", QStringLiteral("Editar nombre"), [this] { EditarNombre(); }},
         {&BbEliminar, "BbEliminar", QStringLiteral("Eliminar"), [this] { Eliminar(); }},
         {&BbEditarPlantilla, "BbEditarPlantilla", QStringLiteral("Editar plantilla"), [this] { EditarPlantilla(); }}},
        [this] { EditarPlantilla(); }, QSize(560, 420),
        {[this] { Nuevo(); }, [this] { Eliminar(); }, [this] { EditarNombre(); }});
  // A failure of the first load goes through Guarded instead of escaping the constructor.
  Guarded([&] { Carga(); });
}

void TfAlerPrickMaestro::Carga(int posicionar) {
  HourGlass hg;
  std::vector<std::pair<int, QStringList>> filas;
  // Names are trimmed for display, and EditarNombre compares the new name with this trimmed text.
  for (const auto& [id, nombre] : dm.Plantillas()) filas.push_back({id, {nombre.trimmed()}});
  Llena(filas, posicionar);
}

void TfAlerPrickMaestro::Nuevo() {
  const QString nombre = PideNombre(this, QStringLiteral("Nueva plantilla Prick"), {});
  if (nombre.isEmpty()) return;
  const aler::Resultado r = dm.NuevaPlantilla(nombre);
  if (!r.ok) throw std::runtime_error(r.error.toStdString());
  // r.id is the new panel's id, so the new panel becomes the current row.
  Carga(r.id);
}

void TfAlerPrickMaestro::EditarNombre() {
  const int id = IdActual();
  if (!id) return;
  const QString antes = DBGrid1->item(DBGrid1->currentRow(), 0)->text();
  const QString nombre = PideNombre(this, QStringLiteral("Editar plantilla Prick"), antes);
  // An empty or unchanged name saves nothing.
  if (nombre.isEmpty() || nombre == antes) return;
  const aler::Resultado r = dm.RenombraPlantilla(id, nombre);
  if (!r.ok) throw std::runtime_error(r.error.toStdString());
  Carga(id);
}

void TfAlerPrickMaestro::Eliminar() {
  Elimina(QStringLiteral("la plantilla prick"),
          [this](int id, const Tdmaler::Confirma& c) { return dm.BorraPlantilla(id, c); });
}

void TfAlerPrickMaestro::EditarPlantilla() {
  const int id = IdActual();
  if (!id) return;
  const QString nombre = DBGrid1->item(DBGrid1->currentRow(), 0)->text();
  // The panel editor shares this dialog's data module. Carga afterwards refreshes the list with
  // this panel still current.
  TfAlerPrick w(dm, this);
  w.idPlantillaPrick = id;
  w.nombrePlantilla = nombre;
  w.setWindowTitle(QStringLiteral("Editar plantilla Prick ") + nombre);
  // idPlantillaPrick has to be set before CargaGrupos, which reads it.
  w.CargaGrupos();
  w.exec();
  Carga(id);
}
