/*
 * The weekly view of one agenda: seven day columns from Monday to Sunday, each a table view over
 * the rows in dias_[n].Filas, beside a month calendar. Choosing an agenda, moving the date or
 * pressing a calendar day all end in CargaCalendario. It always reloads the month, but rebuilds
 * the week only when its Monday differs from SemanaCargada: first each day's record and slots
 * (CargaHuecosDia), then the appointments (CargaSemana), then which columns show (Distribuye). The
 * models and delegates read dias_[n].Filas by reference, so any change to that vector must be
 * followed by the model's Recarga. The column last pressed, entered or double-clicked is kept in
 * idx for the handlers that act on a day.
 */
#include "agenda/tfagsemanal.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "agenda/agendacomun.h"
#include "agenda/diaagenda.h"
#include "agenda/iconosagenda.h"
#include "agenda/tfagbusqueda.h"
#include "agenda/tfagemailenviar.h"
#include "agenda/tfagenda.h"
#include "agenda/tfagendatabs.h"
#include "agenda/tstringgridcal.h"
#include "core/controlhelpers.h"
#include "core/db/query.h"
#include "core/dbhelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/syshelpers.h"
#include "core/texthelpers.h"
#include "core/tklconfig.h"
#include "core/tklfecha.h"
#include "core/visitregistry.h"
#include "core/widgets/gridhelpers.h"
#include "core/widgets/tklcombobox.h"

// One day column: HORA and TEXTO (the title is a label above the grid).
class TSemanaModel : public QAbstractTableModel {
 public:
  // Keeps a reference to the day's rows, not a copy, and starts with vistas_ at 0, so the view
  // sees no rows until the first Recarga.
  TSemanaModel(const std::vector<TFilaDia>& filas, QObject* parent) : QAbstractTableModel(parent), filas_(filas) {}
  // After the rows changed: the same number of rows only repaints (a week's columns mostly keep
  // theirs), another number resets the view.
  void Recarga() {
    const int n = int(filas_.size());
    if (n == vistas_) {
      // With no rows there is no valid index range, so nothing is emitted.
      if (n > 0) Q_EMIT dataChanged(index(0, 0), index(n - 1, 1));
      return;
    }
    beginResetModel();
    vistas_ = n;
    endResetModel();
  }
  // Reports vistas_, not the vector's size: between a change of the rows and Recarga the view
  // keeps its old count.
  int rowCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : vistas_; }
  int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : 2; }
  QVariant data(const QModelIndex& i, int role) const override {
    // The row check is needed because the vector may already be shorter than the count the view
    // still holds.
    if (!i.isValid() || i.row() >= int(filas_.size()) || role != Qt::DisplayRole) return {};
    const TFilaDia& f = filas_[size_t(i.row())];
    return i.column() == 0 ? f.Hora : f.Texto;
  }

 private:
  const std::vector<TFilaDia>& filas_;
  int vistas_ = 0;  // the rows the view knows
};

namespace {

// The rows' texts straight onto their colour, as the day grid paints them: a week is painted whole
// at every change of week.
class TSemanaDelegate : public QStyledItemDelegate {
 public:
  // Reads the same row vector as its column's model.
  TSemanaDelegate(const std::vector<TFilaDia>& filas, QObject* parent) : QStyledItemDelegate(parent), filas_(filas) {}
  void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& i) const override {
    // Rows past the vector's end, seen before Recarga, fall back to the default painting.
    if (i.row() >= int(filas_.size())) return QStyledItemDelegate::paint(p, opt, i);
    const TFilaDia& f = filas_[size_t(i.row())];
    // Rows with a negative Id are separators and get no text.
    if (f.Id < 0) return PintaSeparador(p, opt.rect);
    // The selection shows only in the column that has the focus.
    const bool seleccionada = (opt.state & QStyle::State_Selected) && opt.widget && opt.widget->hasFocus();
    const QColor fondo = FondoFila(f);
    // Over the row panel the view has drawn, which shows the selection in every column.
    p->fillRect(opt.rect, seleccionada ? opt.palette.highlight() : fondo.isValid() ? QBrush(fondo) : opt.palette.base());
    PintaTextoFila(p, opt, opt.font, i.column() == 0 ? f.Hora : f.Texto, seleccionada, fondo);
  }

 private:
  const std::vector<TFilaDia>& filas_;
};


// dayOfWeek runs from 1 for Monday to 7 for Sunday, so a Thursday (4) goes back 3 days and a
// Sunday (7) back 6: weeks run Monday to Sunday.
QDate LunesDe(const QDate& d) { return d.addDays(1 - d.dayOfWeek()); }


}  // namespace

TTituloDia::TTituloDia(QWidget* parent) : QWidget(parent) {
  // The Window colour set in CargaHuecosDia (red for today) only shows because the background is
  // auto-filled.
  setAutoFillBackground(true);
  QFont ft = font();
  ft.setBold(true);
  ft.setPointSize(10);
  setFont(ft);
  // Two lines for every title, so that the columns' rows stay level.
  setFixedHeight(2 * QFontMetrics(ft).lineSpacing() + 4);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TTituloDia::setText(const QString& texto) {
  // The same text again causes no repaint, since the titles are set on every week load.
  if (texto == texto_) return;
  texto_ = texto;
  update();
}

QSize TTituloDia::sizeHint() const {
  // The wider of the two lines a title takes.
  return {fontMetrics().horizontalAdvance(QStringLiteral("Miércoles")) + 4, height()};
}

void TTituloDia::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(palette().color(QPalette::WindowText));
  // The "day date" text wraps within a 2-pixel margin, taking the second line the fixed height
  // leaves room for.
  p.drawText(rect().adjusted(2, 2, -2, -2), Qt::AlignCenter | Qt::TextWordWrap, texto_);
}

// fSemActualIni and fSemActualFin are today's week, fixed when the form is built;
// MarcasSemanaActual compares the shown date against them.
TfAgSemanal::TfAgSemanal(TfAgendaTabs* host, QWidget* parent) : QWidget(parent), host_(host) {
  HourGlass hg;
  setObjectName(QStringLiteral("fAgSemanal"));
  setWindowTitle(QStringLiteral("Agenda"));
  setAttribute(Qt::WA_DeleteOnClose);
  // Exists before any load, because CargaMesCalendario and DiaCalendario read it even when no
  // agenda is chosen.
  HorarioFijo = std::make_unique<THorarioFijo>();
  const QDate hoy = QDate::currentDate();
  fSemActualIni = LunesDe(hoy);
  fSemActualFin = fSemActualIni.addDays(6);
  CreaControles();
  CreaMenu();
  Guarded([this] {
    db::Query q(host_->dm().IbtRo, SqlAgendasUsuario(klConfig->Usuario.Id));
    q.Open();
    // Lists the agendas returned for the user and leaves none selected; the choice is made on the
    // first show.
    CbMed->LoadAll(q, QStringLiteral("CALCNOMBRE"), QString(), QStringLiteral("ID"));
    CbMed->setCurrentIndex(-1);
    FinLecturas(host_->dm());
  });
}

TfAgSemanal::~TfAgSemanal() = default;

void TfAgSemanal::CreaControles() {
  auto* raiz = new QVBoxLayout(this);
  raiz->setContentsMargins(2, 2, 2, 2);
  auto* barra = new QHBoxLayout;
  // Creates the button into the member passed by reference and adds it to the bar, in call order.
  const auto boton = [this, barra](QToolButton*& b, const char* nombre, const QString& texto, bool conmuta = false) {
    b = MakeToolButton(this, nombre, texto, conmuta);
    barra->addWidget(b);
  };
  boton(SbBuscar, "SbBuscar", QStringLiteral("Buscar"), true);
  boton(SbEnviar, "SbEnviar", QStringLiteral("Enviar"));
  boton(SbFestivos, "SbFestivos", QStringLiteral("Festivos"));
  boton(SbConfiguracion, "SbConfiguracion", QStringLiteral("Configuración"));
  boton(SbCerrar, "SbCerrar", QStringLiteral("Cerrar"));
  barra->addStretch();
  boton(SbNewtab, "SbNewtab", QStringLiteral("Nueva agenda"));
  raiz->addLayout(barra);
  MenuBoton(SbEnviar, {{QStringLiteral("Enviar correo electrónico"), [this] { Guarded([this] { TfAgEmailEnviar(this).exec(); }); }}});
  // Festivos and Configuración work only when their hooks have been set.
  SbFestivos->setEnabled(bool(TfAgenda::AbreFestivos));
  SbConfiguracion->setEnabled(bool(TfAgenda::AbreConfiguracion));
  // The search is told whether the combo lists any agenda.
  connect(SbBuscar, &QToolButton::clicked, this, [this] { Guarded([this] { host_->Buscar(CbMed->count() > 0); }); });
  connect(SbFestivos, &QToolButton::clicked, this, [this] { Guarded([this] { Festivos(); }); });
  connect(SbConfiguracion, &QToolButton::clicked, this, [this] { Guarded([this] { Configuracion(); }); });
  connect(SbCerrar, &QToolButton::clicked, this, [this] { close(); });
  connect(SbNewtab, &QToolButton::clicked, this, [this] { host_->AddTabSemanal(); });

  auto* arriba = new QHBoxLayout;
  SbAnterior = MakeToolButton(this, "SbAnterior", QStringLiteral("Semana anterior"));
  DtFecha = Named(new QDateEdit(QDate::currentDate(), this), "DtFecha");
  DtFecha->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  DtFecha->setCalendarPopup(true);
  SbSiguiente = MakeToolButton(this, "SbSiguiente", QStringLiteral("Semana siguiente"));
  BbHoy = MakePushButton(this, "BbHoy", QStringLiteral("Hoy"));
  BbActual = MakePushButton(this, "BbActual", QStringLiteral("Actual"));
  LbSemanaActual = Named(new QLabel(QStringLiteral("Semana actual"), this), "LbSemanaActual");
  imCalendario = IconoVista(this, "imCalendario", kIcHoy);
  ImCopyPaste = IconoVista(this, "ImCopyPaste", kIcPegar, QStringLiteral("Tiene una cita disponible para pegar"));
  ImDesdeVisitas = IconoVista(this, "ImDesdeVisitas", kIcDesdeVisitas);
  imSyncOn = IconoVista(this, "imSyncOn", kIcSyncOn, PistaSyncOn());
  imSyncOff = IconoVista(this, "imSyncOff", kIcSyncOff, PistaSyncOff());
  for (QWidget* w : std::initializer_list<QWidget*>{SbAnterior, DtFecha, SbSiguiente, BbHoy, BbActual, LbSemanaActual,
                                                    imCalendario, ImCopyPaste, ImDesdeVisitas, imSyncOn, imSyncOff})
    arriba->addWidget(w);
  arriba->addStretch();
  CbMed = Named(new TklComboBox(this), "CbMed");
  CbMed->setMinimumWidth(260);
  arriba->addWidget(CbMed);
  raiz->addLayout(arriba);
  connect(CbMed, &TklComboBox::OnSelect, this, [this](QObject*) { Guarded([this] { CbMedSelect(true); }); });
  connect(SbAnterior, &QToolButton::clicked, this, [this] { Guarded([this] { IrA(DtFecha->date().addDays(-7)); }); });
  connect(SbSiguiente, &QToolButton::clicked, this, [this] { Guarded([this] { IrA(DtFecha->date().addDays(7)); }); });
  connect(BbHoy, &QPushButton::clicked, this, [this] { Guarded([this] { IrA(QDate::currentDate()); }); });
  connect(BbActual, &QPushButton::clicked, this, [this] { Guarded([this] { IrA(QDate::currentDate()); }); });
  // A change of date only updates the current-week marks; the week is reloaded when editing
  // finishes.
  connect(DtFecha, &QDateEdit::dateChanged, this, [this] { MarcasSemanaActual(); });
  connect(DtFecha, &QDateEdit::editingFinished, this, [this] {
    Guarded([this] { CargaCalendario(); });
  });
  // A press on the sync-off icon is caught in eventFilter to open the web help.
  imSyncOff->installEventFilter(this);

  auto* centro = new QHBoxLayout;
  columnas_ = new QHBoxLayout;
  columnas_->setSpacing(1);
  // Columns use slots 1 to 7 (1 Monday) of the arrays; slot 0 is not filled here.
  for (int n = 1; n <= 7; ++n) {
    auto* col = new QWidget(this);
    auto* lc = new QVBoxLayout(col);
    lc->setContentsMargins(0, 0, 0, 0);
    lc->setSpacing(0);
    auto* titulo = Named(new TTituloDia(col), QStringLiteral("LbDia%1").arg(n));
    auto* g = Named(new QTableView(col), QStringLiteral("Dia%1").arg(n));
    lc->addWidget(titulo);
    lc->addWidget(g, 1);
    g->horizontalHeader()->hide();
    // Model and delegate both read dias_[n].Filas, which CargaHuecosDia and CargaSemana replace.
    modelos_[size_t(n)] = new TSemanaModel(dias_[size_t(n)].Filas, g);
    g->setModel(modelos_[size_t(n)]);
    g->setItemDelegate(new TSemanaDelegate(dias_[size_t(n)].Filas, g));
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setShowGrid(false);
    g->verticalHeader()->hide();
    g->verticalHeader()->setDefaultSectionSize(g->fontMetrics().height() + 6);
    // The hour at its width, the text in the rest: nothing to scroll sideways.
    g->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    g->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    g->horizontalHeader()->setSectionsClickable(false);
    g->horizontalHeader()->setHighlightSections(false);
    g->setColumnWidth(0, g->fontMetrics().horizontalAdvance(QStringLiteral("00:00")) + 12);
    g->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    g->setContextMenuPolicy(Qt::CustomContextMenu);
    // Filtered so the column repaints on focus changes and takes the focus when the mouse enters.
    g->installEventFilter(this);
    // Every column starts hidden; Distribuye shows those that have rows.
    col->hide();
    connect(g, &QTableView::doubleClicked, this, [this, n] {
      idx = n;
      Guarded([this] { DiaDblClick(); });
    });
    // Setting idx on a press lets later menu or keyboard actions know which day they act on.
    connect(g, &QTableView::pressed, this, [this, n] { idx = n; });
    connect(g, &QWidget::customContextMenuRequested, this, [this, n, g](const QPoint& p) {
      idx = n;
      PumSemana->popup(g->viewport()->mapToGlobal(p));
    });
    columnas_->addWidget(col, 1);
    Grid[size_t(n)] = g;
    LbDia[size_t(n)] = titulo;
    columna_[size_t(n)] = col;
  }
  centro->addLayout(columnas_, 1);

  auto* derecha = new QVBoxLayout;
  const TPanelCalendario cal = CreaPanelCalendario(this, derecha);
  SbMesAnt = cal.SbMesAnt, LbCalendario = cal.LbCalendario, SbMesSig = cal.SbMesSig;
  SgCal = cal.SgCal, CbNumVisitas = cal.CbNumVisitas;
  CbNumVisitas->setChecked(true);
  derecha->addStretch();
  centro->addLayout(derecha);
  raiz->addLayout(centro, 1);

  Cal = std::make_unique<TStringGridCal>(SgCal, this);
  // The calendar asks for the shown date and whether to show the visit counts each time it needs
  // them.
  Cal->EstadoVista = [this] { return TStringGridCal::Estado{DtFecha->date(), CbNumVisitas->isChecked()}; };
  Cal->InitBasico();
  connect(SbMesAnt, &QToolButton::clicked, this, [this] { Guarded([this] { CambiaMes(-1); }); });
  connect(SbMesSig, &QToolButton::clicked, this, [this] { Guarded([this] { CambiaMes(1); }); });
  // Toggling the counts only repaints; nothing is read again.
  connect(CbNumVisitas, &QCheckBox::toggled, SgCal->viewport(), qOverload<>(&QWidget::update));
  connect(SgCal, &QTableWidget::cellPressed, this,
          [this](int fila, int col) { Guarded([this, fila, col] { PulsaCalendario(fila, col); }); });
  MarcasSemanaActual();
}

void TfAgSemanal::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Runs once, on the first show only.
  if (mostrada_) return;
  mostrada_ = true;
  Guarded([this] {
    HourGlass hg;
    const QDate hoy = QDate::currentDate();
    CargaMesCalendario(hoy.month(), hoy.year());
    if (host_->DesdeVisitas()) {
      ImDesdeVisitas->setToolTip(host_->PistaDesdeVisitas());
      ImDesdeVisitas->setVisible(host_->paramHistoria != 0);
    }
    // An agenda is chosen, in this order: the one passed from visits, the user's own when the user
    // is a doctor, the only one listed; otherwise none is selected and the calendar only focuses
    // today.
    if (host_->DesdeVisitas() && CbMed->SetKeyInt(host_->paramIdAgenda))
      CbMedSelect(false);
    else if (klConfig->Usuario.MedicoSw && CbMed->SetKeyInt(klConfig->Usuario.Id))
      CbMedSelect(false);
    else if (CbMed->count() == 1) {
      CbMed->setCurrentIndex(0);
      CbMedSelect(false);
    } else {
      CbMed->setCurrentIndex(-1);
      Cal->FocusDia(hoy);
    }
    host_->MuestraIconoPegar(ImCopyPaste);
    FinLecturas(host_->dm());
  });
}

// 0 when nothing is selected; callers treat any value up to 0 as no agenda.
int TfAgSemanal::Agenda() const { return CbMed->currentIndex() >= 0 ? CbMed->GetKeyInt() : 0; }

void TfAgSemanal::CbMedSelect(bool porUsuario) {
  // porUsuario picks which tab's caption takes the agenda's name: the active tab for a user's
  // choice, the last tab when called from showEvent.
  if (Agenda() <= 0) return;
  HourGlass hg;
  if (porUsuario)
    host_->ChangeActiveTabCaption(host_->PcSemanal, CbMed->currentText());
  else
    host_->ChangeLastTabCaption(host_->PcSemanal, CbMed->currentText());
  // Clearing SemanaCargada makes CargaCalendario rebuild even the same week, now for the new
  // agenda.
  SemanaCargada = QDate();
  MarcasSemanaActual();
  // The fixed schedule is loaded before the calendar, which reads it to build each day.
  CargaHorarioFijo();
  CargaCalendario();
}

void TfAgSemanal::Muestra(int agenda, const QDate& fecha) {
  // An agenda not in the combo leaves the view unchanged.
  if (!CbMed->SetKeyInt(agenda)) return;
  {
    // The date is set without signals; CbMedSelect updates the marks and loads the week.
    const QSignalBlocker b(DtFecha);
    DtFecha->setDate(fecha);
  }
  CbMedSelect(true);
}

void TfAgSemanal::CargaHorarioFijo() {
  *HorarioFijo = THorarioFijo();
  QString usu, pwd, sw;
  host_->dm().CargaHorarioFijo(Agenda(), HorarioFijo.get(), nullptr, &usu, &pwd, &sw);
  // The sync flag comes from the user, password and switch read with the schedule; exactly one of
  // the two icons shows.
  swMedicoNetcita = SincronizaWeb(usu, pwd, sw);
  imSyncOn->setVisible(swMedicoNetcita);
  imSyncOff->setVisible(!swMedicoNetcita);
}

void TfAgSemanal::MarcasSemanaActual() {
  const QDate d = DtFecha->date();
  // For a current week running Monday 3 to Sunday 9, any date from 3 to 9 disables Actual and
  // shows the label and icon.
  const bool actual = d >= fSemActualIni && d <= fSemActualFin;
  BbActual->setEnabled(!actual);
  LbSemanaActual->setVisible(actual);
  imCalendario->setVisible(actual);
}

void TfAgSemanal::CargaMesCalendario(int mes, int ano) {
  // The month is rebuilt in order: its cells, its holidays, then the agenda's days, and only when
  // an agenda is chosen.
  LbCalendario->setText(NombreMes(mes) + QLatin1Char(' ') + QString::number(ano));
  Cal->InitMes(mes, ano);
  host_->dm().MarcaFestivosMes(*Cal);
  if (Agenda() > 0) host_->dm().CargaCalendarioMesMedico(Agenda(), *HorarioFijo, *Cal);
  SgCal->viewport()->update();
}

void TfAgSemanal::CargaCalendario() {
  const QDate d = DtFecha->date();
  CargaMesCalendario(d.month(), d.year());
  if (Agenda() <= 0) return;
  HourGlass hg;
  // Moving within one week, say from Tuesday to Thursday, stops after this: the calendar refocuses
  // and the columns stay as they are.
  Cal->FocusDia(d);
  const QDate lunes = LunesDe(d);
  if (lunes != SemanaCargada) {
    semana_.Lunes = lunes;
    semana_.Domingo = lunes.addDays(6);
    semana_.Ano = lunes.year();
    semana_.Mes = lunes.month();
    for (int n = 1; n <= 7; ++n) {
      const QDate f = lunes.addDays(n - 1);
      // The calendar holds the week's days of its month and its neighbours' first and last rows;
      // a day it lacks gets its record read for it alone.
      const TDiaCalendario* c = Cal->Casillero(f);
      semana_.Casilla[size_t(n)] = c && c->DiaDelMes != 0 ? *c : host_->dm().DiaCalendario(Agenda(), *HorarioFijo, f);
    }
    // Nothing paints until the load returns; the columns repaint only their rows and titles, not
    // their scroll bars, unless these changed.
    for (int n = 1; n <= 7; ++n) CargaHuecosDia(n);
    CargaSemana(semana_.Lunes, semana_.Domingo);
    Distribuye();
    // Set only after the load, so a load that throws is retried on the next call.
    SemanaCargada = lunes;
  }
  FinLecturas(host_->dm());
}

void TfAgSemanal::CargaHuecosDia(int n) {
  const TDiaCalendario& d = semana_.Casilla[size_t(n)];
  // Today's title in white on red.
  TTituloDia* t = LbDia[size_t(n)];
  // DayName takes the same 1-to-7 index as the columns.
  t->setText(DayName(n) + QLatin1Char(' ') + DateToDmy(d.Fecha));
  const bool hoy = d.Fecha == QDate::currentDate();
  // The palette is touched only when the day becomes or stops being today, held in the "hoy"
  // property.
  if (t->property("hoy").toBool() != hoy) {
    QPalette p = t->palette();
    p.setColor(QPalette::Window, hoy ? QColor(Qt::red) : palette().color(QPalette::Window));
    p.setColor(QPalette::WindowText, hoy ? QColor(Qt::white) : QColor(Qt::black));
    t->setPalette(p);
    t->setProperty("hoy", hoy);
  }
  // A day off gets no rows, so Distribuye hides its column.
  dias_[size_t(n)].Filas = d.Trabaja ? FilasHorario(d) : std::vector<TFilaDia>();
  dias_[size_t(n)].Actual = -1;
}

// One read for the whole range, then each day takes its own appointments, ordered by Id, and
// places them into its slot rows.
void TfAgSemanal::CargaSemana(const QDate& desde, const QDate& hasta) {
  std::vector<TApunte> apuntes = host_->dm().ApuntesEntre(Agenda(), desde, hasta);
  for (QDate f = desde; f <= hasta; f = f.addDays(1)) {
    const int n = FechaToIdx(f);
    // Dates outside the loaded week are skipped.
    if (n < 1) continue;
    std::vector<TApunte> delDia;
    for (const TApunte& a : apuntes)
      if (a.Fecha == f) delDia.push_back(a);
    std::stable_sort(delDia.begin(), delDia.end(), [](const TApunte& a, const TApunte& b) { return a.Id < b.Id; });
    dias_[size_t(n)].Filas = ColocaApuntes(std::move(dias_[size_t(n)].Filas), delDia, false).filas;
    // Needed after the vector was replaced, or the view keeps its old row count.
    modelos_[size_t(n)]->Recarga();
    // The first row becomes current; an empty day has none.
    SetFilaActual(n, dias_[size_t(n)].Filas.empty() ? -1 : 0);
  }
}

void TfAgSemanal::Distribuye() {
  for (int n = 1; n <= 7; ++n) {
    QWidget* c = columna_[size_t(n)];
    const bool filas = !dias_[size_t(n)].Filas.empty();
    // Only a change of the shown days lays the columns out again.
    if (c->isVisibleTo(this) == filas) continue;
    c->setVisible(filas);
    // Hidden columns get stretch 0, so the visible ones share the width.
    columnas_->setStretchFactor(c, filas ? 1 : 0);
  }
}

QDate TfAgSemanal::IdxToFecha(int i) const {
  // Only 1 to 7, and only once a week is loaded; index 3 gives the Wednesday.
  if (i < 1 || i > 7 || !semana_.Lunes.isValid()) return {};
  return semana_.Lunes.addDays(i - 1);
}

int TfAgSemanal::FechaToIdx(const QDate& fecha) const {
  if (!semana_.Lunes.isValid() || fecha < semana_.Lunes || fecha > semana_.Domingo) return -1;
  // With Monday the 3rd loaded, the 5th gives 2 days plus 1, which is 3.
  return int(semana_.Lunes.daysTo(fecha)) + 1;
}

TDiaGrid& TfAgSemanal::Dia(int i) {
  // The index is clamped to 0 to 7; Actual is refreshed from the view's current row, and 0 gives
  // -1.
  TDiaGrid& g = dias_[size_t(std::clamp(i, 0, 7))];
  g.Actual = FilaActual(i);
  return g;
}

int TfAgSemanal::FilaActual(int i) const {
  if (i < 1 || i > 7) return -1;
  const QModelIndex m = Grid[size_t(i)]->currentIndex();
  return m.isValid() ? m.row() : -1;
}

void TfAgSemanal::SetFilaActual(int i, int fila) {
  if (i < 1 || i > 7) return;
  // Actual is stored even for a row out of range; only a valid row moves the view's current index,
  // set on the text column.
  dias_[size_t(i)].Actual = fila;
  if (fila < 0 || fila >= int(dias_[size_t(i)].Filas.size())) return;
  Grid[size_t(i)]->setCurrentIndex(modelos_[size_t(i)]->index(fila, 1));
}

bool TfAgSemanal::MostrandoAgenda(int agenda, const QDate& fecha) const {
  // True only for the selected agenda and a date in the week held in semana_.
  return agenda == Agenda() && semana_.Lunes.isValid() && fecha >= semana_.Lunes && fecha <= semana_.Domingo;
}

void TfAgSemanal::ReCargaApuntes(const QDate& fecha) {
  const int n = FechaToIdx(fecha);
  if (n < 1 || Agenda() <= 0) return;
  // The day's record again: its schedule may have changed since the week was loaded.
  semana_.Casilla[size_t(n)] = host_->dm().DiaCalendario(Agenda(), *HorarioFijo, fecha);
  CargaHuecosDia(n);
  // Only that day is rebuilt, then the columns are laid out again in case it gained or lost its
  // rows.
  CargaSemana(fecha, fecha);
  Distribuye();
}

void TfAgSemanal::ActualizaNumVisitas(const QDate& fecha) {
  // Only a date in the calendar's shown month has a cell to update.
  if (Agenda() <= 0 || fecha.month() != Cal->Mes || fecha.year() != Cal->Ano) return;
  if (TDiaCalendario* c = Cal->Casillero(fecha)) c->NumVisitas = host_->dm().NumVisitasDia(Agenda(), fecha);
  SgCal->viewport()->update();
}

void TfAgSemanal::ClicDesdeBuscador(int agenda, int apunte, const QDate& fecha) {
  // An appointment Id of 0 is ignored.
  if (apunte == 0) return;
  {
    const QSignalBlocker b(DtFecha);
    DtFecha->setDate(fecha);
  }
  CbMed->SetKeyInt(agenda);
  CbMedSelect(true);
  const int n = FechaToIdx(fecha);
  // A date outside the loaded week is reported, as when no agenda is selected and the week was not
  // loaded for it.
  if (n < 1) {
    MsgError(QStringLiteral("Error en agSemanal.ClicDesdeBuscador.FechaToIdx con fecha ") + DateToDmy(fecha));
    return;
  }
  const auto& filas = dias_[size_t(n)].Filas;
  // If no row has that Id, the first row stays current, as CargaSemana left it.
  for (int k = 0; k < int(filas.size()); ++k)
    if (filas[size_t(k)].Id == apunte) {
      SetFilaActual(n, k);
      break;
    }
  // The day found becomes the one later actions use and takes the keyboard.
  idx = n;
  Grid[size_t(n)]->setFocus();
}

void TfAgSemanal::IrA(const QDate& fecha) {
  {
    const QSignalBlocker b(DtFecha);
    DtFecha->setDate(fecha);
  }
  MarcasSemanaActual();
  CargaCalendario();
}

void TfAgSemanal::CambiaMes(int paso) {
  // Moves the calendar only, not the week: month 12 plus 1 gives month 1 of the next year.
  const QDate d = QDate(Cal->Ano, Cal->Mes, 1).addMonths(paso);
  CargaMesCalendario(d.month(), d.year());
  FinLecturas(host_->dm());
}

void TfAgSemanal::PulsaCalendario(int fila, int columna) {
  // Row 0 is the header; cells store the week's days from column 1, hence column plus 1.
  if (fila < 1) return;
  const TDiaCalendario& c = Cal->Casilla[size_t(fila)][size_t(columna + 1)];
  // Cells outside the month have DiaDelMes 0 and do nothing.
  if (c.DiaDelMes == 0) return;
  IrA(c.Fecha);
}

void TfAgSemanal::Configuracion() {
  // The notice is shown only when the configuration dialog returns true.
  if (!TfAgenda::AbreConfiguracion || !TfAgenda::AbreConfiguracion(this)) return;
  AvisoConfiguracion();
}

void TfAgSemanal::Festivos() {
  if (!TfAgenda::AbreFestivos) return;
  TfAgenda::AbreFestivos(this);
  // Holidays change the days' records, so the whole agenda is reloaded.
  if (Agenda() > 0) CbMedSelect(true);
}

bool TfAgSemanal::eventFilter(QObject* o, QEvent* e) {
  if (o == imSyncOff && e->type() == QEvent::MouseButtonPress) {
    AbreAyudaWeb(QStringLiteral("agendaweb"));
    // The press is consumed so it goes no further.
    return true;
  }
  if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)
    if (auto* g = qobject_cast<QTableView*>(o)) g->viewport()->update();
  if (e->type() == QEvent::Enter)
    for (int n = 1; n <= 7; ++n)
      if (o == Grid[size_t(n)]) {
        idx = n;
        // Hovering a column makes it the current day and gives it the focus, unless the search
        // window is visible.
        if (auto* b = host_->findChild<TfAgbusqueda*>(); !b || !b->isVisible()) Grid[size_t(n)]->setFocus();
      }
  return QWidget::eventFilter(o, e);
}

void TfAgSemanal::closeEvent(QCloseEvent* e) {
  e->accept();
  // The close is always accepted; the host is told, and the widget deletes itself on close.
  host_->CloseIfLastSemanal();
}
