#pragma once
#include <QDialog>

class QComboBox;
class QPushButton;
class RejillaPrecios;

// "Servicios por seguro": one service's price in every schedule of every insurer, edited in the
// grid; each row is stored as it is left (the store rule), and a row still being typed when the
// window closes in any way.
class TfServicios3 : public QDialog {
  Q_OBJECT
 public:
  explicit TfServicios3(const QString& paramCodigoServicio, const QString& nombre, QWidget* parent = nullptr);
  QComboBox* CbVer;
  RejillaPrecios* Grid;
  QPushButton *BbImprimir, *BbSalir;

  void LoadPrices();
  void Imprimir();
  void done(int r) override;

 private:
  QString codigo_;
};
