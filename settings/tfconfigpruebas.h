#pragma once
// "Configuración pruebas": which kinds of tests the visit window offers (global).
#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;
class TklCheckListBox;

class TfConfigPruebas : public QDialog {
  Q_OBJECT
 public:
  explicit TfConfigPruebas(QWidget* parent = nullptr);

  TklCheckListBox* ClbPruebas;
  QLabel* LbNota;
  QPushButton* BbGuardar;
  QPushButton* BbSalir;

  void BbGuardarClick();

 private:
  QStringList cargados_;  // the kinds enabled when the window opened
};
