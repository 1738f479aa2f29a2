#pragma once
// The choice when an official-number prescription is deleted: give its number back to the pool or not.
#include <QDialog>

class QRadioButton;

class TfRecetasEliminar : public QDialog {
  Q_OBJECT
 public:
  explicit TfRecetasEliminar(QWidget* parent = nullptr);
  // 0 nothing chosen (closed), 1 delete and recover the number, 2 delete without recovering it.
  int Respuesta = 0;
  QRadioButton *RbRecuperar, *RbSinRecuperar;

 private:
  void Eliminar();
};
