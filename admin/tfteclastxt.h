#pragma once
// "Teclas de texto": the current user's texts for Alt + letter, in maintenance mode (edit them) or
// in pick mode (Enter hands the line's text back to the visit's report tab).
#include <QDialog>

#include "admin/tdmteclastxt.h"

class QLabel;
class QPushButton;
class TklDBGrid;

class TfTeclastxt : public QDialog {
  Q_OBJECT
 public:
  explicit TfTeclastxt(QWidget* parent = nullptr);
  ~TfTeclastxt() override;

  bool swModoMantenimiento = true;
  QString TextoSeleccionado;
  bool swHanCambiadoAlgo = false;

  TdmTeclastxt dm;
  db::DataSet& Ibds = dm.Ibds;

  QLabel* LbInfo;
  TklDBGrid* DBGrid1;
  QPushButton* BtEditar;
  QPushButton* BbSalir;

  // The user's rows (see TdmTeclastxt); a failure shows its message.
  void Cargar();
  // The row's new text: an empty one leaves the row as it was. True when stored; a failure shows its message.
  bool GuardarTexto(const QString& texto);
  void BtEditarClick();

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void PlaceEditButton();
  bool shown_ = false;
};
