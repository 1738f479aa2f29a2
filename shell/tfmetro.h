#pragma once
// The desktop editor "Configuración de escritorio": picks a main-menu item and a position, moves
// tiles by dragging them, removes them; edits the main window's arConfigEscritorio in place and
// stores it only through "Guardar".
#include <QDialog>

#include "shell/escritorio.h"

class QAction;
class QFrame;
class QMenuBar;
class QPushButton;
class QToolButton;
class TfMenu;

class TfMetro : public QDialog {
  Q_OBJECT
 public:
  explicit TfMetro(TfMenu& menu, QWidget* parent = nullptr);

  QMenuBar* MainMenu1;
  QLabel* LbSeleccion;
  QPushButton* BbGuardar;
  QAction* miSeleccionado = nullptr;
  int TagAnterior = -1, TagActual = -1;

  QToolButton* Boton(int k) const;
  TTileImage* Imagen(int k) const;
  // The copied menu item of that name, or null.
  QAction* Opcion(const QString& name) const;

  void SelectMenuOption(QAction* item);
  // True when the cell's tile is to be dragged.
  bool ImagenMouseDown(int k);
  void DropOnTile(int source, int target);
  void RemoveTile(int k);
  void BbGuardarClick();

  static constexpr const char* kMimeTile = "application/x-kalvendra-tile";

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void BuildMenu();
  void SetCell(int k, const QString& item);
  void ShowSelection();
  void EditorTileRefused();
  TfMenu& menu_;
};
