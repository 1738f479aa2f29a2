#pragma once
// "Formularios": the catalogue of free-text forms, as a list and as a tree grouped by kind.
#include "core/tdmformularios.h"
#include "patients/tflistacatalogo.h"

class QStatusBar;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

class TfFormularios : public TfListaCatalogo {
  Q_OBJECT
 public:
  explicit TfFormularios(QWidget* parent = nullptr);
  ~TfFormularios() override;

  TdmFormularios dm;
  int idFormulario = 0;        // the form selected in the tree
  bool swRecargarTv = true;    // the tree must be rebuilt before it is shown

  QToolButton* SbNuevo;
  QToolButton* SbEditar;
  QToolButton* SbSalir;
  QToolButton* SbEliminar;
  QTabWidget* PcFormularios;
  QWidget* TsLista;
  QWidget* TsArbol;
  QTreeWidget* TvFormularios;
  QToolButton* SbExpandir;
  QToolButton* SbContraer;
  QStatusBar* StatusBar1;

  void Cargar() override;
  void SbNuevoClick();
  void SbEditarClick();
  void SbEliminarClick();
  // Rebuilds the tree from the catalogue's rows and selects the form `id` (the current row when 0).
  void CargaArbol(int id = 0);
  bool EnArbol() const;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  // In the tree tab: the selected form made current; false when no form is selected or found.
  bool FormularioDelArbol();
  void TabCambiado();
  void Recarga(int id);
  bool Tecla(int key);
};
