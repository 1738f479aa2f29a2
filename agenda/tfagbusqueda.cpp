/*
 * Searches appointments in a non-modal dialog with two tabs: the criteria and the results, only
 * one shown at a time. CargaAgendas fills the agenda list and records every key, so "all agendas"
 * means only those. Buscar asks dm_.BuscaCitas and fills the grid. A double click runs Elige,
 * which stores the chosen appointment in the Busqueda fields and calls AlElegir. Closing calls
 * AlCerrar and then FinLecturas.
 */
#include "agenda/tfagbusqueda.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "agenda/diaagenda.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/tklfecha.h"
#include "core/widgets/tklcombobox.h"

TfAgbusqueda::TfAgbusqueda(Tdma& dm, QWidget* parent) : QDialog(parent), dm_(dm) {
  setObjectName(QStringLiteral("fAgbusqueda"));
  setWindowTitle(QStringLiteral("Búsqueda de citas"));
  setModal(false);
  auto* raiz = new QVBoxLayout(this);
  PcBusqueda = Named(new QTabWidget(this), "PcBusqueda");
  TsCriterios = Named(new QWidget(PcBusqueda), "TsCriterios");
  TsResultado = Named(new QWidget(PcBusqueda), "TsResultado");
  auto* lc = new QVBoxLayout(TsCriterios);
  CbAgenda = Named(new TklComboBox(TsCriterios), "CbAgenda");
  EdTexto = Named(new QLineEdit(TsCriterios), "EdTexto");
  ForceEditCase(EdTexto, true);
  RbDesdeHoy = Named(new QRadioButton(QStringLiteral("De hoy en adelante"), TsCriterios), "RbDesdeHoy");
  RbTodo = Named(new QRadioButton(QStringLiteral("Todo"), TsCriterios), "RbTodo");
  RbDesdeHoy->setChecked(true);
  BbBuscar = MakePushButton(TsCriterios, "BbBuscar", QStringLiteral("Buscar"), PushButtonOptions{.isDefault = true});
  lc->addWidget(new QLabel(QStringLiteral("Agenda"), TsCriterios));
  lc->addWidget(CbAgenda);
  lc->addWidget(new QLabel(QStringLiteral("Texto a buscar"), TsCriterios));
  lc->addWidget(EdTexto);
  auto* fechas = new QHBoxLayout;
  fechas->addWidget(RbDesdeHoy);
  fechas->addWidget(RbTodo);
  lc->addLayout(fechas);
  lc->addWidget(BbBuscar);
  lc->addWidget(new QLabel(QStringLiteral("Sólo se muestran las citas de las agendas a las que tiene acceso."), TsCriterios));
  lc->addStretch();
  auto* lr = new QVBoxLayout(TsResultado);
  GrResultado = Named(new QTableWidget(0, 4, TsResultado), "GrResultado");
  GrResultado->setHorizontalHeaderLabels(
      {QStringLiteral("Fecha"), QStringLiteral("Agenda"), QStringLiteral("Paciente"), QStringLiteral("Hora")});
  GrResultado->setEditTriggers(QAbstractItemView::NoEditTriggers);
  GrResultado->setSelectionBehavior(QAbstractItemView::SelectRows);
  GrResultado->setSelectionMode(QAbstractItemView::SingleSelection);
  GrResultado->verticalHeader()->hide();
  GrResultado->horizontalHeader()->setStretchLastSection(true);
  BbNueva = MakePushButton(TsResultado, "BbNueva", QStringLiteral("Nueva búsqueda"));
  lr->addWidget(GrResultado);
  lr->addWidget(BbNueva);
  PcBusqueda->addTab(TsCriterios, QStringLiteral("Criterios de búsqueda"));
  PcBusqueda->addTab(TsResultado, QStringLiteral("Resultado de la búsqueda"));
  raiz->addWidget(PcBusqueda);
  BbCerrar = MakePushButton(this, "BbCerrar", QStringLiteral("Cerrar"));
  raiz->addWidget(BbCerrar, 0, Qt::AlignRight);
  resize(460, 420);
  // Placed at the top right of the primary screen's free area.
  if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().right() - width(), 0);

  connect(BbBuscar, &QPushButton::clicked, this, [this] { Guarded([this] { Buscar(); }); });
  // A new search goes back to the criteria and keeps the last text until the next show.
  connect(BbNueva, &QPushButton::clicked, this, [this] {
    PcBusqueda->setTabVisible(1, false);
    PcBusqueda->setTabVisible(0, true);
    PcBusqueda->setCurrentIndex(0);
  });
  connect(BbCerrar, &QPushButton::clicked, this, &QDialog::reject);
  connect(GrResultado, &QTableWidget::cellDoubleClicked, this,
          [this](int fila, int) { Guarded([this, fila] { Elige(fila); }); });
}

TfAgbusqueda::~TfAgbusqueda() = default;

void TfAgbusqueda::CargaAgendas(const std::vector<std::pair<int, QString>>& agendas) {
  // Index 0 holds "Todas las agendas". The real agendas start at 1.
  CbAgenda->LoadAll(agendas, QStringLiteral("Todas las agendas"));
  CreaFiltroSql();
}

void TfAgbusqueda::CreaFiltroSql() {
  agendas_.clear();
  // GetKeyInt reads the current item, so each item is selected in turn to read its key. With no
  // agendas, agendas_ stays empty.
  for (int i = 1; i < CbAgenda->count(); ++i) {
    CbAgenda->setCurrentIndex(i);
    agendas_.push_back(CbAgenda->GetKeyInt());
  }
  CbAgenda->setCurrentIndex(0);
}

void TfAgbusqueda::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Every show starts a fresh search. The Busqueda fields fall back to today at midnight with no
  // agenda and no appointment.
  PcBusqueda->setTabVisible(0, true);
  PcBusqueda->setTabVisible(1, false);
  PcBusqueda->setCurrentIndex(0);
  EdTexto->clear();
  CbAgenda->setCurrentIndex(0);
  BusquedaAgenda = 0;
  BusquedaFecha = QDateTime(QDate::currentDate(), QTime(0, 0));
  BusquedaApunte = 0;
  EdTexto->setFocus();
}

bool TfAgbusqueda::Buscar() {
  if (EdTexto->text().isEmpty()) {
    MsgAtencion(QStringLiteral("Debe introducir un texto de búsqueda."));
    return false;
  }
  HourGlass hg;
  // Index 0 is "all", which searches every agenda in agendas_ instead of one.
  const int agenda = CbAgenda->currentIndex() > 0 ? CbAgenda->GetKeyInt() : 0;
  resultado_ = dm_.BuscaCitas(agenda != 0 ? std::vector<int>{agenda} : agendas_, PalabrasBusqueda(EdTexto->text()),
                              RbDesdeHoy->isChecked() ? QDate::currentDate() : QDate());
  FinLecturas(dm_);
  GrResultado->setRowCount(int(resultado_.size()));
  for (int i = 0; i < int(resultado_.size()); ++i) {
    const TCitaHallada& c = resultado_[size_t(i)];
    const QString textos[4] = {DateToDmy(c.Fecha), c.Agenda, c.Paciente, c.Hora};
    for (int j = 0; j < 4; ++j) GrResultado->setItem(i, j, new QTableWidgetItem(textos[j]));
  }
  // The results tab is made current before the criteria tab is hidden, so the hidden tab is never
  // the current one.
  PcBusqueda->setTabVisible(1, true);
  PcBusqueda->setCurrentIndex(1);
  PcBusqueda->setTabVisible(0, false);
  if (!resultado_.empty()) GrResultado->selectRow(0);
  GrResultado->setFocus();
  return true;
}

void TfAgbusqueda::Elige(int fila) {
  // A row outside the results is ignored.
  if (fila < 0 || fila >= int(resultado_.size())) return;
  const TCitaHallada& c = resultado_[size_t(fila)];
  BusquedaAgenda = c.IdAgenda;
  BusquedaFecha = QDateTime(c.Fecha, QTime(0, 0));
  BusquedaApunte = c.Id;
  // The callback is optional. The Busqueda fields are set either way.
  if (AlElegir) AlElegir(c.IdAgenda, c.Id, c.Fecha);
}

void TfAgbusqueda::done(int r) {
  // The base class closes the dialog before the callback and FinLecturas run.
  QDialog::done(r);
  if (AlCerrar) AlCerrar();
  Guarded([this] { FinLecturas(dm_); });
}
