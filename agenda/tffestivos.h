#pragma once
// "Calendario de dias festivos": the practice's holidays, which apply to every agenda. A press on a
// day marks it or, when it is one, unmarks it.
#include <QDialog>

class QLabel;
class TfrCalendario;

class TfFestivos : public QDialog {
  Q_OBJECT
 public:
  explicit TfFestivos(QWidget* parent = nullptr);

  TfrCalendario* frCalendario1;
  QLabel* LbAyuda;

  // Shows the month with its holidays in red.
  void CargaMes();
  // A press on the cell (i row 1-6, j column 1-7): toggles the holiday of its date.
  void Pulsa(int i, int j);
  bool EsFestivo(int i, int j) const;

 private:
  bool permiso_ = true;
};
