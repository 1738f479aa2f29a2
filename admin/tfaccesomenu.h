#pragma once
// "Acceso a menú": one menu item at a time, with the users allowed to use it.
#include <QDialog>
#include <vector>

#include "core/menurights.h"

class QGroupBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TklCheckListBox;

class TfAccesomenu : public QDialog {
  Q_OBJECT
 public:
  explicit TfAccesomenu(QWidget* parent = nullptr);

  QString NombreComponente;
  int NodoAnterior = -1;
  std::vector<int> arUsuarios;
  std::vector<bool> arAnterior;

  QGroupBox* GbArbol;
  QTreeWidget* Tv1;
  QGroupBox* GbUsuarios;
  TklCheckListBox* ClbUsuarios;
  QPushButton* BbGuardar;
  QPushButton* BbSalir;

  void FormShow();
  void SelectNode(int node);  // as the user selecting it in the tree
  int SelectedNode() const { return NodoAnterior; }
  const TMenuTree& Tree() const { return tree_; }
  // 0 untick all, 1 tick all, 2 invert each.
  void SetAll(int mode);
  void BbGuardarClick();

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;

 private:
  void Tv1Change(int node);
  void AskToSave();
  std::vector<bool> Ticks() const;
  TMenuTree tree_;
  TMenuRights rights_;
  std::vector<QTreeWidgetItem*> items_;
  bool shown_ = false;
  bool changing_ = false;
};
