#pragma once
// "Añadir documento": the files, description, label and (through the permissions window) the
// permissions of new documents; "Editar datos de documento" edits one document's description and label.
#include <QDialog>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TfDocumentosPermisos;
class TklComboBox;

class TfAnadirArchivo : public QDialog {
  Q_OBJECT
 public:
  // The permissions window is made first by the caller and outlives the dialog.
  TfAnadirArchivo(TfDocumentosPermisos* permisos, bool alta, QWidget* parent = nullptr);

  bool swAlta = true;
  bool swGuardar = false;
  QStringList ListaArchivos;

  QLabel* LbArchivos;
  QLineEdit* EdArchivos;
  QToolButton* SbBuscar;
  QLineEdit* EdDescripcion;
  TklComboBox* CbEtiqueta;
  QLabel* LbPermisos;
  QPushButton* BbCambiarPermisos;
  QPushButton* BbGuardar;
  QPushButton* BbCancelar;

  void BuscaArchivos();
  void BbCambiarPermisosClick();
  void BbGuardarClick();
  void MuestraPermisos();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  TfDocumentosPermisos* permisos_;
  bool buscado_ = false;
};
