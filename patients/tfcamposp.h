#pragma once
// "Campos personalizados": the custom fields of one owner kind ("HIST" patients, "PAX" visits),
// on three pages switched by buttons: the list, the name and type of one field, and the options
// of a drop-down field.
#include <QDialog>

#include "patients/tklcamposp.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QWidget;
class TklDBGrid;

class TfCamposp : public QDialog {
  Q_OBJECT
 public:
  explicit TfCamposp(const QString& filtroTabla, QWidget* parent = nullptr);
  ~TfCamposp() override;

  QString FiltroTabla;
  bool swAlta = false;  // the edit page creates a new field (else renames the current one)
  TklCamposp dm;

  QStackedWidget* PageControl1;
  QWidget* TsCampos;
  QWidget* TsEditar;
  QWidget* TsDesplegable;

  TklDBGrid* DBGrid1;
  QPushButton* BtNuevo;
  QPushButton* BtBorrar;
  QPushButton* BtEditar;
  QPushButton* BbSalir;
  QPushButton* BtDesplegable;

  QLineEdit* EdNombre;
  QComboBox* CbTipo;
  QPushButton* BbGuardar;
  QPushButton* BbCancelar;

  QLabel* LbDesplegable;
  TklDBGrid* DBGrid2;
  QLineEdit* EdOpcion;
  QPushButton* BtAnadir;
  QPushButton* BtEliminar;
  QPushButton* BtVolver;

  // Page 1 with the definitions of FiltroTabla, on `nombre` when given.
  void Carga(const QString& nombre = {});
  void BtNuevoClick();
  void BtEditarClick();
  void BtBorrarClick();
  void BbGuardarClick();
  void BbCancelarClick();
  void BtDesplegableClick();
  void BtAnadirClick();
  void BtEliminarClick();
  void BtVolverClick();

 protected:
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void done(int r) override;

 private:
  void MuestraBotonDesplegable();
  bool shown_ = false;
};
