#pragma once
// "Plantillas": the ready-made texts of each paragraph type, inserted with F9 in the report.
#include <QDialog>

#include "patients/tdmparrafos.h"

class QLabel;
class QPushButton;
class TklComboBox;
class TklDBGrid;
class TklDBRichEdit;

class TfPlantillas : public QDialog {
  Q_OBJECT
 public:
  explicit TfPlantillas(QWidget* parent = nullptr);
  ~TfPlantillas() override;

  TdmParrafos dm;

  TklComboBox* CbParrafos;
  TklDBGrid* DBGrid1;
  TklDBRichEdit* DBRichEdit1;
  QLabel* LbNota;
  QPushButton* BtNueva;
  QPushButton* BtRenombrar;
  QPushButton* BbSalir;
  QPushButton* BtEliminar;
  QPushButton* BtDuplicar;

  void CbParrafosSelect();
  void BtNuevaClick();
  void BtRenombrarClick();
  void BtDuplicarClick();
  void BtEliminarClick();

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void EntraTexto();
  void SaleTexto();
  void MuestraError(QPushButton* boton, const QString& error);
  bool shown_ = false;
  // The refusal the editor showed as the focus left it for this button, whose click saves first too.
  QPushButton* avisadoBoton_ = nullptr;
  QString avisadoError_;
};

// The catalogue (ID above 0, by name) into a combo, nothing selected; an empty one is told in a box.
void CargaComboParrafos(TklComboBox* combo);
