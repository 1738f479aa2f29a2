#pragma once
// "Personalizar párrafos": the user ticks the paragraph types ("PAR") or clinical-history layouts
// ("HC") to see in the visit window's lists; the unticked ones are kept in PERSONALIZADO.
#include <QDialog>
#include <utility>
#include <vector>

class QLabel;
class QPushButton;
class Tdmv;
class TklCheckListBox;

class TfParrafosPers : public QDialog {
  Q_OBJECT
 public:
  explicit TfParrafosPers(Tdmv& dm, QWidget* parent = nullptr);

  QString Tipo = QStringLiteral("PAR");  // set by the opener before showing

  QLabel* LbNota;
  TklCheckListBox* CklObjetos;
  QPushButton* BbMarcar;
  QPushButton* BbDesmarcar;
  QPushButton* BbInvertir;
  QPushButton* BbGuardar;
  QPushButton* BbSalir;

  // Stores the choice (own transaction), disables "Guardar"; false when it failed (box shown).
  bool Guardar();

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;

 private:
  void Carga();
  Tdmv& dm_;
  std::vector<std::pair<int, QString>> objetos_;
  bool shown_ = false;
};
