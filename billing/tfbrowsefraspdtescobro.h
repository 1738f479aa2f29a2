#pragma once
// The picker of an insurer's invoices of a company pending collection; one or several are chosen.
#include <QDialog>
#include <vector>

#include "billing/tdmcobros.h"

class QLabel;
class QPushButton;
class QTableWidget;

class TfBrowseFrasPdtesCobro : public QDialog {
  Q_OBJECT
 public:
  TfBrowseFrasPdtesCobro(int empresa, int seguro, const QString& nomEmp, const QString& nomSeg, QWidget* parent = nullptr);

  std::vector<int> arListaId;  // the chosen invoices, in the list's order

  QTableWidget* DBGrid1;
  QLabel* LbSeleccionadas;
  QPushButton *BbActual, *BbVarias, *BbSalir;
  void Elige(bool varias);

 protected:
  void done(int r) override;

 private:
  void Marcadas();
  TdmCobros dm_;
  std::vector<TdmCobros::Linea> filas_;
};
