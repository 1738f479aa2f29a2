// The day view's operations on appointments: booking, editing, deleting, text blocks, copy and
// paste, the patient handed over by the visit window and the patient situation. They come with a
// later version: the grid's menu shows them disabled and a double click does nothing.
#include <QAction>
#include <QMenu>

#include "agenda/tfagenda.h"
#include "core/controlhelpers.h"
#include "core/visitregistry.h"

void TfAgenda::CreaMenuApuntes() {
  PumApuntes = Named(new QMenu(this), "PumApuntes");
  const auto item = [this](QAction*& a, const char* nombre, const QString& texto) {
    a = Named(PumApuntes->addAction(texto), nombre);
    a->setEnabled(false);
    a->setToolTip(kProximaVersion);
    a->setStatusTip(kProximaVersion);
  };
  item(miNuevaCita, "miNuevaCita", QStringLiteral("Nueva cita"));
  item(miModificarCita, "miModificarCita", QStringLiteral("Modificar cita"));
  item(miEliminarCita, "miEliminarCita", QStringLiteral("Eliminar cita"));
  item(miCitaFueraHorario, "miCitaFueraHorario", QStringLiteral("Cita fuera de horario"));
  item(miReservarDesdeVisitas, "miReservarDesdeVisitas", QStringLiteral("Reservar cita desde visitas"));
  PumApuntes->addSeparator();
  item(miPonerTexto, "miPonerTexto", QStringLiteral("Poner texto"));
  item(miQuitarTexto, "miQuitarTexto", QStringLiteral("Quitar texto"));
  PumApuntes->addSeparator();
  item(miCopiar, "miCopiar", QStringLiteral("Copiar"));
  item(miCortar, "miCortar", QStringLiteral("Cortar"));
  item(miPegar, "miPegar", QStringLiteral("Pegar"));
  item(miSituacion, "miSituacion", QStringLiteral("Situación del paciente"));
  PumApuntes->setToolTipsVisible(true);
}

void TfAgenda::DobleClic() {}
void TfAgenda::EliminaCita() {}
void TfAgenda::PonTexto() {}
void TfAgenda::QuitaTexto() {}
void TfAgenda::Copia(bool) {}
void TfAgenda::Pega() {}
void TfAgenda::ReservaDesdeVisitas() {}
void TfAgenda::CitaFueraHorario() {}
void TfAgenda::CambiaSituacion(int) {}
