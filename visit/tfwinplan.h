#pragma once
// Picks one text template of a report paragraph: Enter or a double click takes the current one,
// Escape leaves with none. Created once by its owner and shown as often as needed.
#include <QDialog>

class QLabel;
class TklDBGrid;

namespace db {
class DataSet;
}  // namespace db

class TfWinplan : public QDialog {
  Q_OBJECT
 public:
  // plan: the templates (ID, NOMBRE), which the caller opens before each showing.
  explicit TfWinplan(db::DataSet& plan, QWidget* parent = nullptr);
  ~TfWinplan() override;

  int idSeleccionado = 0;  // the chosen template, 0 for none

  TklDBGrid* DBGrid1;
  QLabel* StatusBar1;

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void Selecciona();
  void AjustaColumna();
  db::DataSet& plan_;
};
