#pragma once
// The medicine picker of the prescription text: Enter or a double click chooses, Esc chooses nothing.
#include <QDialog>
#include <vector>

#include "recetas/tdmrecetas.h"

class QLabel;
class QListWidget;

class TfWinmedicamentos : public QDialog {
  Q_OBJECT
 public:
  TfWinmedicamentos(QWidget* parent, const std::vector<TMedicamento>& lista);
  // The chosen name; empty when nothing was chosen.
  QString TextoSeleccionado;

  QListWidget* DBGrid1;
  QLabel* StatusBar1;

  int exec() override;

 protected:
  void done(int r) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void Elige();
};
