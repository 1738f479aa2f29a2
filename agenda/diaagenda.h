#pragma once
// The rows of the day view's grid: the slots of the day's schedule merged with the day's
// appointments, and how each row is painted.
#include <QColor>
#include <QDate>
#include <QString>
#include <vector>

namespace db {
class Transaction;
}

inline const QString kContinuacion = QStringLiteral("* * * * *");

// One row of the day grid (the in-memory table of the view).
struct TFilaDia {
  int Id = 0;  // 0 free slot, -1 separator, else the appointment (continuation rows repeat the head's)
  QString Hora;  // "hh:mm"
  QString Texto;
  QString Telefono, Movil, Obs, Primera;
  int Seguro = 0;
  int SwSmsEnviado = 0;
  QString Mantar;  // "M", "T" or "X"
  int Intervalo = 0;
  int Tiempo = 0;
  QString Descolocao = QStringLiteral("N");
  QString CalcSeguro;
  int ColorSeguro = 0;  // 0x00BBGGRR; 0 the default colour
  int Historia = 0;
  int SwEmailEnviado = 0;
  QString MotivoC;
  int Situacion = 0;
  int UsrIns = 0;
  int NumCorrelativo = 0;  // 0: not numbered

  bool Libre() const { return Texto.isEmpty() && Id != -1; }
};

// One APUNTES row of the day as read, with its insurer's name and colour.
struct TApunteDia {
  int Id = 0;
  QString HoraIni, MinIni;
  int Historia = 0;
  QString Nombre, App1, App2, Movil, Telefono, Obs, Primera, MotivoC;
  int Seguro = 0;
  int Tiempo = 0;
  int SmsEnviado = 0, EmailEnviado = 0;
  int Situacion = 0;
  int UsrIns = 0;
  QString NomSeguro;
  int ColorSeguro = 0;

  QString Hora() const { return HoraIni + QLatin1Char(':') + MinIni; }
  // The row's display text: a text block's text, else surnames, name (at most 93 characters).
  QString TextoVisible() const;
};

// The day's appointments of an agenda, in the order they were booked.
std::vector<TApunteDia> LeeApuntesDia(db::Transaction& tr, int agenda, const QDate& fecha);

struct TDiaColocado {
  std::vector<TFilaDia> filas;
  bool descolocados = false;  // some row is out of place or out of schedule
};

// Merges the appointments into the day's slot rows: appointments in their free slot with
// continuation rows for their duration, the others in rows of their own at their time; those
// outside the schedule (TIEMPO 1) after all the others. With numerar, when some row is out of
// place, the rows that share a time are numbered 1, 2, ...
TDiaColocado ColocaApuntes(std::vector<TFilaDia> huecos, const std::vector<TApunteDia>& apuntes, bool numerar);

// Colours of the grid: "money green" for an appointment of an insurer without a colour.
inline const QColor kVerdeDinero(0xC0, 0xDC, 0xC0);
// A stored colour (red in the lowest byte) as a QColor.
QColor ColorGuardado(int bgr);
// The background of a row that is not selected: the insurer's colour, money green, or invalid for
// the window's own colour.
QColor FondoFila(const TFilaDia& f);
