#pragma once
// The booking operations the day and the week views share: open or book on a double click, book
// out of schedule, delete, text blocks, the visit window's patient, copy, cut and paste, and the
// patient situation. Each works on the view's current row, re-reads or re-checks what it changes,
// writes through the data module and has the view and the other tabs reload what changed.
#include <QDate>
#include <QString>
#include <vector>

#include "agenda/tdma.h"

class QWidget;
class TfAgendaTabs;

// What a view hands to the operations.
class TVistaReservas {
 public:
  virtual ~TVistaReservas() = default;
  virtual TfAgendaTabs& Host() = 0;
  virtual QWidget* Vista() = 0;  // the view, as RefrescaAgenda knows it
  virtual int AgendaVista() const = 0;
  virtual QString NombreAgenda() const = 0;
  virtual QDate FechaOperacion() const = 0;  // the date of the rows operated on
  virtual TDiaGrid& Grid() = 0;              // those rows and the current one
  virtual bool SincronizaVista() const = 0;
  virtual bool EsSemanal() const = 0;
  // Rebuilds the rows of a date the view shows (nothing for another date) and makes current the row
  // of appointment `id`, else the row at `hora`, else the first.
  virtual void RecargaDia(const QDate& fecha, int id = 0, const QString& hora = {}) = 0;
  virtual void Recuenta(const QDate& fecha) = 0;
  virtual void SetFilaActual(int fila) = 0;  // the view shows that row of Grid() as current
};

// The durations the appointment window offers: up to four multiples of the interval that fit in
// `maximo` minutes (none for an interval of 0).
std::vector<int> Duraciones(int intervalo, int maximo);

// "Este hueco ya ha sido ocupado por otro usuario o desde otra pestaña de la agenda."
extern const QString kHuecoOcupado;
// "Este apunte ya no existe." and why.
extern const QString kApunteNoExiste;

void OpDobleClic(TVistaReservas& v);
void OpFueraHorario(TVistaReservas& v);
void OpEliminar(TVistaReservas& v);
void OpPonerTexto(TVistaReservas& v);
void OpQuitarTexto(TVistaReservas& v);
void OpReservarDesdeVisitas(TVistaReservas& v);
void OpCopiar(TVistaReservas& v, bool cortar);
void OpPegar(TVistaReservas& v);
void OpSituacion(TVistaReservas& v, int situacion);

// Printing, alike in both views: the slip "Cita.fr3" of the current appointment, with its insurer as
// stored now, and the day sheet of the rows shown (the day view asks its options first).
struct TOpcionesDia {
  bool Motivo = false, Obs = false, ObsPaciente = false, PorNombre = false;
};
void OpImprimirCita(TVistaReservas& v);
void OpImprimirDia(TVistaReservas& v, const TOpcionesDia& opciones);
