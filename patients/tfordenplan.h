#pragma once
// "Ordenar plantillas": the order in which a paragraph's templates are offered.
#include <QDialog>

#include "patients/tdmparrafos.h"

class QLabel;
class QListWidget;
class QPushButton;
class TklComboBox;

class TfOrdenplan : public QDialog {
  Q_OBJECT
 public:
  explicit TfOrdenplan(QWidget* parent = nullptr);
  ~TfOrdenplan() override;

  TdmParrafos dm;

  TklComboBox* CbParrafos;
  QListWidget* ListBox1;  // each entry keeps its template's ID (Qt::UserRole)
  QPushButton* BtSubir;
  QPushButton* BtBajar;
  QPushButton* BtGuardar;
  QPushButton* BbSalir;
  QLabel* StatusBar1;
  QLabel* LbNota;

  void CbParrafosCloseUp();
  void BtSubirClick();
  void BtBajarClick();
  void BtGuardarClick();

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;

 private:
  void Mueve(int from, int to);
  bool shown_ = false;
};
