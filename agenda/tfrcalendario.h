#pragma once
// A month grid for the agenda editors: the month's days with the colours and tags the editor gives
// each cell. Rows 1-6, columns 1 Monday ... 7 Sunday.
#include <QColor>
#include <QDate>
#include <QWidget>
#include <array>
#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;
class QToolButton;

struct TDiac {
  int Dia = 0;  // 0: an empty cell
  QColor Fondo = Qt::white;
  QColor FontColor = Qt::black;
  QString Texto;
  int id = -1;
};

class TfrCalendario : public QWidget {
  Q_OBJECT
 public:
  explicit TfrCalendario(QWidget* parent = nullptr);

  QToolButton* SbMesAnt;
  QLabel* LbCalendario;
  QToolButton* SbMesSig;
  QPushButton* BbHoy;
  QTableWidget* SgCal;

  int Ano = 0, Mes = 0;
  std::array<std::array<TDiac, 8>, 7> Calendario{};
  QDate dtFechaSeleccionada;  // invalid after a press on an empty cell
  int PosI = 0, PosJ = 0;

  void InitMes(int mes, int ano);
  void CalculaPosicion(int dia);
  // The date of a cell; invalid for an empty one.
  QDate FechaCelda(int i, int j) const;
  // Today (tests fix it).
  std::function<QDate()> Hoy;
  // The cell with the focus rectangle of a right press (0: none).
  int FocoI = 0, FocoJ = 0;

 Q_SIGNALS:
  // A press on a cell, after the frame selected it (PosI, PosJ, dtFechaSeleccionada).
  void CeldaPulsada(Qt::MouseButton boton);
  // Another month is shown (the arrows or "Hoy"): the editor colours it.
  void MesCambiado();

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void MesRelativo(int delta);
  int desplazamiento_ = 0;
};
