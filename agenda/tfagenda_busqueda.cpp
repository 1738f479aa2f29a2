// The day view's advanced search of a free stretch, its print menu and the reminder slip's template,
// and its reminders by SMS and e-mail with their templates.
#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include "agenda/agendacomun.h"
#include "agenda/busquedaavanzada.h"
#include "agenda/diaagenda.h"
#include "agenda/tdma.h"
#include "agenda/tdmsms.h"
#include "agenda/tfagemailenviar.h"
#include "agenda/tfagenda.h"
#include "agenda/tfagendatabs.h"
#include "agenda/tfplsms.h"
#include "agenda/tfsmsvarios.h"
#include "agenda/tstringgridcal.h"
#include "core/controlhelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/report/designer/disenador.h"
#include "core/report/tklreport.h"
#include "core/tklconfig.h"
#include "core/visitregistry.h"

namespace {

// Only the file name; PlantillaCitas joins it to the configured report folder to open and to name
// the template.
const QString kCita = QStringLiteral("Cita.fr3");

}  // namespace

// Returns a reference to a function-local static, so an assignment through it replaces the
// designer for every later call. It starts as DisenaPlantilla the first time it is reached.
std::function<bool(QWidget*, const QString&, TklReport*, QString*)>& TfAgenda::Disenador() {
  static std::function<bool(QWidget*, const QString&, TklReport*, QString*)> f = DisenaPlantilla;
  return f;
}

// Created with the form as its QObject parent, so the form deletes it. Criterios keeps the
// criteria of the last prepared search, which a "Siguiente" click reuses without reading the
// controls again.
struct TfAgenda::TPanelBusqueda : QObject {
  using QObject::QObject;
  QPushButton *BbBaBuscar = nullptr, *BbBaCerrar = nullptr, *BbBaLimpiar = nullptr, *BbBaReiniciar = nullptr;
  QDateEdit* DtpBaFecha = nullptr;
  QToolButton *SbBaDiasTodos = nullptr, *SbBaDiasLimpiar = nullptr;
  // Index 0 stays null, so the index equals QDate::dayOfWeek() (1 Monday … 7 Sunday). Every loop
  // over it runs d from 1 to 7.
  std::array<QCheckBox*, 8> CbBaDias{};  // 1 Monday ... 7 Sunday
  QRadioButton *RbCualquiera = nullptr, *RbAntes = nullptr, *RbDespues = nullptr;
  QComboBox *CbBaHora = nullptr, *CbBaMin = nullptr, *CbBaDuracion = nullptr;
  QWidget* GbHora = nullptr;
  TCriteriosBusqueda Criterios;
  // A change of any criterion: the next click starts a new search.
  void Nueva() {
    BbBaBuscar->setText(QStringLiteral("Buscar"));
    BbBaReiniciar->setEnabled(false);
  }
};

// Dereferences PanelBusqueda, SbBusquedaAvanzada, SbImprimir, SbEnviar and SbPlantillas, so those
// controls must exist before this runs. It also sets Ba, which Limpiar, CargaDuraciones and the
// search read.
void TfAgenda::CreaPanelBusqueda() {
  Ba = new TPanelBusqueda(this);
  TPanelBusqueda& b = *Ba;
  QWidget* p = PanelBusqueda;
  auto* l = new QVBoxLayout(p);
  l->setContentsMargins(2, 2, 2, 2);
  b.BbBaBuscar = MakePushButton(p, "BbBaBuscar", QStringLiteral("Buscar"));
  l->addWidget(b.BbBaBuscar);
  auto* gFecha = new QGroupBox(QStringLiteral("A partir del"), p);
  b.DtpBaFecha = Named(new QDateEdit(QDate::currentDate(), gFecha), "DtpBaFecha");
  b.DtpBaFecha->setCalendarPopup(true);
  b.DtpBaFecha->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  (new QVBoxLayout(gFecha))->addWidget(b.DtpBaFecha);
  l->addWidget(gFecha);
  auto* gDias = new QGroupBox(QStringLiteral("Dias"), p);
  auto* ld = new QVBoxLayout(gDias);
  auto* ldb = new QHBoxLayout;
  b.SbBaDiasTodos = MakeToolButton(gDias, "SbBaDiasTodos", QStringLiteral("Todos"));
  b.SbBaDiasLimpiar = MakeToolButton(gDias, "SbBaDiasLimpiar", QStringLiteral("Ninguno"));
  ldb->addWidget(b.SbBaDiasTodos);
  ldb->addWidget(b.SbBaDiasLimpiar);
  ld->addLayout(ldb);
  // Listed in dayOfWeek order, so entry d-1 belongs to checkbox d.
  const std::pair<const char*, const char*> dias[] = {{"CbBaDiasL", "Lunes"},   {"CbBaDiasM", "Martes"}, {"CbBaDiasX", "Miércoles"},
                                                      {"CbBaDiasJ", "Jueves"},  {"CbBaDiasV", "Viernes"}, {"CbBaDiasS", "Sábado"},
                                                      {"CbBaDiasD", "Domingo"}};
  for (int d = 1; d <= 7; ++d) {
    b.CbBaDias[size_t(d)] = Named(new QCheckBox(QString::fromUtf8(dias[d - 1].second), gDias), dias[d - 1].first);
    ld->addWidget(b.CbBaDias[size_t(d)]);
  }
  l->addWidget(gDias);
  auto* gHorario = Named(new QGroupBox(QStringLiteral("Horario"), p), "RgBaHorario");
  auto* lh = new QVBoxLayout(gHorario);
  b.RbCualquiera = Named(new QRadioButton(QStringLiteral("Cualquiera"), gHorario), "RbBaCualquiera");
  b.RbAntes = Named(new QRadioButton(QStringLiteral("Antes de"), gHorario), "RbBaAntes");
  b.RbDespues = Named(new QRadioButton(QStringLiteral("A partir de"), gHorario), "RbBaDespues");
  for (QRadioButton* r : {b.RbCualquiera, b.RbAntes, b.RbDespues}) lh->addWidget(r);
  l->addWidget(gHorario);
  b.GbHora = new QGroupBox(QStringLiteral("Hora"), p);
  auto* lhm = new QHBoxLayout(b.GbHora);
  b.CbBaHora = Named(new QComboBox(b.GbHora), "CbBaHora");
  b.CbBaMin = Named(new QComboBox(b.GbHora), "CbBaMin");
  for (int h = 0; h < 24; ++h) b.CbBaHora->addItem(QString::number(h));
  // Items go in five-minute steps, so item i means i*5 minutes; PreparaBusqueda depends on this.
  for (int m = 0; m < 60; m += 5) b.CbBaMin->addItem(QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')));
  lhm->addWidget(b.CbBaHora);
  lhm->addWidget(b.CbBaMin);
  l->addWidget(b.GbHora);
  auto* gDur = new QGroupBox(QStringLiteral("Duración"), p);
  b.CbBaDuracion = Named(new QComboBox(gDur), "CbBaDuracion");
  (new QVBoxLayout(gDur))->addWidget(b.CbBaDuracion);
  l->addWidget(gDur);
  b.BbBaCerrar = MakePushButton(p, "BbBaCerrar", QStringLiteral("Cerrar"));
  b.BbBaLimpiar = MakePushButton(p, "BbBaLimpiar", QStringLiteral("Limpiar"));
  b.BbBaReiniciar = MakePushButton(p, "BbBaReiniciar", QStringLiteral("Reiniciar búsqueda"));
  for (QPushButton* x : {b.BbBaCerrar, b.BbBaLimpiar, b.BbBaReiniciar}) l->addWidget(x);
  l->addStretch();
  // The panel keeps a fixed width.
  PanelBusqueda->setFixedWidth(124);

  connect(SbBusquedaAvanzada, &QToolButton::clicked, this, [this] { BusquedaAvanzada(); });
  connect(b.BbBaBuscar, &QPushButton::clicked, this, [this] { BbBaBuscarClick(); });
  connect(b.BbBaLimpiar, &QPushButton::clicked, this, [this] { Limpiar(); });
  connect(b.BbBaCerrar, &QPushButton::clicked, this, [this] {
    SetButtonDown(SbBusquedaAvanzada, false);
    PanelBusqueda->hide();
  });
  // Putting the label back to "Buscar" before the click makes BbBaBuscarClick run a new search. It
  // reads the criteria again and starts from the panel's date instead of continuing after the last
  // stretch found.
  connect(b.BbBaReiniciar, &QPushButton::clicked, this, [this] {
    Ba->BbBaBuscar->setText(QStringLiteral("Buscar"));
    BbBaBuscarClick();
  });
  connect(b.SbBaDiasTodos, &QToolButton::clicked, this, [this] {
    for (int d = 1; d <= 7; ++d) Ba->CbBaDias[size_t(d)]->setChecked(true);
    Ba->Nueva();
  });
  connect(b.SbBaDiasLimpiar, &QToolButton::clicked, this, [this] {
    for (int d = 1; d <= 7; ++d) Ba->CbBaDias[size_t(d)]->setChecked(false);
    Ba->Nueva();
  });
  connect(b.DtpBaFecha, &QDateEdit::dateChanged, this, [this] { Ba->Nueva(); });
  for (int d = 1; d <= 7; ++d) connect(b.CbBaDias[size_t(d)], &QCheckBox::toggled, this, [this] { Ba->Nueva(); });
  // toggled fires for both the button that is unchecked and the one that is checked, so Nueva can
  // run twice per choice, with the same result. The hour box shows only for "Antes de" and "A
  // partir de".
  for (QRadioButton* r : {b.RbCualquiera, b.RbAntes, b.RbDespues})
    connect(r, &QRadioButton::toggled, this, [this] {
      Ba->GbHora->setVisible(!Ba->RbCualquiera->isChecked());
      Ba->Nueva();
    });
  // Any change of hour, minute or duration invalidates a "Siguiente". CargaDuraciones blocks these
  // signals while it refills the duration list.
  for (QComboBox* c : {b.CbBaHora, b.CbBaMin, b.CbBaDuracion})
    connect(c, &QComboBox::currentIndexChanged, this, [this] { Ba->Nueva(); });
  MenuBoton(SbImprimir, {{QStringLiteral("Imprimir Cita"), [this] { ImprimirCita(); }},
                    {QStringLiteral("Imprimir Dia"), [this] { ImprimirDia(); }}});
  MenuBoton(SbEnviar, {{QStringLiteral("Enviar correo electrónico"), [this] { EnviarEmail(); }},
                  {QStringLiteral("Enviar SMS"), [this] { EnviarSms(); }}});
  MenuBoton(SbPlantillas, {{QStringLiteral("Plantilla Citas"), [this] { PlantillaCitas(); }},
                      {QStringLiteral("Plantillas SMS"), [this] { PlantillasSms(); }}});
}

// Resets the panel: today's date, any time, 00:00, all seven days checked and the first duration.
// Checking the days and changing the date call Nueva anyway; the explicit call covers the case
// where nothing changed. Focus goes to the date only when the panel is shown.
void TfAgenda::Limpiar() {
  TPanelBusqueda& b = *Ba;
  b.DtpBaFecha->setDate(QDate::currentDate());
  b.RbCualquiera->setChecked(true);
  b.GbHora->hide();
  b.CbBaHora->setCurrentIndex(0);
  b.CbBaMin->setCurrentIndex(0);
  for (int d = 1; d <= 7; ++d) b.CbBaDias[size_t(d)]->setChecked(true);
  if (b.CbBaDuracion->count() > 0) b.CbBaDuracion->setCurrentIndex(0);
  b.Nueva();
  if (PanelBusqueda->isVisible()) b.DtpBaFecha->setFocus();
}

// Offers the durations that DuracionesBusqueda derives from the fixed schedule plus the dated
// schedules of the next 90 days. With no agenda loaded (Agenda() is 0) only the fixed schedule is
// used. Each item's data holds the minutes.
void TfAgenda::CargaDuraciones() {
  std::vector<THorarioA> fechados;
  if (Agenda() > 0) {
    const QDate hoy = QDate::currentDate();
    for (const auto& [fecha, h] : host_->dm().HorariosA(Agenda(), hoy, hoy.addDays(90))) fechados.push_back(h);
  }
  // Without the blocker, clear() and addItem would fire currentIndexChanged and call Nueva.
  const QSignalBlocker bloqueo(Ba->CbBaDuracion);
  Ba->CbBaDuracion->clear();
  for (int m : DuracionesBusqueda(*HorarioFijo, fechados)) Ba->CbBaDuracion->addItem(TextoDuracion(m), m);
  Ba->CbBaDuracion->setCurrentIndex(0);
}

// Toggles the panel. Opening it always clears the criteria, so a search never carries over from a
// previous opening.
void TfAgenda::BusquedaAvanzada() {
  if (PanelBusqueda->isVisible()) {
    PanelBusqueda->hide();
    SetButtonDown(SbBusquedaAvanzada, false);
    return;
  }
  PanelBusqueda->show();
  SetButtonDown(SbBusquedaAvanzada, true);
  Limpiar();
}

// Copies the panel into Ba->Criterios and recBa. It returns false, after a message, when no agenda
// is loaded or no weekday is checked.
bool TfAgenda::PreparaBusqueda() {
  if (Agenda() <= 0) {
    MsgInfo(QStringLiteral("Seleccione una agenda."));
    return false;
  }
  TCriteriosBusqueda& c = Ba->Criterios;
  // Only the first three characters of the item text are parsed. For example, "15 minutos" becomes
  // "15 " and then 15.
  c.Duracion = Ba->CbBaDuracion->currentText().left(3).trimmed().toInt();
  bool alguno = false;
  for (int d = 1; d <= 7; ++d) {
    c.Dias[size_t(d)] = Ba->CbBaDias[size_t(d)]->isChecked();
    alguno = alguno || c.Dias[size_t(d)];
  }
  if (!alguno) {
    MsgInfo(QStringLiteral("Seleccione por lo menos un dia de la semana."));
    return false;
  }
  // Minutes from midnight. For example, hour index 9 and minute index 6 give 9*60 + 6*5 = 570.
  c.Hora = Ba->CbBaHora->currentIndex() * 60 + Ba->CbBaMin->currentIndex() * 5;
  c.Franja = Ba->RbAntes->isChecked()     ? FranjaBusqueda::AntesDe
             : Ba->RbDespues->isChecked() ? FranjaBusqueda::APartirDe
                                          : FranjaBusqueda::Cualquiera;
  const auto dias = DiasFijosPosibles(*HorarioFijo, c);
  recBa->Duracion = c.Duracion;
  recBa->Hora = c.Hora;
  recBa->arDias = dias;
  // The search skips index 0. When the fixed schedule allows no chosen weekday, the value 4 makes
  // BuscaHuecoAvanzado consider only dates that have a dated schedule.
  recBa->CoincideHorarioFijo = std::find(dias.begin() + 1, dias.end(), true) == dias.end() ? 4 : 0;
  return true;
}

// The button's label selects the mode. The button stays disabled during the search so a second
// click cannot start another one. It is enabled again afterwards, also when preparation fails and
// the lambda returns early.
void TfAgenda::BbBaBuscarClick() {
  const bool siguiente = Ba->BbBaBuscar->text() == QLatin1String("Siguiente");
  Ba->BbBaBuscar->setEnabled(false);
  Guarded([&] {
    HourGlass reloj;
    if (!siguiente) {
      if (!PreparaBusqueda()) return;
      // The label changes only after the criteria pass validation, so a failed preparation leaves
      // the next click as a new search.
      Ba->BbBaBuscar->setText(QStringLiteral("Siguiente"));
      Ba->BbBaReiniciar->setEnabled(true);
    }
    BuscaHuecoAvanzado(siguiente);
  });
  Ba->BbBaBuscar->setEnabled(true);
}

// Searches the loaded day first, then later dates, and shows the first match by changing the day
// and selecting the row. When nothing is found, the calendar's selected date or today is shown
// again, a message appears and the next click starts over.
void TfAgenda::BuscaHuecoAvanzado(bool siguiente) {
  const TCriteriosBusqueda& c = Ba->Criterios;
  const int agenda = Agenda();
  auto enDia = [&](const QDate& d, int desde) {
    // BuscaHuecoEnDia scans the grid in dia_ from row desde and returns a negative row when
    // nothing fits.
    const int fila = BuscaHuecoEnDia(dia_, desde, c);
    if (fila < 0) return false;
    CambiaDia(d);
    SetFilaActual(fila);
    return true;
  };
  bool hallado = false;
  // "Siguiente" goes on in the day shown, after the stretch found.
  if (siguiente && !dia_.Vacio()) {
    // The loaded day is continued only if it still meets the criteria. Otherwise the search moves
    // straight to the next dates.
    const TDiaCalendario hoy = host_->dm().DiaCalendario(agenda, *HorarioFijo, dtFechaCargaApuntes);
    if (DiaCumpleCriterios(hoy, dtFechaCargaApuntes.dayOfWeek(), c)) hallado = enDia(dtFechaCargaApuntes, FilaActual() + 1);
  }
  if (!hallado) {
    // A new search starts at the panel's date; "Siguiente" starts the day after the one loaded.
    const QDate desde = siguiente ? dtFechaCargaApuntes.addDays(1) : Ba->DtpBaFecha->date();
    // Bounded: two years of dates without a stretch mean there is none.
    const QDate hasta = desde.addDays(kDiasBusqueda);
    // Dated schedules and holidays are read once for the whole range, not once per date.
    const auto fechados = host_->dm().HorariosA(agenda, desde, hasta);
    const auto festivos = host_->dm().Festivos(desde, hasta);
    const bool soloFechados = recBa->CoincideHorarioFijo == 4;
    // Each call returns the next valid candidate from its start date up to hasta, or an invalid
    // date, which ends the loop.
    for (QDate d = SiguienteFechaBusqueda(desde, hasta, c, recBa->arDias, soloFechados, fechados, festivos); d.isValid();
         d = SiguienteFechaBusqueda(d.addDays(1), hasta, c, recBa->arDias, soloFechados, fechados, festivos)) {
      // enDia searches dia_, so the candidate day's grid must be loaded first; it is loaded
      // without repainting.
      CargaApuntes(agenda, true, d);
      if ((hallado = enDia(d, 0))) break;
    }
    if (!hallado) CambiaDia(dtCalendarioFechaSeleccionada.isValid() ? dtCalendarioFechaSeleccionada : QDate::currentDate());
  }
  // Runs on every path, whether or not a stretch was found.
  FinLecturas(host_->dm());
  if (hallado) return;
  if (siguiente)
    MsgInfo(QStringLiteral("No hay más citas disponibles."));
  else
    MsgAtencion(QStringLiteral("No hay ninguna cita disponible con estos datos."));
  // Returns the button to "Buscar", so the next click prepares a new search.
  Ba->Nueva();
}

// Opens the reminder-slip template in the report designer, after a confirmation that names the
// folder and file where changes must be saved. A template that cannot be loaded gives a message
// instead. When the designer returns false, its error text is shown.
void TfAgenda::PlantillaCitas() {
  const QString carpeta = klIni.Fr3Folder();
  TklReport informe;
  if (!informe.LoadFromFile(carpeta + kCita))
    return MsgAtencion(QStringLiteral("No se ha encontrado la plantilla ") + carpeta + kCita);
  if (MsgAtencionPregunta(QStringLiteral("Si modifica esta plantilla debe guardarla en la\ncarpeta donde estan las "
                                         "plantillas, en este caso:\n\n") +
                              carpeta + QStringLiteral("\n\ny reemplazar el archivo ") + kCita,
                          mbOk | mbCancel) != mbOk)
    return;
  QString error;
  if (!Disenador()(this, carpeta + kCita, &informe, &error)) MsgAtencion(error);
}

// Opens the SMS template window with pswModoMant true. EnviarSms opens it with false and reads the
// chosen text from it.
void TfAgenda::PlantillasSms() {
  Tfplsms w(this);
  w.pswModoMant = true;
  w.exec();
}

void TfAgenda::EnviarEmail() {
  TfAgEmailEnviar w(this);
  w.exec();
}

// Nothing opens unless an SMS user and sender are configured and at least one row qualifies. A row
// qualifies when it has text, is not a continuation, has a non-blank mobile and its Historia is
// not -1.
void TfAgenda::EnviarSms() {
  const QString tituloSms = QStringLiteral("Info SMS");
  if (klConfig->Sms.Usu.isEmpty())
    return void(ShowMessage(QStringLiteral("No tiene configurado el envio de sms.\n"), tituloSms, MsgIcon::Information));
  if (klConfig->Sms.Remitente.isEmpty())
    return void(ShowMessage(QStringLiteral("No tiene configurado el remitente para el envío de sms.\n"), tituloSms,
                            MsgIcon::Information));
  auto paraSms = [](const TFilaDia& f) {
    return !f.Texto.isEmpty() && !f.EsContinuacion() && !f.Movil.trimmed().isEmpty() && f.Historia != -1;
  };
  bool alguno = false;
  for (const TFilaDia& f : dia_.Filas) alguno = alguno || paraSms(f);
  const QString aviso = QStringLiteral("No hay ningun paciente para enviar sms.");
  if (!alguno) return void(ShowMessage(aviso, QStringLiteral("Aviso"), MsgIcon::Warning));
  Tfplsms plantillas(this);
  plantillas.pswModoMant = false;
  plantillas.exec();
  // Cancelling the template choice or choosing blank text sends nothing.
  if (!plantillas.pswSeleccionado) return;
  if (plantillas.ptxtSeleccionado.trimmed().isEmpty()) return MsgInfo(QStringLiteral("No ha introducido ningún texto para el sms."));
  TfSmsVarios w(this);
  // One entry per qualifying row. Its text is the chosen template filled by RellenaSms with the
  // agenda name, the loaded date and the row's hour; it also records the appointment's Id.
  for (const TFilaDia& f : dia_.Filas) {
    if (!paraSms(f)) continue;
    TFilaSms s;
    s.Nombre = f.Texto;
    s.Movil = f.Movil;
    s.Texto = RellenaSms(plantillas.ptxtSeleccionado, agendaNombre_, dtFechaCargaApuntes, f.Hora);
    s.Historia = f.Historia;
    s.IdVisita = f.Id;
    w.Lista.Filas.push_back(s);
  }
  w.exec();
  // Each accepted SMS marked its appointment as it went: the grid shows them.
  const int fila = FilaActual();
  Guarded([&] { CargaApuntes(Agenda(), false, dtFechaCargaApuntes); });
  SetFilaActual(fila);
}
