#pragma once
// A date range: "Fecha inicial" Dtp1 and "Fecha final" Dtp2. Callers set and read both directly.
#include <QFrame>

class QDateEdit;
class QLabel;

class TfrFechas : public QFrame {
  Q_OBJECT
 public:
  explicit TfrFechas(QWidget* parent = nullptr);

  QLabel* Label1;
  QLabel* Label2;
  QDateEdit* Dtp1;
  QDateEdit* Dtp2;

  void swEnabled(bool valor);
};
