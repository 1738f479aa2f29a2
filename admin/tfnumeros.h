#pragma once
// "Números": how many records each area holds, counted again whenever the window becomes active.
#include <QDialog>

class QPushButton;
class QTreeWidget;

class TfNumeros : public QDialog {
  Q_OBJECT
 public:
  explicit TfNumeros(QWidget* parent = nullptr);

  QTreeWidget* ListView1;
  QPushButton* BbActualizar;
  QPushButton* BbSalir;

  void Actualizar();

 protected:
  void changeEvent(QEvent* e) override;
  void done(int r) override;

 private:
  // The last count failed: coming back to the front (as after its error box) counts no more until
  // "Actualizar" asks.
  bool fallo_ = false;
};
