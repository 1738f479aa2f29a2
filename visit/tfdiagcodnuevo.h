#pragma once
// "Nuevo diagnóstico": codes one diagnosis of the open visit through dmv.IbdCiepax, or edits the
// current row ("Editar diagnóstico"). A code that carries a value asks for it within its range.
#include <QDialog>

#include "visit/ciedatos.h"

class QLabel;
class QLineEdit;
class QPushButton;
class Tdmv;

class TfDiagcodnuevo : public QDialog {
  Q_OBJECT
 public:
  explicit TfDiagcodnuevo(Tdmv& dm, QWidget* parent = nullptr);

  bool swAlta = true;  // false: edit the current row of IbdCiepax
  void SetCodigo(const QString& codigo);

  // Looks the typed code up: its description and, for a code with a value, the value edit.
  // False (after "No existe este diagnóstico.") when it is not in the catalogue.
  bool BuscaCodigo();
  void BbGuardarClick();

  QLineEdit* EdCodigo;
  QLabel* LbDescripcion;
  QLabel* LbValor;
  QLineEdit* EdValor;
  QPushButton* BbGuardar;
  QPushButton* BbCancelar;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void MuestraValor(bool visible);
  Tdmv& dm_;
  cie::Diagnostico diag_;
  QString buscado_;
};
