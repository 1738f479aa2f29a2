// The week view's operations: the double click and the day columns' menu (reservas.h).
#include <QAction>
#include <QMenu>
#include <QTableView>

#include "agenda/agendacomun.h"
#include "agenda/diaagenda.h"
#include "agenda/reservas.h"
#include "agenda/tfagendatabs.h"
#include "agenda/tfagsemanal.h"
#include "core/controlhelpers.h"
#include "core/guard.h"
#include "core/msgbox.h"
#include "core/visitregistry.h"
#include "core/widgets/tklcombobox.h"

// The week view as the operations see it: the column the mouse last entered.
class TVistaSemana : public TVistaReservas {
 public:
  // Copies the view's idx when it is built. FechaOperacion, Grid and SetFilaActual therefore keep
  // working on the column that was current when the operation started, even if the view's idx
  // changes meanwhile.
  explicit TVistaSemana(TfAgSemanal* v) : v_(v), idx_(v->idx) {}
  TfAgendaTabs& Host() override { return *v_->host_; }
  QWidget* Vista() override { return v_; }
  int AgendaVista() const override { return v_->Agenda(); }
  QString NombreAgenda() const override { return v_->CbMed->currentText(); }
  QDate FechaOperacion() const override { return v_->IdxToFecha(idx_); }
  TDiaGrid& Grid() override { return v_->Dia(idx_); }
  bool SincronizaVista() const override { return v_->swMedicoNetcita; }
  bool EsSemanal() const override { return true; }
  // Reloads the day's appointments and puts the cursor back on a row. It picks the row with the
  // given id when id is nonzero, otherwise the first row whose Hora equals hora when hora is not
  // empty, otherwise the first row. For example, id 0 and hora "10:30" with no row at that time
  // leaves row 0 selected.
  void RecargaDia(const QDate& fecha, int id, const QString& hora) override {
    const int n = v_->FechaToIdx(fecha);
    // FechaToIdx gives -1 for a date outside the loaded week, so nothing is reloaded then.
    if (n < 1) return;
    v_->ReCargaApuntes(fecha);
    const auto& filas = v_->Filas(n);
    // -1 marks an empty day with no row to select.
    int fila = filas.empty() ? -1 : 0;
    for (int k = 0; k < int(filas.size()); ++k)
      if ((id != 0 && filas[size_t(k)].Id == id) || (id == 0 && !hora.isEmpty() && filas[size_t(k)].Hora == hora)) {
        fila = k;
        break;
      }
    v_->SetFilaActual(n, fila);
  }
  void Recuenta(const QDate& fecha) override { v_->ActualizaNumVisitas(fecha); }
  void SetFilaActual(int fila) override { v_->SetFilaActual(idx_, fila); }

 private:
  TfAgSemanal* v_;
  int idx_;
};

void TfAgSemanal::CreaMenu() {
  PumSemana = Named(new QMenu(this), "PumSemana");
  // Each item adds its action to the menu. When it has an operation, a trigger checks idx and runs
  // the operation through Guarded on a fresh TVistaSemana, so the operation sees the column that
  // is current at the moment of the click.
  const auto item = [this](QAction*& a, const char* nombre, const QString& texto,
                           std::function<void(TVistaReservas&)> op) {
    a = Named(PumSemana->addAction(texto), nombre);
    if (!op) return;
    connect(a, &QAction::triggered, this, [this, op] {
      Guarded([this, op] {
        if (!IdxValido()) return;
        TVistaSemana v(this);
        op(v);
      });
    });
  };
  item(miReservarcitadesdevisitas, "miReservarcitadesdevisitas", QStringLiteral("Reservar cita desde visitas"),
       OpReservarDesdeVisitas);
  item(miIntroducirCita, "miIntroducirCita", QStringLiteral("Introducir cita fuera de horario"), OpFueraHorario);
  item(miEliminarCita, "miEliminarCita", QStringLiteral("Eliminar cita"), OpEliminar);
  item(miImprimirCita, "miImprimirCita", QStringLiteral("Imprimir cita"), OpImprimirCita);
  // The week view offers none of the day view's print options.
  item(miImprimirDia, "miImprimirDia", QStringLiteral("Imprimir dia"), [](TVistaReservas& v) { OpImprimirDia(v, {}); });
  item(miMarcarTodos, "miMarcarTodos", QStringLiteral("Poner texto a todos"), OpPonerTexto);
  item(miDesmarcarTodos, "miDesmarcarTodos", QStringLiteral("Quitar texto a todos"), OpQuitarTexto);
  item(miCortar, "miCortar", QStringLiteral("Cortar"), [](TVistaReservas& v) { OpCopiar(v, true); });
  item(miPegar, "miPegar", QStringLiteral("Pegar"), OpPegar);
  item(miVistaDiaria, "miVistaDiaria", QStringLiteral("Vista diaria"), [this](TVistaReservas& v) {
    host_->CargaAgendaDiaria(Agenda(), v.FechaOperacion());
  });
  PumSemana->setToolTipsVisible(true);
  // The enabled and visible states are worked out again each time the menu is about to open, from
  // the current row of column idx.
  connect(PumSemana, &QMenu::aboutToShow, this, [this] { Guarded([this] { PumSemanaPopup(); }); });
}

bool TfAgSemanal::IdxValido() const {
  if (idx >= 1 && idx <= 7) return true;
  MsgError(QStringLiteral("Valor incorrecto en idx"));
  return false;
}

// A row counts as holding an appointment when its Texto is not empty; cutting and printing it also
// need a Historia other than -1. Pegar is shown only while the host's clipboard holds a nonzero
// Id.
void TfAgSemanal::PumSemanaPopup() {
  if (!IdxValido()) return;
  const TFilaDia* f = Dia(idx).Fila();
  const bool texto = f && !f->Texto.isEmpty();
  miReservarcitadesdevisitas->setVisible(host_->paramHistoria != 0);
  miIntroducirCita->setEnabled(Agenda() > 0);
  miEliminarCita->setEnabled(texto);
  miCortar->setEnabled(texto && f->Historia != -1);
  miImprimirCita->setEnabled(texto && f->Historia != -1);
  miImprimirDia->setEnabled(Agenda() > 0 && !Filas(idx).empty());
  miPegar->setVisible(host_->CopyPaste->Id != 0);
}

void TfAgSemanal::DiaDblClick() {
  if (!IdxValido()) return;
  TVistaSemana v(this);
  OpDobleClic(v);
}
