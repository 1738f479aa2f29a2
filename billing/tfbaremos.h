#pragma once
#include <QDialog>
#include <vector>

#include "billing/tdmservicios.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class RejillaPrecios;
class TklComboBox;

// "Baremos": every service's price in one fee schedule of an insurer, edited in the grid; each row
// is stored as it is left (the store rule), and a row still being typed when the window closes.
class TfBaremos : public QDialog {
  Q_OBJECT
 public:
  explicit TfBaremos(QWidget* parent = nullptr);
  TklComboBox *CbSeguro, *CbBaremo;
  QComboBox* CbVer;
  RejillaPrecios* Grid;
  QToolButton *SbNuevo, *SbEditar, *SbEliminar, *SbSalir, *SbImprimir, *SbAyuda;

  void CargaBaremos(int seleccion = 0);
  void CargaGrid();
  void Nuevo();
  void Editar();
  void Eliminar();
  void Imprimir();
  void done(int r) override;

 private:
  bool ModoCopago() const;  // co-payment mode and an insurer other than PRIVADO
  bool ConPorcentaje() const;  // the "%" column applies to the chosen schedule
  QString PideNombre(const QString& caption, const QString& actual);
};

// The schedule dialog of co-payment mode: name, co-payment switch and the covered percentage.
class TfBaremosEdit : public QDialog {
  Q_OBJECT
 public:
  explicit TfBaremosEdit(QWidget* parent = nullptr);
  bool swInsertando = false;  // creating a schedule
  bool swGuardar = false;     // "Guardar" closed it
  QLineEdit *EdNombre, *EdPorcentaje;
  QCheckBox* CbCopago;
  QPushButton *BbGuardar, *BbSalir;
  void BbGuardarClick();
};

// "Aumentar baremos": raises the prices of the chosen schedules by a percentage.
class TfaumentarBaremo : public QDialog {
  Q_OBJECT
 public:
  explicit TfaumentarBaremo(QWidget* parent = nullptr);
  class QListWidget* Lista;
  class QLineEdit* EdPorcentaje;
  class QPushButton *BbOk, *BbSalir;
  void BbOkClick();
};

// "Copiar baremo": one schedule's rows into the chosen schedules.
class TfCopiarBaremo : public QDialog {
  Q_OBJECT
 public:
  explicit TfCopiarBaremo(QWidget* parent = nullptr);
  TklComboBox *CbSeguro, *CbBaremo;
  class QListWidget* Destinos;
  QCheckBox *CbNombre, *CbCodigo, *CbPvp, *CbPorcentaje;
  class QRadioButton *RbReemplazar, *RbConservar, *RbConservarSobrantes, *RbEliminar;
  class QPushButton *BbCopiar, *BbSalir;
  void CargaBaremos();
  void CargaDestinos();
  void BbCopiarClick();
};
