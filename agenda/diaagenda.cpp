/*
 * Builds the day grid by putting each appointment either into the schedule slot at its own time or
 * into an extra row inserted in time order, then optionally numbers the rows that share a time.
 * ColocaApuntes drives the placement through Coloca. Coloca fills a row with RellenaFilaCita and,
 * for an appointment that is not a text block and lands in a free slot, marks the slots it spans
 * through MarcaDuracionCita. Appointments with Tiempo 1 go in a second pass. The file also turns
 * stored colours into row backgrounds and closes the book's transactions.
 */
#include "agenda/diaagenda.h"

#include "core/guard.h"
#include "core/tdm.h"


namespace {

// Copies the appointment's fields onto a row but leaves Hora, Mantar and Intervalo alone, so the
// row keeps its slot's time, block and interval; a Tiempo of 1 also flags the row Descolocao.
void RellenaFilaCita(TFilaDia& f, const TApunte& a) {
  f.Id = a.Id;
  f.Texto = a.Texto();
  f.Telefono = a.Telefono;
  f.Movil = a.Movil;
  f.Obs = a.Obs;
  f.Primera = a.Primera;
  f.Seguro = a.Seguro;
  f.SwSmsEnviado = a.SmsEnviado;
  f.Tiempo = a.Tiempo;
  f.CalcSeguro = a.NomSeguro;
  f.ColorSeguro = a.ColorSeguro;
  f.Historia = a.Historia;
  f.SwEmailEnviado = a.EmailEnviado;
  f.MotivoC = a.MotivoC;
  f.Situacion = a.Situacion;
  f.UsrIns = a.UsrIns;
  if (a.Tiempo == 1) f.Descolocao = true;
}

// The slots after the head row that its duration covers, up to another block or another row in use.
void MarcaDuracionCita(std::vector<TFilaDia>& filas, size_t cabeza) {
  const TFilaDia& c = filas[cabeza];
  // Counting starts at the head's own interval. For example, Intervalo 15 and Tiempo 45 mark the
  // next two 15-minute rows (15+15+15 = 45), or fewer if a used row or another block comes first.
  int cubierto = c.Intervalo;
  for (size_t k = cabeza + 1; k < filas.size() && cubierto < c.Tiempo; ++k) {
    TFilaDia& f = filas[k];
    // Stops at a change of block or at a row that already has text, so a continuation never
    // overwrites another appointment.
    if (f.Mantar != c.Mantar || !f.Texto.isEmpty()) break;
    f.Id = c.Id;
    f.Texto = kContinuacion;
    f.ColorSeguro = c.ColorSeguro;
    cubierto += f.Intervalo;
  }
}

// Finds the first row whose time equals the appointment's time. A free one takes the appointment
// in place; otherwise a new row is inserted.
void Coloca(std::vector<TFilaDia>& filas, const TApunte& a, bool& descolocados) {
  const QString t = a.Hora();
  size_t k = 0;
  while (k < filas.size() && filas[k].Hora != t) ++k;
  if (k < filas.size() && filas[k].Libre()) {
    RellenaFilaCita(filas[k], a);
    if (a.Tiempo == 1) descolocados = true;
    if (a.Historia != -1) MarcaDuracionCita(filas, k);  // a text block fills its own slot only
    return;
  }
  QChar mantar;
  // No row has this time: the new row goes before the first later time and takes that row's block.
  // Past the end it takes the first row's block, and an empty grid gives a null QChar.
  if (k == filas.size()) {
    k = 0;
    while (k < filas.size() && filas[k].Hora <= t) ++k;
    mantar = k < filas.size() ? filas[k].Mantar : (filas.empty() ? QChar() : filas.front().Mantar);
  } else {
    // The slot exists but is taken, so the new row goes right before it, in the same block.
    mantar = filas[k].Mantar;
  }
  TFilaDia f;
  RellenaFilaCita(f, a);
  f.Mantar = mantar;
  f.Hora = t;
  f.Descolocao = true;
  f.Intervalo = 0;
  f.Tiempo = 1;
  filas.insert(filas.begin() + qsizetype(k), std::move(f));
  descolocados = true;
}

}  // namespace

TDiaColocado ColocaApuntes(std::vector<TFilaDia> huecos, const std::vector<TApunte>& apuntes, bool numerar) {
  TDiaColocado d;
  d.filas = std::move(huecos);
  bool fueraHorario = false;
  for (const TApunte& a : apuntes) {
    // Tiempo 1 appointments wait until every regular appointment has had first claim on the free
    // slots.
    if (a.Tiempo == 1) {
      fueraHorario = true;
      continue;
    }
    Coloca(d.filas, a, d.descolocados);
  }
  if (fueraHorario) {
    d.descolocados = true;
    for (const TApunte& a : apuntes)
      if (a.Tiempo == 1) Coloca(d.filas, a, d.descolocados);
  }
  // Numbers the non-empty rows by time: rows at 10:00, 10:00, 10:15 get 1, 2, 1. Empty rows
  // neither reset nor receive a number.
  if (numerar && d.descolocados) {
    QString hora;
    int n = 0;
    for (TFilaDia& f : d.filas) {
      if (f.Texto.isEmpty()) continue;
      n = f.Hora == hora ? n + 1 : 1;
      hora = f.Hora;
      f.NumCorrelativo = n;
    }
  }
  return d;
}

// Red is in the low byte, so 0x0000FF gives pure red and 0xFF0000 pure blue.
QColor ColorGuardado(int bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

QColor FondoFila(const TFilaDia& f) {
  if (f.Texto.isEmpty()) return {};
  // A zero colour means none, so such a row shows money green.
  return f.ColorSeguro != 0 ? ColorGuardado(f.ColorSeguro) : kVerdeDinero;
}

void FinLecturas(Tdma& dm) { dm.Commit(); }

bool CierraTransacciones(Tdma& dm, bool retener, QString* error) {
  return Try(error, [&] {
    dm.Commit();
    // The book's own transaction is committed first; the main one only when active, and with
    // retener it keeps its context.
    if (!Tdm->Ibt.Active()) return;
    if (retener)
      Tdm->Ibt.CommitRetaining();
    else
      Tdm->Ibt.Commit();
  });
}
