#pragma once
// "Permisos": who may see a document. "NUEVO" and "EDITAR" keep the choice for the caller to store;
// "MENU" stores it by itself on "Guardar cambios".
#include <QDialog>

#include "patients/tdmarchivos.h"

class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class QWidget;
class TklCheckListBox;

class TfDocumentosPermisos : public QDialog {
  Q_OBJECT
 public:
  explicit TfDocumentosPermisos(QWidget* parent = nullptr);
  ~TfDocumentosPermisos() override;

  QString Situacion;  // "NUEVO", "EDITAR", "MENU"
  TDocumento Documento;
  int PermisosOldTipo = -1;
  QList<int> PermisosOldUsuarios, PermisosNewUsuarios;
  bool swModificado = false;

  QWidget* PnDocumento;
  QLabel* LbDocumento;
  QPlainTextEdit* MemoDescripcion;
  QButtonGroup* RgPermisos;
  QList<QRadioButton*> RbOpciones;
  TklCheckListBox* ClbMedicos;
  TklCheckListBox* ClbAdministrativos;
  QToolButton* SbTodosMedicos;
  QToolButton* SbNingunoMedicos;
  QToolButton* SbTodosAdministrativos;
  QToolButton* SbNingunoAdministrativos;
  QPushButton* BbGuardar;

  int Opcion() const;
  QString OpcionCaption() const;
  void SetOpcion(int opcion);  // as a user's choice: applies it to the lists
  // The choice as it would be stored.
  TPermisos Elegidos() const;
  bool CargaPermisos(QString* error = nullptr);
  // Stores the choice for Documento; false with *error on a database error.
  bool GuardaPermisos(QString* error = nullptr);
  void FormShow();
  void BbGuardarClick();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void CargaUsuarios();
  void AplicaOpcion(int opcion, bool marcar);
  void Cambiado();
  bool mostrado_ = false;
};
