/*
 * Shows the visit journal: a grid over dm_.IbqDiario, filtered by doctor, by an applied history
 * number and optionally by today, and ordered by hour when asked. Each filter change calls
 * CargaDiario, which passes the widget state to Tdmv::CargaDiario. The grid's cells are drawn by
 * DiarioDelegate from EstiloCelda rather than from the model's text. Marking a visit seen, pending
 * or in a situation writes through Tdmv, reloads and returns the cursor to that visit. A double
 * click picks a tab from the clicked column and the user's setting, then emits AbrirVisita.
 * Prepara fills the doctor list and the situation menu, which CargaDiario and the popup later
 * read.
 */
#include "visit/tfrdiario.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <memory>
#include <tuple>

#include "core/controlhelpers.h"
#include "core/dbhelpers.h"
#include "core/filehelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/visitregistry.h"
#include "core/widgets/gridhelpers.h"
#include "core/widgets/tfinputbox.h"
#include "core/widgets/tklcombobox.h"
#include "core/widgets/tkldbgrid.h"
#include "core/widgets/tkleditnum.h"
#include "core/widgets/tklformutils.h"
#include "visit/tdmv.h"

// Q_INIT_RESOURCE may not be used inside a namespace, so it sits in this free function; the
// constructor calls it so the ":/visit/iconos" images exist before any cell is painted.
static void InitRecursosVisitas() { Q_INIT_RESOURCE(visit); }

namespace {

// Field names of the computed columns; they are compared with CampoColumna, which upper-cases the
// grid's field name.
const QString kFac = QStringLiteral("CALCNUMFRA");
const QString kOp = QStringLiteral("VACIOP");
const QString kOv = QStringLiteral("VACIO");
const QString kDoc = QStringLiteral("CALCDOC");
const QString kSituacion = QStringLiteral("CALCSITUACION");
// kAmarillo colours alternate rows; kLima marks a Fac cell with invoices.
const QColor kAmarillo(255, 255, 185);
const QColor kLima(0, 255, 0);

// The tabs the double click may open, as the practice's setting numbers them, and their pages.
const char* const kPestanas[] = {"Visita",     "Informe",     "Servicios",       "Observaciones",
                                 "Documentos", "Formularios", "Historia Clínica"};
// kPaginas[i] is the page of kPestanas[i]: setting 2 ("Servicios") opens page 4, setting 6
// ("Historia Clínica") opens page 8.
const int kPaginas[] = {1, 2, 4, 5, 6, 7, 8};

// A colour as the situations store it: red in the low byte.
QColor ColorSituacion(int c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Draws every cell from TfrDiario::EstiloCelda and ignores the model's display text; it is
// parented to the grid, which the TfrDiario owns, so w_ outlives it.
class DiarioDelegate : public QStyledItemDelegate {
 public:
  DiarioDelegate(TfrDiario* w, QObject* parent) : QStyledItemDelegate(parent), w_(w) {}

  void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& index) const override {
    const TfrDiario::Celda c =
        w_->EstiloCelda(index.row(), index.column(), o.state & QStyle::State_Selected, o.state & QStyle::State_HasFocus);
    // The background is filled first; an icon takes precedence over text, and a cell with neither
    // gets only the fill.
    p->fillRect(o.rect, c.fondo);
    if (!c.icono.isEmpty()) {
      const QPixmap pm(c.icono);
      p->drawPixmap(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, pm.size(), o.rect), pm);
    } else if (!c.texto.isEmpty()) {
      // Three pixels of margin on each side; text wider than the rest is cut at the right with an
      // ellipsis.
      const QRect r = o.rect.adjusted(3, 0, -3, 0);
      // save/restore keeps this cell's font and pen from reaching the next cell painted with the
      // same painter.
      p->save();
      p->setFont(o.font);
      p->setPen(c.tinta);
      p->drawText(r, int(c.alineacion), o.fontMetrics.elidedText(c.texto, Qt::ElideRight, r.width()));
      p->restore();
    }
  }

 private:
  TfrDiario* w_;
};

}  // namespace

// Fixed help text with CRLF line breaks.
QString TfrDiario::HintBuscarCita() {
  return QStringLiteral(
      "Buscar una cita en la agenda de este médico para este paciente.\r\n"
      "Cuando tenga localizada la cita utilice el botón derecho del ratón\r\n"
      "y seleccione la opción \"Reservar cita desde visitas\"");
}

// The 0..6 check matches the seven names; any other number gives an empty name inside the
// no-access message.
QString TfrDiario::NombrePestana(int pestana) {
  return pestana >= 0 && pestana < 7 ? QString::fromUtf8(kPestanas[pestana]) : QString();
}

// Any number outside 0..6 gives page 0, which is what AbrirVisita receives for such a setting.
int TfrDiario::PaginaPestana(int pestana) { return pestana >= 0 && pestana < 7 ? kPaginas[pestana] : 0; }

TfrDiario::TfrDiario(Tdmv& dm, QWidget* parent) : QWidget(parent), dm_(dm) {
  InitRecursosVisitas();
  setObjectName(QStringLiteral("TsDiario"));
  // Set on the journal query before the grid is bound to it further down.
  dm_.IbqDiario.SetFetchOnDemand(kPaquete);

  CbDiarioMed = new TklComboBox(this);
  CbDiarioMed->setObjectName(QStringLiteral("CbDiarioMed"));
  CbDiarioMed->setMinimumWidth(200);
  SbTodos = MakeToolButton(this, "SbTodos", QStringLiteral("Todos"));
  SbYo = MakeToolButton(this, "SbYo", QStringLiteral("Yo"));
  // Both stay hidden until ActualizaBotonesMedico decides from the selected doctor.
  SbYo->hide();
  SbTodos->hide();
  auto* lbHist = new QLabel(QStringLiteral("Historia"), this);
  EdFiltroHist = new TklEditNum(this);
  EdFiltroHist->setObjectName(QStringLiteral("EdFiltroHist"));
  EdFiltroHist->setMaximumWidth(80);
  SbBuscarFiltroHist = MakeToolButton(this, "SbBuscarFiltroHist", QStringLiteral("..."));
  SbBuscarFiltroHist->setToolTip(QStringLiteral("Buscar"));
  SbTodasFiltroHist = MakeToolButton(this, "SbTodasFiltroHist", QStringLiteral("Todas"));
  // Shown only while the history edit holds text.
  SbTodasFiltroHist->hide();
  LbFiltroHist = new QLabel(QStringLiteral("Todas las historias"), this);
  LbFiltroHist->setObjectName(QStringLiteral("LbFiltroHist"));
  LbFiltroHist->setMinimumWidth(200);
  CbDiarioHoy = new QCheckBox(this);
  CbDiarioHoy->setObjectName(QStringLiteral("CbDiarioHoy"));
  LbDiarioHoy = new QLabel(QStringLiteral("Mostrar únicamente las visitas de hoy"), this);
  LbDiarioHoy->setObjectName(QStringLiteral("LbDiarioHoy"));
  CbOrdenarHora = new QCheckBox(QStringLiteral("Ordenar por la hora de la visita"), this);
  CbOrdenarHora->setObjectName(QStringLiteral("CbOrdenarHora"));

  // Each tuple pairs the member to fill with its object name and caption; the loop writes through
  // the pointer, so the members are set here.
  const std::tuple<QAction**, const char*, const char*> acciones[] = {
      {&acDiarioActualizar, "acDiarioActualizar", "Actualizar diario"},
      {&acVisto, "acVisto", "Visto"},
      {&acPendiente, "acPendiente", "Pendiente"},
      {&acBuscarVisita, "acBuscarVisita", "Buscar una visita"},
      {&acBuscarCitaAgenda, "acBuscarCitaAgenda", "Buscar cita en agenda"}};
  for (const auto& [a, nombre, texto] : acciones) {
    *a = new QAction(QString::fromUtf8(texto), this);
    (*a)->setObjectName(QString::fromLatin1(nombre));
  }
  // The appointment book's search works on the journal's row.
  VisitRegistry::Instance().Sirve(acBuscarCitaAgenda, [this] {
    // Reads a field of the journal's current row each time it runs; 0 when there is no row.
    const auto campo = [this](const char* nombre) {
      return HayFila() ? dm_.IbqDiario.RowValue(dm_.IbqDiario.RecNo(), dm_.IbqDiario.FieldIndex(QString::fromLatin1(nombre))).toInt()
                       : 0;
    };
    // The getters capture campo, and with it this, so they read the row that is current when
    // called, not when registered.
    return VisitaAbierta{window(), [campo] { return campo("ID"); }, [campo] { return campo("HISTORIA"); },
                         [campo] { return campo("MEDICO"); }};
  });
  // The button's default action makes a click trigger the action and keeps the button's text and
  // enabled state in step with it.
  const auto boton = [this](const char* nombre, QAction* a) {
    QToolButton* b = MakeToolButton(this, nombre, a->text());
    b->setDefaultAction(a);
    return b;
  };
  SbActualizarDiario = boton("SbActualizarDiario", acDiarioActualizar);
  SbVisto = boton("SbVisto", acVisto);
  SbPendiente = boton("SbPendiente", acPendiente);
  SbBuscarVisita = boton("SbBuscarVisita", acBuscarVisita);
  SbBuscarCitaEnAgenda = boton("SbBuscarCitaEnAgenda", acBuscarCitaAgenda);

  PumDiario = new QMenu(this);
  PumDiario->setObjectName(QStringLiteral("PumDiario"));
  // A separate menu action mirroring a toolbar action, so the menu and the button share one
  // handler.
  const auto item = [this](const char* nombre, QAction* a) {
    QAction* m = PumDiario->addAction(a->text());
    m->setObjectName(QString::fromLatin1(nombre));
    connect(a, &QAction::changed, m, [a, m] {
      m->setEnabled(a->isEnabled());
      m->setVisible(a->isVisible());
    });
    // Only the enabled state is copied now; later enabled and visible changes arrive through
    // changed.
    m->setEnabled(a->isEnabled());
    connect(m, &QAction::triggered, a, &QAction::trigger);
  };
  item("miBuscarCitaAgenda", acBuscarCitaAgenda);
  item("miBuscarVisita", acBuscarVisita);
  PumDiario->addSeparator();
  item("miPendiente", acPendiente);
  item("miVisto", acVisto);

  DBGridDiario = new TklDBGrid(this);
  DBGridDiario->setObjectName(QStringLiteral("DBGridDiario"));
  DBGridDiario->verticalHeader()->hide();
  DBGridDiario->setTabKeyNavigation(false);
  DBGridDiario->SetDataSource(&dm_.IbqDiario);
  const Qt::Alignment centro = Qt::AlignCenter;
  // Twelve columns; their order fixes the indexes used by the widths below.
  DBGridDiario->DataModel()->SetColumns({
      {kSituacion, QStringLiteral("Situación")},
      {QStringLiteral("ID"), QStringLiteral("Visita"), centro},
      {QStringLiteral("CALCFECHA"), QStringLiteral("Fecha")},
      {QStringLiteral("CALCMEDICO"), QStringLiteral("Médico")},
      {QStringLiteral("CALCSEGURO"), QStringLiteral("Seguro")},
      {QStringLiteral("APPNOM"), QStringLiteral("Apellidos y nombre")},
      {QStringLiteral("HISTORIA"), QStringLiteral("Historia"), centro},
      {kFac, QStringLiteral("Fac"), centro},
      {kOp, QStringLiteral("OP")},
      {kOv, QStringLiteral("OV")},
      {kDoc, QStringLiteral("Doc")},
      {QStringLiteral("CALCTIEMPO"), QStringLiteral("Espera"), centro},
  });
  // Widths in column order; index 2 is Fecha.
  const int anchos[] = {70, 60, 110, 160, 130, 240, 65, 35, 30, 30, 35, 55};
  for (int c = 0; c < 12; ++c) DBGridDiario->setColumnWidth(c, anchos[c]);
  // Fecha is widened to at least the width of a full date and time in the grid's font.
  DBGridDiario->setColumnWidth(2, std::max(anchos[2], GridTextWidth(DBGridDiario, QStringLiteral("00/00/0000 00:00"))));
  DBGridDiario->setItemDelegate(new DiarioDelegate(this, DBGridDiario));
  DBGridDiario->setContextMenuPolicy(Qt::CustomContextMenu);
  // Mouse tracking lets MouseMove arrive with no button pressed, feeding the hints and
  // ultimoRaton_.
  DBGridDiario->viewport()->setMouseTracking(true);
  // The filter sits on the viewport because that is where the grid's mouse events arrive.
  DBGridDiario->viewport()->installEventFilter(this);

  PnTotalVisitas = new QWidget(this);
  PnTotalVisitas->setObjectName(QStringLiteral("PnTotalVisitas"));
  LbTotalVisitas = new QLabel(PnTotalVisitas);
  LbTotalVisitas->setObjectName(QStringLiteral("LbTotalVisitas"));
  auto* pie = new QHBoxLayout(PnTotalVisitas);
  pie->setContentsMargins(4, 2, 4, 2);
  pie->addWidget(LbTotalVisitas);
  pie->addStretch();

  auto* filtros = new QHBoxLayout;
  filtros->addWidget(new QLabel(QStringLiteral("Médico"), this));
  filtros->addWidget(CbDiarioMed);
  filtros->addWidget(SbTodos);
  filtros->addWidget(SbYo);
  filtros->addSpacing(12);
  filtros->addWidget(lbHist);
  filtros->addWidget(EdFiltroHist);
  filtros->addWidget(SbBuscarFiltroHist);
  filtros->addWidget(SbTodasFiltroHist);
  filtros->addWidget(LbFiltroHist);
  filtros->addSpacing(12);
  filtros->addWidget(CbDiarioHoy);
  filtros->addWidget(LbDiarioHoy);
  filtros->addStretch();
  // Hidden buttons leave no gap: the layout closes it. The order check sits on this row, so that
  // neither row is wider than a 1024-pixel screen.
  auto* botones = new QHBoxLayout;
  for (QToolButton* b : {SbActualizarDiario, SbVisto, SbPendiente, SbBuscarVisita, SbBuscarCitaEnAgenda})
    botones->addWidget(b);
  botones->addSpacing(12);
  botones->addWidget(CbOrdenarHora);
  botones->addStretch();
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(2, 2, 2, 2);
  lay->addLayout(filtros);
  lay->addLayout(botones);
  lay->addWidget(DBGridDiario, 1);
  lay->addWidget(PnTotalVisitas);
  // Starts with both switches off: footer hidden, label black, until Prepara applies the saved
  // ones.
  SetInterruptores(false, false);

  EdFiltroHist->installEventFilter(this);
  LbDiarioHoy->installEventFilter(this);
  // Turns a member pointer into a slot that runs it inside Guarded; Visto and Pendiente need an
  // argument and get their own lambdas.
  const auto guarded = [this](void (TfrDiario::*f)()) { return [this, f] { Guarded([this, f] { (this->*f)(); }); }; };
  connect(SbTodos, &QToolButton::clicked, this, guarded(&TfrDiario::SbTodosClick));
  connect(SbYo, &QToolButton::clicked, this, guarded(&TfrDiario::SbYoClick));
  connect(CbDiarioMed, &TklComboBox::OnSelect, this, guarded(&TfrDiario::CbDiarioMedSelect));
  // The button passes 0 as the second argument; F1 to F3 in the edit pass 1 to 3.
  connect(SbBuscarFiltroHist, &QToolButton::clicked, this, [this] {
    Q_EMIT BuscarHistoria(SbBuscarFiltroHist->mapToGlobal(SbBuscarFiltroHist->rect().bottomRight()), 0);
  });
  connect(SbTodasFiltroHist, &QToolButton::clicked, this, guarded(&TfrDiario::SbTodasFiltroHistClick));
  connect(CbDiarioHoy, &QCheckBox::clicked, this, guarded(&TfrDiario::CbDiarioHoyClick));
  connect(CbOrdenarHora, &QCheckBox::clicked, this, guarded(&TfrDiario::CargaDiario));
  connect(acDiarioActualizar, &QAction::triggered, this, guarded(&TfrDiario::CargaDiario));
  connect(acVisto, &QAction::triggered, this, [this] { Guarded([this] { MarcaVisto(QStringLiteral("S")); }); });
  connect(acPendiente, &QAction::triggered, this, [this] { Guarded([this] { MarcaVisto(QStringLiteral("N")); }); });
  connect(acBuscarVisita, &QAction::triggered, this, guarded(&TfrDiario::BuscarVisita));
  // aboutToShow sets the situation checks just before the menu appears.
  connect(PumDiario, &QMenu::aboutToShow, this, &TfrDiario::PumDiarioPopup);
  connect(DBGridDiario, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PumDiario->popup(DBGridDiario->viewport()->mapToGlobal(p)); });
}

TfrDiario::~TfrDiario() = default;

// ---------------------------------------------------------------------------------------------
// Loading and filters

void TfrDiario::Prepara() {
  HourGlass wait;
  const Tdmv::Interruptores sw = dm_.CargaInterruptores();
  SetInterruptores(sw.soloHoy, sw.ordenarHora);
  // The combo is filled first; a user who is a doctor is then selected, and the buttons are
  // updated only after that key is set.
  Guarded([this] {
    db::Query q(Tdm->Ibt);
    OpenQuery(q, SqlMedicosActivosTipoM());
    CbDiarioMed->LoadAll(q, QStringLiteral("NOMBRE"), QStringLiteral("TODOS"), QStringLiteral("ID"));
  });
  if (klConfig->Usuario.MedicoSw) CbDiarioMed->SetKeyInt(Tdmv::UsuarioId());
  ActualizaBotonesMedico();

  QString error;
  if (!dm_.CargaSituaciones(&error)) MsgError(error);
  // The situation entries are deleted and rebuilt, so repeated calls leave one entry per
  // situation; deleting a QAction also takes it out of PumDiario.
  for (QAction* a : situaciones_) delete a;
  situaciones_.clear();
  // With situations, each becomes a checkable menu entry carrying its Id as data, and the
  // seen/pending actions and buttons are hidden; without them the reverse holds.
  if (dm_.SituacionPax)
    for (const TSituacion& s : dm_.Situaciones) {
      QAction* a = PumDiario->addAction(s.Desc);
      a->setObjectName(QStringLiteral("miSituacion%1").arg(s.Id));
      a->setCheckable(true);
      a->setData(s.Id);
      connect(a, &QAction::triggered, this, [this, id = s.Id] { Guarded([this, id] { CambiaSituacion(id); }); });
      situaciones_.push_back(a);
    }
  for (QAction* a : {acVisto, acPendiente}) a->setVisible(!dm_.SituacionPax);
  SbVisto->setVisible(!dm_.SituacionPax);
  SbPendiente->setVisible(!dm_.SituacionPax);

  // The label is reset only when no filter is applied; an applied filter keeps its label.
  if (filtroAplicado_ == 0) LbFiltroHist->setText(QStringLiteral("Todas las historias"));
  SbTodasFiltroHist->setVisible(!EdFiltroHist->text().isEmpty());
}

void TfrDiario::CargaDiario() {
  HourGlass wait;
  QString error;
  // Uses filtroAplicado_, not the edit's text, so a number typed but not yet applied does not
  // filter.
  if (!dm_.CargaDiario(CbDiarioMed->GetKeyInt(), filtroAplicado_, SoloHoy(), OrdenarHora(), &error)) MsgError(error);
  LbTotalVisitas->setText(dm_.TotalHoyTexto());
  RefrescaScrollGrid(DBGridDiario);
  // Recargar is cleared after each load, whether or not it failed.
  Recargar = false;
}

bool TfrDiario::SoloHoy() const { return CbDiarioHoy->isChecked(); }
bool TfrDiario::OrdenarHora() const { return CbOrdenarHora->isChecked(); }

void TfrDiario::SetInterruptores(bool soloHoy, bool ordenarHora) {
  CbDiarioHoy->setChecked(soloHoy);
  CbOrdenarHora->setChecked(ordenarHora);
  QPalette p = LbDiarioHoy->palette();
  p.setColor(QPalette::WindowText, soloHoy ? Qt::red : Qt::black);
  LbDiarioHoy->setPalette(p);
  // The totals footer shows only in today mode; LbTotalVisitas is refreshed on every load.
  PnTotalVisitas->setVisible(soloHoy);
}

void TfrDiario::CbDiarioHoyClick() {
  // The box has already toggled; the label colour and footer are reapplied before the reload.
  SetInterruptores(CbDiarioHoy->isChecked(), CbOrdenarHora->isChecked());
  CargaDiario();
}

void TfrDiario::ActualizaBotonesMedico() {
  const int medico = CbDiarioMed->GetKeyInt();
  SbTodos->setVisible(medico != 0);
  SbYo->setVisible(klConfig->Usuario.MedicoSw && medico != Tdmv::UsuarioId());
}

void TfrDiario::SbTodosClick() {
  // Already 0: no reload.
  if (CbDiarioMed->GetKeyInt() == 0) return;
  CbDiarioMed->SetKeyInt(0);
  ActualizaBotonesMedico();
  CargaDiario();
}

void TfrDiario::SbYoClick() {
  // Reloads even when the user was already selected.
  if (CbDiarioMed->GetKeyInt() != Tdmv::UsuarioId()) CbDiarioMed->SetKeyInt(Tdmv::UsuarioId());
  CargaDiario();
  ActualizaBotonesMedico();
}

void TfrDiario::CbDiarioMedSelect() {
  ActualizaBotonesMedico();
  CargaDiario();
  // Focus moves only when visible, so a hidden tab does not pull the focus.
  if (isVisible()) DBGridDiario->setFocus();
}

int TfrDiario::FiltroHistoria() const {
  try {
    // An empty or unparsable edit counts as 0.
    return EdFiltroHist->AsInteger();
  } catch (const std::exception&) {
    return 0;
  }
}

// Leaving the edit applies a changed value: an unknown history resets the filter and loads nothing.
bool TfrDiario::AplicaFiltroHistoria(bool forzar) {
  if (aplicando_) return true;  // a box taking the focus leaves the edit too
  const int n = FiltroHistoria();
  // Unchanged and not forced: no lookup and no reload. With 1234 applied, pressing Enter again on
  // 1234 only updates the Todas button.
  if (!forzar && n == filtroAplicado_) {
    SbTodasFiltroHist->setVisible(!EdFiltroHist->text().isEmpty());
    return true;
  }
  // Held across the lookup, so the FocusOut caused by a message box or setFocus does not start a
  // second apply.
  aplicando_ = true;
  bool ok = true;
  Guarded([&] {
    const Tdmv::FiltroHistoria f = dm_.BuscaHistoria(n);
    // An unknown history shows f.etiqueta as a message; the false return keeps the caller from
    // moving the focus to the grid.
    if (!f.existe) {
      ok = false;
      MsgInfo(f.etiqueta);
      EdFiltroHist->clear();
      filtroAplicado_ = 0;  // for the next load; this one is not repeated
      EdFiltroHist->setFocus();
      return;
    }
    LbFiltroHist->setText(f.etiqueta);
    // A history flagged as recent is reported to the window with its label.
    if (f.reciente) Q_EMIT HistoriaReciente(n, f.etiqueta);
    filtroAplicado_ = n;
    CargaDiario();
  });
  SbTodasFiltroHist->setVisible(!EdFiltroHist->text().isEmpty());
  aplicando_ = false;
  return ok;
}

void TfrDiario::SetFiltroHistoria(int historia) {
  EdFiltroHist->setText(historia != 0 ? QString::number(historia) : QString());
  // Forced, so applying the same number again still reruns the lookup and the load; the grid takes
  // the focus only on success.
  if (AplicaFiltroHistoria(true)) DBGridDiario->setFocus();
}

void TfrDiario::SbTodasFiltroHistClick() { SetFiltroHistoria(0); }

// ---------------------------------------------------------------------------------------------
// Rows

bool TfrDiario::HayFila() const { return dm_.IbqDiario.Active() && !dm_.IbqDiario.IsEmpty(); }

// ID of the current row; 0 when the query is inactive or empty.
int TfrDiario::IdVisitaActual() const {
  return HayFila() ? dm_.IbqDiario.RowValue(dm_.IbqDiario.RecNo(), dm_.IbqDiario.FieldIndex(QStringLiteral("ID"))).toInt()
                   : 0;
}

void TfrDiario::Relocaliza(int id) {
  // Locate by ID; nothing happens without rows.
  if (HayFila()) dm_.IbqDiario.Locate(QStringLiteral("ID"), id);
}

// Writes the seen mark or the situation of the row's visit; a change reloads and keeps the visit.
void TfrDiario::CambiaFila(const std::function<bool(int id, QString* error, bool* cambiado)>& escribe) {
  if (!HayFila()) return;
  const int id = IdVisitaActual();
  QString error;
  bool cambiado = false;
  // On a write error the message is shown and nothing reloads.
  if (!escribe(id, &error, &cambiado)) return MsgError(error);
  if (!cambiado) return;
  // The reload can change row order and position, so the visit is found again by its ID
  // afterwards.
  CargaDiario();
  Relocaliza(id);
}

void TfrDiario::MarcaVisto(const QString& visto) {
  CambiaFila([&](int id, QString* error, bool* cambiado) { return dm_.MarcaVisto(id, visto, error, cambiado); });
}

void TfrDiario::CambiaSituacion(int situacion) {
  CambiaFila([&](int id, QString* error, bool* cambiado) { return dm_.CambiaSituacion(id, situacion, error, cambiado); });
}

// Checks the entry whose Id equals the current row's SITUACION and unchecks the rest; with no row
// all are unchecked.
void TfrDiario::PumDiarioPopup() {
  const int situacion =
      HayFila() ? dm_.IbqDiario.RowValue(dm_.IbqDiario.RecNo(), dm_.IbqDiario.FieldIndex(QStringLiteral("SITUACION"))).toInt()
                : 0;
  for (QAction* a : situaciones_) a->setChecked(HayFila() && a->data().toInt() == situacion);
}

void TfrDiario::BuscarVisita() {
  if (!HayFila()) return;
  TfInputbox box(this);
  box.setWindowTitle(QStringLiteral("Buscar visita"));
  box.Label1->setText(QStringLiteral("Introduzca el nº de la visita"));
  box.SetCharCase(TEditCharCase::Normal);
  box.exec();
  // The text is trimmed: "  57 " searches visit 57, while "57a" fails toInt and gets the
  // invalid-number message.
  const QString texto = box.Edit1->text().trimmed();
  if (texto.isEmpty()) return;
  bool ok = false;
  const int id = texto.toInt(&ok);
  if (!ok) return MsgInfo(texto + QStringLiteral(" no es un nº de visita válido."));
  // Not found: the current row stays.
  if (!dm_.IbqDiario.Locate(QStringLiteral("ID"), id))
    MsgInfo(QStringLiteral("No se ha encontrado la visita nº %1\n\nCompruebe que no sea debido a los filtros.").arg(id));
}

// Runs from eventFilter after ultimoRaton_ holds the double-click position.
void TfrDiario::DBGridDiarioDblClick() {
  if (!HayFila()) return;
  db::DataSet& d = dm_.IbqDiario;
  // For a non-administrator, a row whose LOPDNO is "S" stops here with the message.
  if (!Tdmv::EsAdministrador() && d.RowValue(d.RecNo(), d.FieldIndex(QStringLiteral("LOPDNO"))).toString() == QLatin1String("S"))
    return (void)ShowMessage(QStringLiteral("Opción no disponible para pacientes que han cancelado sus datos."),
                             QStringLiteral("LOPD"), MsgIcon::Information);
  // Without a PestanaVisible callback every page counts as visible.
  const auto visible = [this](int pagina) { return !PestanaVisible || PestanaVisible(pagina); };
  if (klConfig->Usuario.swModoRestringido && visible(0)) Q_EMIT RestaurarPestanas();

  // The user's default tab, overridden by the clicked column: Fac gives 2 (page 4), OP or OV gives
  // 3 (page 5), Doc gives 4 (page 6).
  const int defecto = klConfig->Usuario.DobleClicDiarioVisitas;
  int pestana = defecto;
  const QModelIndex i = DBGridDiario->indexAt(ultimoRaton_);
  if (i.isValid()) {
    const QString campo = CampoColumna(i.column());
    if (campo == kFac)
      pestana = 2;
    else if (campo == kOp || campo == kOv)
      pestana = 3;
    else if (campo == kDoc)
      pestana = 4;
  }
  // A setting outside the list counts as allowed: the visit loads and the journal stays.
  const auto accesible = [&](int t) { return t < 0 || t > 6 || visible(PaginaPestana(t)); };
  // A column choice that is not accessible falls back to the default: clicking Doc with page 6
  // hidden and default 0 opens page 1 when that page is visible.
  if (!accesible(pestana) && pestana != defecto) pestana = defecto;
  if (!accesible(pestana))
    return MsgInfo(QStringLiteral("No tiene acceso a la pestaña ") + NombrePestana(pestana) +
                   QStringLiteral("\n\nPuede cambiar la pestaña predeterminada a la que se accede cuando se\n"
                                  "hace un doble clic en una visita del diario en el menú\n\n"
                                  "Configuración -> Configuración -> Local -> Diario de Visitas\n\n"
                                  "Si no tiene acceso a esa opción del menú consulte con el Administrador"));
  // Emits the current row's ID and the page; a setting outside 0..6 gives page 0.
  Q_EMIT AbrirVisita(IdVisitaActual(), PaginaPestana(pestana));
}

// ---------------------------------------------------------------------------------------------
// Grid

QString TfrDiario::CampoColumna(int column) const { return GridColumnField(DBGridDiario, column).toUpper(); }

// Returns a default Celda for an inactive query or a row out of range; otherwise builds
// background, ink, alignment and either an icon or text from the row's fields.
TfrDiario::Celda TfrDiario::EstiloCelda(int row, int column, bool selected, bool focused) const {
  Celda c;
  db::DataSet& d = dm_.IbqDiario;
  if (!d.Active() || row < 0 || row >= d.RecordCount()) return c;
  const auto valor = [&](const QString& campo) { return d.RowValue(row, d.FieldIndex(campo)); };
  const QPalette& pal = DBGridDiario->palette();
  // Record numbers count from 1: the first row is odd.
  c.fondo = selected ? pal.color(QPalette::Highlight) : row % 2 == 0 ? kAmarillo : pal.color(QPalette::Base);
  c.tinta = selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text);
  // LOPDNO ink is set before the column rules; the situation and Fac rules may set it back to
  // black.
  if (valor(QStringLiteral("LOPDNO")).toString() == QLatin1String("S")) c.tinta = Qt::red;
  const QString campo = CampoColumna(column);
  if (campo == QLatin1String("ID") || campo == QLatin1String("HISTORIA") || campo == QLatin1String("CALCTIEMPO"))
    c.alineacion = Qt::AlignCenter;
  // OP and OV get a white background and show their icon only when the value is false.
  if (campo == kOp || campo == kOv) {
    c.fondo = Qt::white;
    if (!valor(campo).toBool()) c.icono = campo == kOp ? QStringLiteral(":/visit/iconos/obspaciente.png")
                                                       : QStringLiteral(":/visit/iconos/obsvisita.png");
  } else if (campo == kDoc) {
    c.fondo = pal.color(QPalette::Button);
    // Doc shows its icon only when the value is true.
    if (valor(campo).toBool()) c.icono = QStringLiteral(":/visit/iconos/documento.png");
  } else if (campo == kSituacion) {
    if (dm_.SituacionPax) {
      // The stored colour keeps red in the low byte: 0x0000FF gives pure red, 0x123456 gives red
      // 0x56, green 0x34, blue 0x12.
      c.fondo = ColorSituacion(valor(QStringLiteral("CALCSITUACIONCOLOR")).toInt());
      c.tinta = Qt::black;
      c.texto = valor(campo).toString();
    } else {
      c.icono = valor(campo).toString() == QLatin1String("S") ? QStringLiteral(":/visit/iconos/visto.png")
                                                              : QStringLiteral(":/visit/iconos/pendiente.png");
    }
  } else if (campo == kFac) {
    c.alineacion = Qt::AlignCenter;
    const int n = valor(campo).toInt();
    // A focused Fac cell keeps the row colours; unfocused, it is lime with a positive count and
    // button-coloured otherwise.
    if (!focused) {
      if (n > 0) {
        c.fondo = kLima;
        c.tinta = Qt::black;
      } else {
        c.fondo = pal.color(QPalette::Button);
      }
    }
    // A count of zero or less leaves the cell blank.
    if (n > 0) c.texto = QString::number(n);
  } else if (!campo.isEmpty()) {
    // Other columns use RowText, the field's formatted text; a column with no field name draws
    // nothing.
    c.texto = d.RowText(row, d.FieldIndex(campo));
  }
  return c;
}

// Only five computed columns have hints; any other cell returns empty, which hides the tooltip.
QString TfrDiario::HintColumna(const QPoint& viewportPos) const {
  const QModelIndex i = DBGridDiario->indexAt(viewportPos);
  if (!i.isValid()) return {};
  const QString campo = CampoColumna(i.column());
  if (campo == kFac) return QStringLiteral("Facturas emitidas");
  if (campo == kOp) return QStringLiteral("Observaciones de paciente");
  if (campo == kOv) return QStringLiteral("Observaciones de visita");
  if (campo == kDoc) return QStringLiteral("Documentos adjuntos en esta visita");
  if (campo == QLatin1String("CALCTIEMPO")) return QStringLiteral("Tiempo de espera");
  return {};
}

void TfrDiario::RestauraLayout(TklFormUtils* fu, const QString& seccion) {
  std::unique_ptr<TklFormUtils> propio;
  // With no caller's object, a temporary one on FormsIniPath is made and destroyed on return.
  if (!fu) fu = (propio = std::make_unique<TklFormUtils>(FormsIniPath())).get();
  // kVersionLayout goes with the columns, so saved layouts are tied to that version number.
  fu->LoadGridColumns(seccion, DBGridDiario, kVersionLayout);
}

void TfrDiario::GuardaLayout(TklFormUtils* fu, const QString& seccion) {
  std::unique_ptr<TklFormUtils> propio;
  if (!fu) fu = (propio = std::make_unique<TklFormUtils>(FormsIniPath())).get();
  fu->SaveGridColumns(seccion, DBGridDiario, kVersionLayout);
}

bool TfrDiario::eventFilter(QObject* o, QEvent* e) {
  if (o == DBGridDiario->viewport()) {
    switch (e->type()) {
      case QEvent::MouseMove: {
        // Viewport coordinates, the same that indexAt expects.
        ultimoRaton_ = static_cast<QMouseEvent*>(e)->position().toPoint();
        const QString hint = HintColumna(ultimoRaton_);
        if (hint.isEmpty())
          QToolTip::hideText();
        else
          QToolTip::showText(DBGridDiario->viewport()->mapToGlobal(ultimoRaton_ + QPoint(10, 30)), hint,
                             DBGridDiario->viewport());
        break;
      }
      case QEvent::MouseButtonPress:
        ultimoRaton_ = static_cast<QMouseEvent*>(e)->position().toPoint();
        break;
      case QEvent::MouseButtonDblClick:
        ultimoRaton_ = static_cast<QMouseEvent*>(e)->position().toPoint();
        // After the click has made the row current.
        Guarded([this] { DBGridDiarioDblClick(); });
        return true;
      case QEvent::Enter:
        // Hovering moves the focus to the grid, so keys reach it without a click.
        DBGridDiario->setFocus();
        break;
      case QEvent::ToolTip:
        return true;  // only the column hints above
      default:
        break;
    }
    return false;
  }
  if (o == EdFiltroHist) {
    if (e->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(e)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (AplicaFiltroHistoria(false)) DBGridDiario->setFocus();
        return true;
      }
      if (key == Qt::Key_F1 || key == Qt::Key_F2 || key == Qt::Key_F3) {
        // F1 passes 1, F2 passes 2, F3 passes 3, anchored at the edit's bottom-left corner.
        Q_EMIT BuscarHistoria(EdFiltroHist->mapToGlobal(EdFiltroHist->rect().bottomLeft()), key - Qt::Key_F1 + 1);
        return true;
      }
    } else if (e->type() == QEvent::FocusOut) {
      // Reads the reason to tell leaving the edit from losing focus to a window or popup.
      const Qt::FocusReason r = static_cast<QFocusEvent*>(e)->reason();
      // Another window or a menu taking the focus does not leave the edit.
      if (r != Qt::ActiveWindowFocusReason && r != Qt::PopupFocusReason) AplicaFiltroHistoria(false);
    }
    return false;
  }
  if (o == LbDiarioHoy && e->type() == QEvent::MouseButtonRelease) {
    // click() toggles the box and emits clicked, so CbDiarioHoyClick runs as for a direct click.
    CbDiarioHoy->click();
    return true;
  }
  return QWidget::eventFilter(o, e);
}
