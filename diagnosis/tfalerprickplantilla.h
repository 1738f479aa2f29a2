#pragma once
// The read-only view of a prick panel: each group with its tests, basic ones only or all.
#include <QDialog>

class QTextEdit;
class Tdmaler;

class TfAlerPrickPlantilla : public QDialog {
  Q_OBJECT
 public:
  TfAlerPrickPlantilla(Tdmaler& dm, int idPrick, bool opcional, QWidget* parent = nullptr);
  QTextEdit* Memo;
};
