#pragma once
// The month calendar of the day and week views, bound to the view's 7-column grid SgCal (row 0 the
// weekday headings, rows 1-6 the weeks). The view fills its day records (Tdma) and paints each cell
// with DrawCalendario; the delegate set by the constructor does that with what Estado tells.
#include <QColor>
#include <QDate>
#include <QObject>
#include <QRect>
#include <functional>

#include "agenda/tdma.h"

class QPainter;
class QTableWidget;

class TStringGridCal : public QObject, public TMesCalendario {
  Q_OBJECT
 public:
  // The view's paint state: the selected date and whether the daily counts show.
  struct Estado {
    QDate seleccionada;
    bool numVisitas = false;
  };
  TStringGridCal(QTableWidget* sgCal, QObject* owner);
  ~TStringGridCal() override;

  QTableWidget* SgCal;
  int SeleccionadoI = 0, SeleccionadoJ = 0;
  std::function<Estado()> EstadoVista;

  void InitBasico();  // "Lu" ... "Do" in row 0
  // Lays out the month (TMesCalendario::InitMes) and writes the day numbers into the grid.
  void InitMes(int mes, int ano);
  // With a message box for a date the calendar does not show.
  bool BuscaCasillaDia(int* i, int* j, const QDate& fecha);
  bool MarcaFestivo(const QDate& fecha);
  void FocusDia(const QDate& fecha);
  // Paints cell (col 0-6, row 1-6) of the grid.
  void DrawCalendario(QPainter* p, int col, int row, bool numVisitas, const QDate& seleccionada, const QRect& rect);

  // Colours of the cells (#RRGGBB).
  static QColor ColorSeleccionado() { return QColor(0xA6, 0xCA, 0xF0); }
  static QColor ColorTrabaja() { return QColor(0xFF, 0xFF, 0x00); }
  static QColor ColorFestivo() { return QColor(0xFF, 0x00, 0x00); }
  static QColor ColorAleatorio() { return QColor(0x00, 0xFF, 0x00); }
  static QColor ColorNoViene() { return QColor(0xFF, 0x74, 0x00); }
  static QColor ColorFuera() { return QColor(0xF2, 0xF2, 0xF2); }
  // Background and number colour of a day of the month.
  static QColor Fondo(const TDiaCalendario& c, bool seleccionado);
  static QColor ColorNumero(const TDiaCalendario& c, bool seleccionado);
};

// The view's calendar grid "SgCal": 7 x 7 cells, no headers or scroll bars, bold.
QTableWidget* NuevoGridCalendario(QWidget* parent);
