/*
 * Loads the window's position and grid columns from the forms ini file (slot 1) and saves them
 * there when the dialog closes. Cargar runs on the first show only, and the main transaction is
 * released on every close.
 */
#include "patients/tflistacatalogo.h"

#include "core/filehelpers.h"
#include "core/guard.h"
#include "core/release.h"
#include "core/widgets/tkldbgrid.h"
#include "core/widgets/tklformutils.h"

void TfListaCatalogo::RestauraVentana() {
  TklFormUtils fu(FormsIniPath());
  fu.LoadFormPosition(this, 1);
  fu.LoadGridColumns(this, DBGrid1, 1);
}

void TfListaCatalogo::QuitaGrid() {
  DBGrid1->removeEventFilter(this);
  delete DBGrid1;
  DBGrid1 = nullptr;
}

void TfListaCatalogo::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (shown_) return;
  shown_ = true;
  Cargar();
  DBGrid1->setFocus();
}

void TfListaCatalogo::done(int r) {
  Guarded(ReleaseMain);
  TklFormUtils fu(FormsIniPath());
  fu.SaveFormPosition(this, 1);
  fu.SaveGridColumns(this, DBGrid1, 1);
  QDialog::done(r);
}
