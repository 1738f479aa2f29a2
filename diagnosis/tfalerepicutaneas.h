/*
 * Owns the Tdmaler that its editor dialogs take by reference, so dm must outlive them. Closing
 * runs done(), which also closes the catalogue.
 */
#pragma once
// "Plantilla Epicutáneas": the patch-test allergens in their order.
#include <QDialog>

#include "diagnosis/tdmaler.h"

class QListWidget;
class QPushButton;
class QStatusBar;

class TfAlerEpicutaneas : public QDialog {
  Q_OBJECT
 public:
  explicit TfAlerEpicutaneas(QWidget* parent = nullptr);
  void Carga(int seleccionar = 0);
  void Nuevo();
  void Renombrar();
  void Eliminar();
  void Mueve(bool subir);

  Tdmaler dm;
  QListWidget* LbPruebas;
  QPushButton *BbNuevo, *BbRenombrar, *BbEliminar, *BbSubir, *BbBajar, *BbSalir;
  QStatusBar* StatusBar;

 protected:
  void done(int r) override;
};
