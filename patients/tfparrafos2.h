/*
 * Declares the paragraph-type editor. It keeps only a reference to the caller's TdmParrafos, so
 * that module must outlive the dialog; saving goes through BbGuardarClick, and every other close
 * goes through done, which cancels the row.
 */
#pragma once
// The paragraph type editor: edits the current row of the catalogue's dataset in place.
#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TdmParrafos;
class TklDBRichEdit;

class TfParrafos2 : public QDialog {
  Q_OBJECT
 public:
  explicit TfParrafos2(TdmParrafos& dm, QWidget* parent = nullptr);
  ~TfParrafos2() override;

  QLineEdit* EdNombre;
  QLabel* LbRecupera;
  QCheckBox* CbRecupera;
  QCheckBox* CbAler;
  QGroupBox* GbMemo;
  TklDBRichEdit* DBRichEdit1;
  QLabel* LbAtencion;
  QLabel* LbAyuda;
  QPushButton* BbGuardar;
  QPushButton* BbCancelar;

  void BbGuardarClick();

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;

 private:
  void PasaAlRegistro();
  TdmParrafos& dm_;
};
