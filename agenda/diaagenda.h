#pragma once
// The day view's grid: the slots of the day's schedule merged with the day's appointments, and the
// colours its rows are painted in.
#include <QColor>
#include <vector>

#include "agenda/tdma.h"

struct TDiaColocado {
  std::vector<TFilaDia> filas;
  bool descolocados = false;  // some row is out of place or out of schedule
};

// Merges the appointments into the day's slot rows: appointments in their free slot with
// continuation rows for their duration, the others in rows of their own at their time; those
// outside the schedule (TIEMPO 1) after all the others. With numerar, when some row is out of
// place, the rows that share a time are numbered 1, 2, ...
TDiaColocado ColocaApuntes(std::vector<TFilaDia> huecos, const std::vector<TApunte>& apuntes, bool numerar);

// Ends the book's reading transactions, so that the next read sees what other workstations saved.
void FinLecturas(Tdma& dm);
// Closing the book: its own transactions, and the main one; opened from the visit window the main
// one keeps its context (the visit window's rows stay open). False with *error when a commit fails.
bool CierraTransacciones(Tdma& dm, bool retener, QString* error);

// "Money green": an appointment of an insurer without a colour.
inline const QColor kVerdeDinero(0xC0, 0xDC, 0xC0);
// A stored colour (red in the lowest byte) as a QColor.
QColor ColorGuardado(int bgr);
// The background of a row that is not selected: the insurer's colour, money green, or invalid for
// the window's own colour.
QColor FondoFila(const TFilaDia& f);
