#pragma once
// One user's menu rights over the whole menu tree (opened from the user's record).
#include <QDialog>
#include <vector>

#include "core/menurights.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class TfAccesos : public QDialog {
  Q_OBJECT
 public:
  explicit TfAccesos(QWidget* parent = nullptr);

  int vIdUsu = 0;
  QString NombreComponente;

  QLabel* LbNota;
  QTreeWidget* Tv1;
  QPushButton* BbGuardar;
  QPushButton* BbSalir;

  void FormShow();
  // Tick or untick a node as a click on its box does, with what follows from it.
  void SetTick(int node, bool ticked);
  bool Ticked(int node) const;
  // 0 untick all, 1 tick all, 2 invert each.
  void SetAll(int mode);
  void BbGuardarClick();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void ShowTicks();
  TMenuTree tree_;
  TMenuRights rights_;
  std::vector<bool> ticks_;
  std::vector<QTreeWidgetItem*> items_;
  bool shown_ = false;
  bool filling_ = false;
};
