#pragma once
// A prick test of a panel: its name, its group and whether it is basic or optional.
#include <QDialog>

#include "diagnosis/tdmaler.h"

class QComboBox;
class QLineEdit;
class QPushButton;

class TfAlerPrick2 : public QDialog {
  Q_OBJECT
 public:
  // grupos: the panel's groups, in list order; p.grupo is preset.
  TfAlerPrick2(Tdmaler& dm, const aler::Item& p, const std::vector<aler::Item>& grupos, QWidget* parent = nullptr);
  bool swAlta = true;
  int idCreado = 0;
  void BbGuardarClick();

  QLineEdit* EdNombre;
  QComboBox *CbGrupo, *CbTipo;
  QPushButton *BbGuardar, *BbSalir;

 private:
  Tdmaler& dm_;
  int id_;
};
