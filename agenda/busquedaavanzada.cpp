/*
 * Pure search logic over schedules for the day view's advanced search. DuracionesBusqueda fills
 * the duration list. DiasFijosPosibles precomputes which fixed weekdays can hold a stretch, and
 * SiguienteFechaBusqueda uses that array, the dated rows and the holidays to pick the next date to
 * load. BuscaHuecoEnDia then looks for the stretch inside that date's grid, with
 * DiaCumpleCriterios and FueraDeFranja as the per-day and per-row tests.
 */
#include "agenda/busquedaavanzada.h"

#include <algorithm>

std::vector<int> DuracionesBusqueda(const THorarioFijo& fijo, const std::vector<THorarioA>& fechados) {
  std::vector<int> r;
  auto anade = [&](int intervalo) {
    // An interval of 15 adds 15, 30, 45 and 60; a later interval of 10 adds only 10, 20 and 40,
    // since 30 is already there. A zero interval adds nothing.
    for (int k = 1; k <= 4 && intervalo > 0; ++k)
      if (std::find(r.begin(), r.end(), k * intervalo) == r.end()) r.push_back(k * intervalo);
  };
  auto bloques = [&](const THorarioDia& d) {
    if (d.MananaDefinida()) anade(d.Mint);
    if (d.TardeDefinida()) anade(d.Tint);
  };
  for (int d = 1; d <= 7; ++d)
    if (fijo.Dia[size_t(d)].Trabaja) bloques(fijo.Dia[size_t(d)]);
  for (const THorarioA& h : fechados)
    if (h.Viene != QLatin1String("N")) bloques(h);
  std::sort(r.begin(), r.end());
  // With no consulting blocks, the defaults 5 to 30 each give one to four multiples, so the list
  // runs from 5 up to 120.
  if (r.empty())
    for (int i : {5, 10, 15, 20, 25, 30}) anade(i);
  std::sort(r.begin(), r.end());
  return r;
}

QString TextoDuracion(int minutos) { return QStringLiteral("%1 min").arg(minutos, 3, 10, QLatin1Char(' ')); }

bool DiaCumpleCriterios(const THorarioDia& dia, int diaSemana, const TCriteriosBusqueda& c) {
  if (!dia.Trabaja || diaSemana < 1 || diaSemana > 7 || !c.Dias[size_t(diaSemana)]) return false;
  bool manana = dia.MananaDefinida(), tarde = dia.TardeDefinida();
  if (c.Franja == FranjaBusqueda::AntesDe) {
    // With a time filter, a block counts by its start for "before" and by its end for "from", and
    // the afternoon also counts when it ends exactly at the hour. A zero time means the block is
    // absent.
    manana = dia.Mini != 0 && dia.Mini < c.Hora;
    tarde = dia.Tini != 0 && dia.Tini < c.Hora;
  } else if (c.Franja == FranjaBusqueda::APartirDe) {
    manana = dia.Mfin != 0 && dia.Mfin > c.Hora;
    tarde = dia.Tfin != 0 && dia.Tfin >= c.Hora;
  }
  // The duration must be a whole number of the block's slots: 30 minutes fits 10-minute slots but
  // not 20-minute ones (30 % 20 = 10).
  auto cabe = [&](int intervalo) { return intervalo > 0 && c.Duracion % intervalo == 0; };
  return (manana && cabe(dia.Mint)) || (tarde && cabe(dia.Tint));
}

bool FueraDeFranja(const TFilaDia& f, const TCriteriosBusqueda& c) {
  const int m = MinutosDeTexto(f.Hora);
  if (c.Franja == FranjaBusqueda::AntesDe) return m >= c.Hora;
  if (c.Franja == FranjaBusqueda::APartirDe) return m < c.Hora;
  return false;
}

int BuscaHuecoEnDia(const TDiaGrid& g, int desde, const TCriteriosBusqueda& c) {
  const auto& filas = g.Filas;
  for (int i = std::max(0, desde); i < int(filas.size()); ++i) {
    const TFilaDia& f = filas[size_t(i)];
    // A start row must be free, inside the time filter and outside a block marked 'X'; only this
    // first row is checked against the filter.
    if (FueraDeFranja(f, c) || !f.Texto.isEmpty() || f.Mantar == QLatin1Char('X')) continue;
    int suma = 0;
    for (int j = i; j < int(filas.size()) && suma < c.Duracion; ++j) {
      const TFilaDia& s = filas[size_t(j)];
      if (s.Mantar != f.Mantar) break;
      if (s.Tiempo == 1 && !s.Texto.isEmpty()) continue;  // out of place: stepped over
      if (!s.Texto.isEmpty()) break;
      suma += s.Intervalo;
    }
    // Only an exact total is a hit. With 20-minute slots and a 30-minute search the sum goes 20,
    // then 40, and the row is skipped. A stretch never crosses into a row with a different Mantar.
    if (suma == c.Duracion) return i;
  }
  return -1;
}

std::array<bool, 8> DiasFijosPosibles(const THorarioFijo& fijo, const TCriteriosBusqueda& c) {
  std::array<bool, 8> r{};
  for (int d = 1; d <= 7; ++d) r[size_t(d)] = c.Dias[size_t(d)] && DiaCumpleCriterios(fijo.Dia[size_t(d)], d, c);
  return r;
}

QDate SiguienteFechaBusqueda(const QDate& d, const QDate& hasta, const TCriteriosBusqueda& c,
                             const std::array<bool, 8>& diasFijos, bool soloFechados,
                             const std::map<QDate, THorarioA>& fechados, const std::set<QDate>& festivos) {
  QDate fechado;
  for (auto it = fechados.lower_bound(d); it != fechados.end() && it->first <= hasta; ++it) {
    THorarioDia h = it->second;
    // A dated row is taken as a working day whatever its Trabaja, unless its Viene is "N".
    h.Trabaja = true;
    if (it->second.Viene != QLatin1String("N") && DiaCumpleCriterios(h, it->first.dayOfWeek(), c)) {
      fechado = it->first;
      break;
    }
  }
  if (soloFechados) return fechado;
  QDate fijo;
  // Fixed weekdays are only scanned before the dated hit, so the earlier date wins. A holiday or a
  // dated "N" excludes a fixed weekday.
  for (QDate x = d; x <= hasta && (!fechado.isValid() || x < fechado); x = x.addDays(1)) {
    if (!diasFijos[size_t(x.dayOfWeek())] || festivos.count(x)) continue;
    const auto it = fechados.find(x);
    if (it != fechados.end() && it->second.Viene == QLatin1String("N")) continue;
    fijo = x;
    break;
  }
  if (fijo.isValid()) return fijo;
  return fechado;
}
