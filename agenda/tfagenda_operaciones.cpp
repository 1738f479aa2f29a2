// The day view's operations on appointments: booking, editing, deleting, text blocks, copy and
// paste, the patient handed over by the visit window, the patient situation and printing (reservas.h).
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

#include "agenda/reservas.h"
#include "agenda/tfagenda.h"
#include "agenda/tfagendaimprimirdia.h"
#include "agenda/tfagendatabs.h"
#include "agenda/tstringgridcal.h"
#include "core/controlhelpers.h"
#include "core/guard.h"
#include "core/msgbox.h"
#include "core/visitregistry.h"
#include "core/widgets/tklcombobox.h"

// The day view as the operations see it: the loaded date's rows.
class TVistaDia : public TVistaReservas {
 public:
  // Adapts TfAgenda to the shared appointment operations. It holds a non-owning pointer and is
  // built on the stack for each operation, so it must not outlive the call it is passed to.
  explicit TVistaDia(TfAgenda* v) : v_(v) {}
  TfAgendaTabs& Host() override { return *v_->host_; }
  QWidget* Vista() override { return v_; }
  int AgendaVista() const override { return v_->Agenda(); }
  QString NombreAgenda() const override { return v_->agendaNombre_; }
  QDate FechaOperacion() const override { return v_->dtFechaCargaApuntes; }
  TDiaGrid& Grid() override { return v_->Dia(); }
  bool SincronizaVista() const override { return v_->swMedicoNetcita; }
  bool EsSemanal() const override { return false; }
  // Does nothing unless the date is the one currently loaded. After reloading, it selects the row
  // with a matching Id when id is nonzero, or else the first row whose Hora equals hora. For
  // example, id 0 and hora "10:30" selects the first "10:30" row.
  void RecargaDia(const QDate& fecha, int id, const QString& hora) override {
    if (fecha != v_->dtFechaCargaApuntes) return;
    v_->CargaApuntes(v_->Agenda(), true, fecha);
    // Fallback when nothing matches: the first row, or -1 when the day has no rows.
    int fila = v_->Filas().empty() ? -1 : 0;
    for (int k = 0; k < int(v_->Filas().size()); ++k) {
      const TFilaDia& f = v_->Filas()[size_t(k)];
      if ((id != 0 && f.Id == id) || (id == 0 && !hora.isEmpty() && f.Hora == hora)) {
        fila = k;
        break;
      }
    }
    v_->SetFilaActual(fila);
  }
  void Recuenta(const QDate& fecha) override { v_->ActualizaNumVisitas(fecha); }
  void SetFilaActual(int fila) override { v_->SetFilaActual(fila); }

 private:
  TfAgenda* v_;
};

void TfAgenda::CreaMenuApuntes() {
  PumApuntes = Named(new QMenu(this), "PumApuntes");
  // Creates, names and adds one action. Only when a member function is given does it also connect
  // triggered through Guarded.
  const auto item = [this](QAction*& a, const char* nombre, const QString& texto, void (TfAgenda::*f)()) {
    a = Named(PumApuntes->addAction(texto), nombre);
    if (f) connect(a, &QAction::triggered, this, [this, f] { Guarded([this, f] { (this->*f)(); }); });
  };
  item(miReservarcitadesdevisitas, "miReservarcitadesdevisitas", QStringLiteral("Reservar cita desde visitas"),
       &TfAgenda::ReservaDesdeVisitas);
  item(miIntroducirCita, "miIntroducirCita", QStringLiteral("Introducir cita fuera de horario"), &TfAgenda::CitaFueraHorario);
  item(miEliminarCita, "miEliminarCita", QStringLiteral("Eliminar cita"), &TfAgenda::EliminaCita);
  item(miImprimirCita, "miImprimirCita", QStringLiteral("Imprimir cita"), &TfAgenda::ImprimirCita);
  item(miImprimirDia, "miImprimirDia", QStringLiteral("Imprimir dia"), &TfAgenda::ImprimirDia);
  item(miMarcarTodos, "miMarcarTodos", QStringLiteral("Poner texto a todos"), &TfAgenda::PonTexto);
  item(miDesmarcarTodos, "miDesmarcarTodos", QStringLiteral("Quitar texto a todos"), &TfAgenda::QuitaTexto);
  // Cut and copy pass nullptr because Copia takes a bool, so they are connected separately below.
  item(miCortar, "miCortar", QStringLiteral("Cortar"), nullptr);
  item(miCopiar, "miCopiar", QStringLiteral("Copiar"), nullptr);
  item(miPegar, "miPegar", QStringLiteral("Pegar"), &TfAgenda::Pega);
  connect(miCortar, &QAction::triggered, this, [this] { Guarded([this] { Copia(true); }); });
  connect(miCopiar, &QAction::triggered, this, [this] { Guarded([this] { Copia(false); }); });
  PumApuntes->setToolTipsVisible(true);
  // Enablement is recomputed every time the menu opens, so it always matches the current row and
  // date.
  connect(PumApuntes, &QMenu::aboutToShow, this, [this] { Guarded([this] { PumAgendaPopup(); }); });
  // Return or Enter runs DobleClic only while DBGrid1 has focus (WidgetShortcut).
  acEditar = Named(new QAction(this), "acEditar");
  acEditar->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
  acEditar->setShortcutContext(Qt::WidgetShortcut);
  DBGrid1->addAction(acEditar);
  connect(acEditar, &QAction::triggered, this, [this] { Guarded([this] { DobleClic(); }); });
}

void TfAgenda::PumAgendaPopup() {
  const TFilaDia* f = Dia().Fila();
  const TDiaCalendario* dia = Cal->Casillero(dtCalendarioFechaSeleccionada);
  // The agenda "works" only when one is selected and the calendar has an entry for the selected
  // date marked Trabaja.
  const bool trabaja = Agenda() > 0 && dia && dia->Trabaja;
  // Everything is enabled first and then narrowed below.
  for (QAction* a : PumApuntes->actions()) a->setEnabled(true);
  miReservarcitadesdevisitas->setVisible(trabaja && host_->paramHistoria != 0);
  miMarcarTodos->setEnabled(trabaja);
  miDesmarcarTodos->setEnabled(trabaja);
  const bool texto = f && !f->Texto.isEmpty();
  // Delete needs only a row with text. Cut, copy and print also need Historia other than -1.
  const bool cita = texto && f->Historia != -1;
  miIntroducirCita->setEnabled(Agenda() > 0);
  miEliminarCita->setEnabled(texto);
  miCortar->setEnabled(cita);
  miCopiar->setEnabled(cita);
  miImprimirCita->setEnabled(cita);
  miImprimirDia->setEnabled(Agenda() > 0 && !Filas().empty());
  // Paste is shown only while the host holds a copied appointment (nonzero Id).
  miPegar->setVisible(host_->CopyPaste->Id != 0);
  // The patient situations after a separator, when the practice uses them.
  for (QAction* a : PumApuntes->actions())
    if (a->property("situacion").isValid() || a->property("separadorSituacion").isValid()) {
      // actions() returns a copy, so removing entries here does not disturb the loop. deleteLater
      // frees the situation actions added by the previous popup.
      PumApuntes->removeAction(a);
      a->deleteLater();
    }
  if (!swSituacionPax || slSituaciones.empty()) return;
  PumApuntes->addSeparator()->setProperty("separadorSituacion", true);
  // Each situation becomes a checkable action, ticked when the current row already has it. It is
  // enabled only for a row with Id >= 1 and Historia other than -1.
  for (const auto& [id, s] : slSituaciones) {
    QAction* a = PumApuntes->addAction(s.Desc);
    a->setProperty("situacion", id);
    a->setCheckable(true);
    a->setChecked(f && f->Situacion == id);
    a->setEnabled(f && f->Id >= 1 && f->Historia != -1);
    connect(a, &QAction::triggered, this, [this, id] { Guarded([this, id] { CambiaSituacion(id); }); });
  }
}

void TfAgenda::DobleClic() {
  // Does nothing on an empty day. Otherwise it switches PcObs to its first page before editing.
  if (dia_.Vacio()) return;
  PcObs->setCurrentIndex(0);
  TVistaDia v(this);
  OpDobleClic(v);
}

void TfAgenda::EliminaCita() {
  // Each wrapper below builds a TVistaDia on the stack and hands it to the matching shared
  // operation.
  TVistaDia v(this);
  OpEliminar(v);
}

void TfAgenda::PonTexto() {
  TVistaDia v(this);
  OpPonerTexto(v);
}

void TfAgenda::QuitaTexto() {
  TVistaDia v(this);
  OpQuitarTexto(v);
}

void TfAgenda::Copia(bool cortar) {
  TVistaDia v(this);
  OpCopiar(v, cortar);
}

void TfAgenda::Pega() {
  TVistaDia v(this);
  OpPegar(v);
}

void TfAgenda::ReservaDesdeVisitas() {
  TVistaDia v(this);
  OpReservarDesdeVisitas(v);
}

void TfAgenda::CitaFueraHorario() {
  TVistaDia v(this);
  OpFueraHorario(v);
}

void TfAgenda::CambiaSituacion(int situacion) {
  TVistaDia v(this);
  OpSituacion(v, situacion);
}

void TfAgenda::ImprimirCita() {
  Guarded([this] {
    TVistaDia v(this);
    OpImprimirCita(v);
  });
}

void TfAgenda::ImprimirDia() {
  // Returns early unless an agenda is selected and the dialog was closed with "Imprimir". The
  // options are read in this order: reason, appointment notes, patient notes, and order by name
  // (combo index 1).
  if (Agenda() <= 0) return MsgInfo(QStringLiteral("Seleccione una agenda"));
  TfAgendaImprimirDia opciones(this);
  opciones.exec();
  if (!opciones.swImprimir) return;
  const TOpcionesDia o{opciones.CbMotivoc->isChecked(), opciones.CbObs->isChecked(), opciones.CbObsPac->isChecked(),
                       opciones.CbOrden->currentIndex() == 1};
  Guarded([&] {
    if (FilaActual() >= 0) SetFilaActual(0);  // the grid returns to its first row
    TVistaDia v(this);
    OpImprimirDia(v, o);
  });
}

namespace {

// A click on the label runs `f`.
class TClic : public QObject {
 public:
  // Parented to the widget, so it is deleted along with it. A release of any mouse button runs f_
  // and is consumed; every other event passes through.
  TClic(QWidget* w, std::function<void()> f) : QObject(w), f_(std::move(f)) { w->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::MouseButtonRelease) return false;
    f_();
    return true;
  }

 private:
  std::function<void()> f_;
};

}  // namespace

void TfAgenda::ConectaBuscar() {
  // Clicking imVistaSemanal opens the weekly agenda at the selected date, but only when an agenda
  // is selected.
  new TClic(imVistaSemanal, [this] {
    Guarded([this] {
      if (Agenda() > 0) host_->CargaAgendaSemanal(Agenda(), dtCalendarioFechaSeleccionada);
    });
  });
  SbBuscar->setEnabled(true);
  SbBuscar->setToolTip({});
  // Ctrl+B, within this widget or its children, clicks SbBuscar, so the shortcut and the button
  // share one path.
  acBuscar->setShortcut(QKeySequence(QStringLiteral("Ctrl+B")));
  acBuscar->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  addAction(acBuscar);
  connect(acBuscar, &QAction::triggered, SbBuscar, &QToolButton::click);
  // Buscar receives whether CbMed has any entries.
  connect(SbBuscar, &QToolButton::clicked, this, [this] { Guarded([this] { host_->Buscar(CbMed->count() > 0); }); });
}
