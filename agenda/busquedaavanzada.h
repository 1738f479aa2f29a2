#pragma once
// The day view's advanced search of a free stretch: which days can hold it, where a day's grid holds
// it, and which date to try next. Pure: the views give it the schedules.
#include <QDate>
#include <QString>
#include <array>
#include <map>
#include <set>
#include <vector>

#include "agenda/tdma.h"

enum class FranjaBusqueda { Cualquiera, AntesDe, APartirDe };

struct TCriteriosBusqueda {
  int Duracion = 0;  // minutes
  int Hora = 0;      // minute of the day
  FranjaBusqueda Franja = FranjaBusqueda::Cualquiera;
  std::array<bool, 8> Dias{};  // ticked weekdays, 1 Monday ... 7 Sunday
};

// The durations a schedule offers: 1 to 4 times each interval of the fixed schedule's consulting days
// and of the dated rows that consult, each once, in order; without any, 5 to 30 in steps of 5, 1 to 4
// times each.
std::vector<int> DuracionesBusqueda(const THorarioFijo& fijo, const std::vector<THorarioA>& fechados);
// "  5 min", " 45 min", "120 min".
QString TextoDuracion(int minutos);

// A day (its hours and weekday) can hold the search's stretch.
bool DiaCumpleCriterios(const THorarioDia& dia, int diaSemana, const TCriteriosBusqueda& c);
// The row lies outside the time filter (only a stretch's first slot is held against it).
bool FueraDeFranja(const TFilaDia& f, const TCriteriosBusqueda& c);
// The first row from `desde` on where a free stretch of exactly the duration starts; -1 when none.
int BuscaHuecoEnDia(const TDiaGrid& g, int desde, const TCriteriosBusqueda& c);

// The weekdays whose fixed hours can hold the stretch (arDias of TrecBusquedaAvanzada).
std::array<bool, 8> DiasFijosPosibles(const THorarioFijo& fijo, const TCriteriosBusqueda& c);
// The next date from d on, up to `hasta`, that can hold the stretch: a dated row that consults and fits,
// or a weekday of the fixed schedule that can (unless soloFechados), neither a holiday nor a dated
// "no consultation"; the earlier of the two. Invalid when none.
QDate SiguienteFechaBusqueda(const QDate& d, const QDate& hasta, const TCriteriosBusqueda& c,
                             const std::array<bool, 8>& diasFijos, bool soloFechados,
                             const std::map<QDate, THorarioA>& fechados, const std::set<QDate>& festivos);
