#pragma once
// "Lopd": the data-protection footer printed at the end of each medical report.
#include <QDialog>

#include "patients/tdmparrafos.h"

class QLabel;
class QPushButton;
class TklDBRichEdit;

class TfLopd : public QDialog {
  Q_OBJECT
 public:
  explicit TfLopd(QWidget* parent = nullptr);
  ~TfLopd() override;

  TdmParrafos dm;
  QLabel* LbNota;
  TklDBRichEdit* DBRichEdit1;
  QPushButton* BbGuardar;
  QPushButton* BbSalir;

  void BbGuardarClick();

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;

 private:
  bool shown_ = false;
};
