/*
 * Patch-test readings at 24, 48, 72 and 96 hours plus a remark for each allergen. Abre loads the
 * rows, for a new test with id 0, and puts the cursor on the 24h cell of the first visible row.
 * The name column is read-only. Filas copies the grid's text back onto the loaded rows. Visibles
 * and the save both use Filas, so filtering and saving see what is typed.
 */
#include "diagnosis/tfalerintroepicutaneas.h"

#include <QTableWidget>

#include "core/guard.h"
#include "core/hourglass.h"

TfAlerIntroEpicutaneas::TfAlerIntroEpicutaneas(Tdmaler& dm, QWidget* parent)
    : TfAlerIntro(dm, parent, "fAlerIntroEpicutaneas",
                  {QStringLiteral("Prueba"), QStringLiteral("24h"), QStringLiteral("48h"), QStringLiteral("72h"),
                   QStringLiteral("96h"), QStringLiteral("Observaciones")},
                  QSize(820, 620)) {}

void TfAlerIntroEpicutaneas::Abre() {
  setWindowTitle((swAlta ? QStringLiteral("Nueva") : QStringLiteral("Editar")) +
                 QStringLiteral(" prueba epicutánea de ") + NomPax);
  // Guarded, so the cursor loop below still runs when loading throws; it then finds whatever rows
  // the grid has.
  Guarded([&] { CargaDatos(); });
  for (int r = 0; r < DBGrid1->rowCount(); ++r)
    if (!DBGrid1->isRowHidden(r)) {
      DBGrid1->setCurrentCell(r, c24);
      break;
    }
}

void TfAlerIntroEpicutaneas::CargaDatos() {
  HourGlass hg;
  filas_ = dm_.CargaEpicutaneas(swAlta ? 0 : idCreado);
  // Clearing to zero first drops the old items before the new count is set, so a reload starts
  // from empty cells.
  DBGrid1->setRowCount(0);
  DBGrid1->setRowCount(int(filas_.size()));
  for (int r = 0; r < int(filas_.size()); ++r) {
    const aler::FilaEpicutanea& f = filas_[size_t(r)];
    const QString textos[] = {f.texto, f.h24, f.h48, f.h72, f.h96, f.obs};
    for (int c = 0; c < 6; ++c) {
      auto* i = new QTableWidgetItem(textos[c]);
      if (c == cPrueba) i->setFlags(i->flags() & ~Qt::ItemIsEditable);
      DBGrid1->setItem(r, c, i);
    }
  }
  Filtra();
}

std::vector<aler::FilaEpicutanea> TfAlerIntroEpicutaneas::Filas() const {
  std::vector<aler::FilaEpicutanea> v = filas_;
  // Bounded by both sizes, so rows the grid lacks keep their loaded values.
  for (int r = 0; r < int(v.size()) && r < DBGrid1->rowCount(); ++r) {
    aler::FilaEpicutanea& f = v[size_t(r)];
    f.h24 = DBGrid1->item(r, c24)->text();
    f.h48 = DBGrid1->item(r, c48)->text();
    f.h72 = DBGrid1->item(r, c72)->text();
    f.h96 = DBGrid1->item(r, c96)->text();
    f.obs = DBGrid1->item(r, cObs)->text();
  }
  return v;
}

std::vector<bool> TfAlerIntroEpicutaneas::Visibles() const {
  std::vector<bool> v;
  for (const aler::FilaEpicutanea& f : Filas()) v.push_back(f.Visible());
  return v;
}

void TfAlerIntroEpicutaneas::BbGuardarClick() {
  HourGlass hg;
  // Editing passes idCreado so that record is saved over; a new test passes 0.
  Guardado(dm_.GuardaEpicutaneas(swAlta ? 0 : idCreado, historia, idVisita, Filas()));
}
