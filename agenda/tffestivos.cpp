/*
 * Edits the practice holidays on a month calendar frame. CargaMes redraws the month and paints
 * every agenda-0 row of that month red with the text "FESTIVO", which EsFestivo reads back. Pulsa
 * toggles the date of a pressed cell through TdmAgendas::CambiaFestivo and repaints that cell
 * only. The frame's month-change and cell-press signals drive these two.
 */
#include "agenda/tffestivos.h"

#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "agenda/tdmagendas.h"
#include "agenda/tfrcalendario.h"
#include "core/guard.h"
#include "core/msgbox.h"

namespace {

const QColor kRojo(0xFF, 0x00, 0x00);

}  // namespace

TfFestivos::TfFestivos(QWidget* parent) : QDialog(parent) {
  setObjectName("TfFestivos");
  setWindowTitle(QStringLiteral("Calendario de dias festivos"));
  frCalendario1 = new TfrCalendario(this);
  LbAyuda = new QLabel(QStringLiteral("Para marcar un día festivo, haga clic en la casilla correspondiente. Para quitarlo, lo "
                                      "mismo."),
                       this);
  LbAyuda->setObjectName("LbAyuda");
  LbAyuda->setWordWrap(true);
  permiso_ = TdmAgendas::PermisoHorarios();
  if (!permiso_) LbAyuda->setText(QStringLiteral("No tiene permiso para modificar los horarios de las agendas."));
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(frCalendario1, 0, Qt::AlignHCenter);
  lay->addWidget(LbAyuda);
  setFixedWidth(300);

  connect(frCalendario1, &TfrCalendario::MesCambiado, this, [this] { Guarded([this] { CargaMes(); }); });
  connect(frCalendario1, &TfrCalendario::CeldaPulsada, this, [this] {
    Guarded([this] { Pulsa(frCalendario1->PosI, frCalendario1->PosJ); });
  });
  // The frame's Hoy function supplies today when it is set; otherwise the system date is used.
  const QDate hoy = frCalendario1->Hoy ? frCalendario1->Hoy() : QDate::currentDate();
  frCalendario1->InitMes(hoy.month(), hoy.year());
  Guarded([this] { CargaMes(); });
}

bool TfFestivos::EsFestivo(int i, int j) const { return frCalendario1->Calendario[size_t(i)][size_t(j)].Texto == "FESTIVO"; }

void TfFestivos::CargaMes() {
  TfrCalendario& fr = *frCalendario1;
  fr.InitMes(fr.Mes, fr.Ano);
  const QDate uno(fr.Ano, fr.Mes, 1);
  // The range runs from day 1 to the month's last day, since the first of the next month minus one
  // day is that day. For example, February 2024 runs from 1 to 29 February.
  for (const TdmAgendas::Fila& f : TdmAgendas::FilasMes(0, uno, uno.addMonths(1).addDays(-1))) {
    // Only rows of agenda 0 are painted as holidays.
    if (f.agenda != 0) continue;
    fr.CalculaPosicion(f.fecha.day());
    TDiac& c = fr.Calendario[size_t(fr.PosI)][size_t(fr.PosJ)];
    c.Fondo = kRojo;
    c.FontColor = Qt::white;
    c.Texto = QStringLiteral("FESTIVO");
    c.id = f.id;
  }
  // CalculaPosicion moves PosI and PosJ, so they are reset after painting.
  fr.PosI = fr.PosJ = 0;
  fr.SgCal->viewport()->update();
}

void TfFestivos::Pulsa(int i, int j) {
  const QDate fecha = frCalendario1->FechaCelda(i, j);
  // Cells outside the month give an invalid date and are ignored.
  if (!fecha.isValid()) return;
  QString error;
  bool festivo = false;
  if (!TdmAgendas::CambiaFestivo(fecha, &festivo, &error)) {
    MsgAtencion(error);
    return;
  }
  TDiac& c = frCalendario1->Calendario[size_t(i)][size_t(j)];
  c.Fondo = festivo ? kRojo : QColor(Qt::white);
  // An unmarked cell in column 6 or above gets red text again, any other cell black.
  c.FontColor = festivo ? QColor(Qt::white) : (j >= 6 ? QColor(Qt::red) : QColor(Qt::black));
  c.Texto = festivo ? QStringLiteral("FESTIVO") : QString();
  frCalendario1->SgCal->viewport()->update();
}
