#pragma once
#include <QDialog>
#include <vector>

#include "billing/tdmservicios.h"

class QComboBox;
class QPushButton;
class QTableWidget;

// "Servicios por seguro": one service's price in every schedule of every insurer, edited in the
// grid; each row is stored as it is left (the store rule).
class TfServicios3 : public QDialog {
  Q_OBJECT
 public:
  explicit TfServicios3(const QString& paramCodigoServicio, const QString& nombre, QWidget* parent = nullptr);
  QComboBox* CbVer;
  QTableWidget* Grid;
  QPushButton *BbImprimir, *BbSalir;
  std::vector<TdmServicios::Fila> filas;

  void LoadPrices();
  void GuardaFila(int row);

 private:
  void PintaFila(int row);
  QString codigo_;
  bool cargando_ = false;
};
