#pragma once
// The documents "Documentos" found: view, save, delete, restrict and label them. Works on the rows of
// the criteria window, which outlives it.
#include <QDialog>

#include "patients/tfdocumentos.h"

class QLabel;
class QMenu;
class QPlainTextEdit;
class QTableWidget;
class QToolButton;
class TklComboBox;

class TfDocumentos2 : public QDialog {
  Q_OBJECT
 public:
  explicit TfDocumentos2(TfDocumentos* criterios);
  ~TfDocumentos2() override;

  QToolButton* SbGuardarComo;
  QToolButton* SbEliminar;
  QToolButton* SbPermisos;
  QToolButton* SbVer;
  QToolButton* SbSalir;
  TklComboBox* CbEtiquetas;
  QTableWidget* DbGrid1;
  QLabel* LbTipo;
  QLabel* LbNombre;
  QPlainTextEdit* MemoDescripcion;
  QMenu* PmGrid;
  QMenu* PmEtiquetas;
  QAction* miEliminarEtiqueta;

  // The rows shown (the label filter applied), in order; the selected one or nullptr.
  QList<TDocBuscado*> Visibles();
  TDocBuscado* Actual();
  bool SeleccionaId(int id);
  void FiltraEtiqueta(int idEtiqueta);  // 0: every label

  void SbVerClick();
  void SbGuardarComoClick();
  void SbEliminarClick();
  void SbPermisosClick();
  void AsignaEtiqueta(int idEtiqueta);  // 0 removes it
  void PreparaMenu();

 private:
  TDocBuscado* Accesible();  // the selected row when the user may act on it
  void Rellena(int idSeleccion);
  void MuestraActual();
  void AjustaColumnas();
  TfDocumentos* crit_;
  int filtro_ = 0;
  QList<int> ids_;  // the grid's rows
};
