#pragma once
// "Plantilla Prick": the groups of a panel and the tests of the chosen group, each list in its own
// order; tests are edited in TfAlerPrick2, the panel seen whole in TfAlerPrickPlantilla.
#include <QDialog>

#include "diagnosis/tdmaler.h"

class QComboBox;
class QGroupBox;
class QListWidget;
class QPushButton;
class QStatusBar;

class TfAlerPrick : public QDialog {
  Q_OBJECT
 public:
  explicit TfAlerPrick(Tdmaler& dm, QWidget* parent = nullptr);

  int idPlantillaPrick = 0;
  QString nombrePlantilla;

  // nombreNuevo: select the group of that name (after its creation); else the first.
  void CargaGrupos(const QString& nombreNuevo = {});
  void CargaPruebas(int seleccionar = 0);
  void NuevoGrupo();
  void RenombrarGrupo();
  void EliminarGrupo();
  void NuevaPrueba();
  void EditarPrueba();
  void EliminarPrueba();
  // Moves the selected item of the list one place (subir: up) and renumbers from there on.
  void Mueve(QListWidget* lista, bool subir);
  void VerPlantilla();

  QListWidget *LbGrupos, *LbPruebas;
  QGroupBox* GbPruebas;
  QPushButton *BbGrupoNuevo, *BbGrupoRenombrar, *BbGrupoEliminar, *BbGrupoSubir, *BbGrupoBajar;
  QPushButton *BbPruebaNuevo, *BbPruebaEditar, *BbPruebaEliminar, *BbPruebaSubir, *BbPruebaBajar;
  QPushButton *BbVerPlantilla, *BbSalir;
  QComboBox* CbVista;
  QStatusBar* StatusBar;

 protected:
  void done(int r) override;

 private:
  int IdGrupo() const;
  Tdmaler& dm_;
};
