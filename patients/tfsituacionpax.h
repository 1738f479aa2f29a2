#pragma once
// "Situación de pacientes": the practice's patient situations as coloured bars, top first, whose
// descriptions and colours can be changed and which can be deleted and reordered by dragging one
// onto another; nothing is stored before "Guardar cambios" except the switch, stored at each click.
#include <QColor>
#include <QDialog>
#include <functional>
#include <vector>

#include "patients/tdmsituacion.h"

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;

class TfSituacionPax : public QDialog {
  Q_OBJECT
 public:
  explicit TfSituacionPax(QWidget* parent = nullptr);
  ~TfSituacionPax() override;

  TdmSituacion dm;

  struct TSituacion {
    int Id = 0;
    QString NomCom;  // the bar's name
    QString Descripcion;
    QColor Color;
  };
  std::vector<TSituacion> lstPaneles;  // display order
  int NumPanel = 0;

  static QColor ColorDesdeEntero(int c);
  static int ColorAEntero(const QColor& c);
  // Bar i of n in an area h high: its top and height; the last one takes what is left.
  static std::pair<int, int> Franja(int i, int n, int h);

  void AnadePanel(int id, const QString& descripcion, const QColor& color);
  void ColocaPaneles();
  QFrame* Panel(const QString& nombre) const;
  void BbNuevaClick();
  void EditarClick(const QString& nombre);
  void ColorClick(const QString& nombre);
  void EliminarClick(const QString& nombre);
  // Dropping bar `origen` on bar `destino`: the entry moves to the target's position.
  void Arrastra(const QString& origen, const QString& destino);
  void BbGuardarClick();
  void CbActivarClick();

  // The colour dialog; tests replace it. An invalid colour means cancelled.
  std::function<QColor(const QColor& actual)> EligeColor;

  QWidget* PanelBarras;
  QLabel* LbAyuda;
  QPushButton* BbNueva;
  QPushButton* BbGuardar;
  QCheckBox* CbActivar;

 protected:
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;
  void done(int r) override;

 private:
  int Indice(const QString& nombre) const;
  bool shown_ = false;
  QPoint inicioArrastre_;
};
