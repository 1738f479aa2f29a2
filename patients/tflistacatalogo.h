#pragma once
// The catalogue windows of the patient file over a grid (DBGrid1): the window's position and the
// grid's columns kept in "forms.ini", the catalogue read the first time the window shows, the main
// transaction released when it closes.
#include <QDialog>

class TklDBGrid;

class TfListaCatalogo : public QDialog {
  Q_OBJECT
 public:
  virtual void Cargar() = 0;
  TklDBGrid* DBGrid1 = nullptr;

 protected:
  using QDialog::QDialog;
  // Once the window is laid out.
  void RestauraVentana();
  // From the window's destructor, while its data module, whose rows the grid shows, still exists.
  void QuitaGrid();
  void showEvent(QShowEvent* e) override;
  void done(int r) override;

 private:
  bool shown_ = false;
};
