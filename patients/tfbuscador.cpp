/*
 * Paragraph search window with a criteria page and a results page. The search runs on a worker
 * std::thread that calls TdmBuscador::Busca on a connection from ConexionBusqueda::Principal.
 * Counts, progress and hits pass through a mutex-guarded mailbox, and the worker queues at most
 * one Recoge call at a time. Recoge runs on the GUI thread, moves hits into cds_, which
 * ModeloResultados shows by reference, and calls Termina when the worker reports the end. Termina
 * joins the thread, restores the buttons and emits BusquedaTerminada. While a search runs, closing
 * the window only asks the worker to cancel.
 */
#include "patients/tfbuscador.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCloseEvent>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QVBoxLayout>
#include <mutex>

#include "core/controlhelpers.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/texthelpers.h"
#include "core/widgets/tfrfechas.h"
#include "core/widgets/tklcombobox.h"
#include "core/widgets/tklprogressbar.h"

// What the worker leaves for the window; the window takes it when told (one notice at a time).
struct TfBuscador::Buzon {
  std::mutex m;
  std::vector<ParrafoEncontrado> nuevos;
  // total stays -1 until the worker reports the count.
  int total = -1, examinados = 0;
  // avisado is true while a Recoge call is queued and has not yet taken the mailbox; fin is set
  // with the worker's last notice.
  bool avisado = false, fin = false, cancelado = false;
  QString error;
};

namespace {

// Read-only model over cds_ by reference. Rows appear only through Anadidas after the vector has
// grown, and clearing goes through Vacia, so views never see a changed vector without being
// notified.
class ModeloResultados : public QAbstractTableModel {
 public:
  ModeloResultados(const std::vector<TfBuscador::Fila>& filas, QObject* parent)
      : QAbstractTableModel(parent), filas_(filas) {}
  int rowCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : int(filas_.size()); }
  int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : 5; }
  QVariant data(const QModelIndex& i, int role) const override {
    if (role != Qt::DisplayRole || !i.isValid()) return {};
    const TfBuscador::Fila& f = filas_[size_t(i.row())];
    switch (i.column()) {
      case 0: return f.fecha.toString(QStringLiteral("dd/MM/yyyy"));
      case 1: return f.visita;
      case 2: return f.nommed;
      case 3: return f.nompar;
      // Column 4 shows the memo.
      default: return f.memo;
    }
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // Indexed by section; the five titles match columnCount.
    static const char* const titulos[] = {"Fecha", "Visita", "Médico", "Párrafo", "Texto (100 primeros caracteres)"};
    return QString::fromUtf8(titulos[section]);
  }
  // The rows are already in the vector; the range is inclusive, so three rows pushed onto seven
  // give 7..9.
  void Anadidas(int desde, int hasta) {
    beginInsertRows({}, desde, hasta);
    endInsertRows();
  }
  template <class F>
  void Vacia(F vaciar) {
    beginResetModel();
    vaciar();
    endResetModel();
  }

 private:
  const std::vector<TfBuscador::Fila>& filas_;
};

// Linear lookup; names are cut to 50 characters, and an unknown id gives an empty text.
QString Nombre(const std::vector<std::pair<int, QString>>& lista, int id) {
  for (const auto& [k, v] : lista)
    if (k == id) return v.left(50);
  return {};
}

QRadioButton* Radio(QWidget* parent, const char* name, const char* text) {
  auto* r = new QRadioButton(QString::fromUtf8(text), parent);
  r->setObjectName(QLatin1String(name));
  return r;
}

}  // namespace

TfBuscador::TfBuscador(QWidget* parent) : QDialog(parent) {
  HourGlass wait;
  setObjectName(QStringLiteral("fBuscador"));
  setWindowTitle(QStringLiteral("Buscador de párrafos"));
  // The window deletes itself when closed; the destructor waits for the worker.
  setAttribute(Qt::WA_DeleteOnClose);

  Pc1 = new QStackedWidget(this);
  Pc1->setObjectName(QStringLiteral("Pc1"));
  TsCriterios = new QWidget;
  TsCriterios->setObjectName(QStringLiteral("TsCriterios"));
  TsResultados = new QWidget;
  TsResultados->setObjectName(QStringLiteral("TsResultados"));
  Pc1->addWidget(TsCriterios);
  Pc1->addWidget(TsResultados);

  // Criteria page.
  CbMedico = new TklComboBox(TsCriterios);
  CbMedico->setObjectName(QStringLiteral("CbMedico"));
  CbMedico->setMaxVisibleItems(20);
  frFechas = new TfrFechas(TsCriterios);
  frFechas->setObjectName(QStringLiteral("frFechas"));
  CbParrafo = new TklComboBox(TsCriterios);
  CbParrafo->setObjectName(QStringLiteral("CbParrafo"));
  EdTexto = new QLineEdit(TsCriterios);
  EdTexto->setObjectName(QStringLiteral("EdTexto"));
  EdTexto->setMaxLength(255);
  auto* gbContiene = new QGroupBox(QStringLiteral("El párrafo contiene"), TsCriterios);
  RbTodas = Radio(gbContiene, "RbTodas", "Contiene todas las palabras");
  RbAlguna = Radio(gbContiene, "RbAlguna", "Contiene alguna de las palabras");
  RbFrase = Radio(gbContiene, "RbFrase", "Contiene la frase exacta");
  RbTodas->setChecked(true);
  auto* lc = new QVBoxLayout(gbContiene);
  lc->addWidget(EdTexto);
  for (QRadioButton* r : {RbTodas, RbAlguna, RbFrase}) lc->addWidget(r);
  auto* gbPaciente = new QGroupBox(QStringLiteral("Paciente"), TsCriterios);
  RbTodos = Radio(gbPaciente, "RbTodos", "Todos");
  RbActual = Radio(gbPaciente, "RbActual", "Paciente actual");
  RbTodos->setChecked(true);
  auto* lp = new QHBoxLayout(gbPaciente);
  lp->addWidget(RbTodos);
  lp->addWidget(RbActual);
  lp->addStretch();
  BbBuscar = MakePushButton(TsCriterios, "BbBuscar", QStringLiteral("Buscar"), PushButtonOptions{true, true, true});
  auto* gbMedico = new QGroupBox(QStringLiteral("Médico"), TsCriterios);
  (new QVBoxLayout(gbMedico))->addWidget(CbMedico);
  auto* gbFechas = new QGroupBox(QStringLiteral("Fecha de creación del párrafo"), TsCriterios);
  (new QVBoxLayout(gbFechas))->addWidget(frFechas);
  auto* gbParrafo = new QGroupBox(QStringLiteral("Párrafo"), TsCriterios);
  (new QVBoxLayout(gbParrafo))->addWidget(CbParrafo);
  auto* l1 = new QVBoxLayout(TsCriterios);
  for (QWidget* w : {static_cast<QWidget*>(gbMedico), static_cast<QWidget*>(gbFechas),
                     static_cast<QWidget*>(gbParrafo), static_cast<QWidget*>(gbContiene),
                     static_cast<QWidget*>(gbPaciente)})
    l1->addWidget(w);
  l1->addStretch();
  l1->addWidget(BbBuscar, 0, Qt::AlignRight);

  // Results page.
  modelo_ = new ModeloResultados(cds_, this);
  DbGrid = new QTableView(TsResultados);
  DbGrid->setObjectName(QStringLiteral("DbGrid"));
  DbGrid->setModel(modelo_);
  DbGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DbGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  DbGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  DbGrid->verticalHeader()->hide();
  DbGrid->horizontalHeader()->setStretchLastSection(true);
  DbGrid->setColumnWidth(0, 80);
  DbGrid->setColumnWidth(1, 60);
  DbGrid->setColumnWidth(2, 160);
  DbGrid->setColumnWidth(3, 140);
  Pb = new TklProgressBar(TsResultados);
  Pb->setObjectName(QStringLiteral("Pb"));
  BbNueva = MakePushButton(TsResultados, "BbNueva", QStringLiteral("Nueva búsqueda"));
  BbCancelar = MakePushButton(TsResultados, "BbCancelar", QStringLiteral("Cancelar"));
  BbCargar = MakePushButton(TsResultados, "BbCargar", QStringLiteral("Cargar visita"));
  // Cancelar is shown only while a search runs.
  BbCancelar->hide();
  // Three equal columns keep "Cancelar" in the middle of the window.
  auto* botones = new QGridLayout;
  botones->addWidget(BbNueva, 0, 0, Qt::AlignLeft);
  botones->addWidget(BbCancelar, 0, 1, Qt::AlignHCenter);
  botones->addWidget(BbCargar, 0, 2, Qt::AlignRight);
  for (int i = 0; i < 3; ++i) botones->setColumnStretch(i, 1);
  auto* l2 = new QVBoxLayout(TsResultados);
  l2->addWidget(DbGrid, 1);
  l2->addWidget(Pb);
  l2->addLayout(botones);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(false);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(4, 4, 4, 0);
  lay->addWidget(Pc1, 1);
  lay->addWidget(StatusBar1);

  // Without a system tray TrayIcon1 is not created; the code that uses it checks for that first.
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    TrayIcon1 = new QSystemTrayIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView), this);
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    // Activating the tray icon brings the window back.
    connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this] {
      show();
      raise();
      activateWindow();
    });
  }

  connect(BbBuscar, &QPushButton::clicked, this, [this] { BbBuscarClick(); });
  connect(BbCancelar, &QPushButton::clicked, this, [this] { BbCancelarClick(); });
  connect(BbNueva, &QPushButton::clicked, this, [this] { BbNuevaClick(); });
  connect(BbCargar, &QPushButton::clicked, this, [this] { BbCargarClick(); });
  // A double-click loads the visit, just as the button does.
  connect(DbGrid, &QTableView::doubleClicked, this, [this] { BbCargarClick(); });

  move(20, 20);
  const int year = QDate::currentDate().year();
  // Default range: 1 January of the current year to today.
  frFechas->Dtp1->setDate(QDate(year, 1, 1));
  frFechas->Dtp2->setDate(QDate::currentDate());
  QString error;
  if (!TdmBuscador::CargaListas(&medicos_, &parrafos_, &error)) MsgError(error);
  CbMedico->LoadInt(QStringLiteral("TODOS"), 0);
  for (const auto& [id, nombre] : medicos_) CbMedico->LoadInt(nombre, id);
  CbMedico->setCurrentIndex(0);
  CbParrafo->LoadInt(QStringLiteral("TODOS"), 0);
  for (const auto& [id, nombre] : parrafos_) CbParrafo->LoadInt(nombre, id);
  CbParrafo->setCurrentIndex(0);
  MuestraPagina(TsCriterios);
}

TfBuscador::~TfBuscador() {
  // The worker captures this and reads cancelar_, so it is asked to stop and joined before any
  // member is destroyed.
  cancelar_ = true;
  if (hilo_.joinable()) hilo_.join();
  cds_.clear();
}

void TfBuscador::MuestraPagina(QWidget* page) {
  // The results page's size is saved only when leaving it while visible, so the next search
  // reopens at the size the user left.
  if (Pc1->currentWidget() == TsResultados && page != TsResultados && isVisible()) {
    P2Width = width();
    P2Height = height();
  }
  Pc1->setCurrentWidget(page);
  // Never smaller than the controls need: the style's fonts and margins decide that.
  const QSize minimo = QSize(420, 445).expandedTo(minimumSizeHint());
  // The criteria page has a fixed size; the results page can be resized.
  if (page == TsCriterios) {
    setFixedSize(minimo);
  } else {
    setMinimumSize(minimo);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(P2Width, P2Height);
  }
}

QString TfBuscador::TextoEncontrados() const {
  const int n = int(cds_.size());
  return n == 1 ? QStringLiteral("1 párrafo encontrado") : QStringLiteral("%1 párrafos encontrados").arg(n);
}

void TfBuscador::BbBuscarClick() {
  // A second search cannot start while one is running.
  if (procesando_) return;
  if (EdTexto->text().trimmed().isEmpty()) {
    MsgInfo(QStringLiteral("Debe introducir por lo menos una palabra de búsqueda."));
    return;
  }
  CriteriosBusqueda c;
  c.texto = EdTexto->text();
  c.modo = RbFrase->isChecked() ? ModoBusqueda::FraseExacta
           : RbAlguna->isChecked() ? ModoBusqueda::AlgunaPalabra
                                   : ModoBusqueda::TodasLasPalabras;
  c.desde = frFechas->Dtp1->date();
  c.hasta = frFechas->Dtp2->date();
  c.medico = CbMedico->GetKeyInt();
  c.parrafo = CbParrafo->GetKeyInt();
  if (RbActual->isChecked()) {
    // With no callback or no patient the number is 0, and the search is refused.
    c.historia = Historia ? Historia() : 0;
    if (c.historia <= 0) {
      MsgInfo(QStringLiteral("La ventana de visitas no muestra ningún paciente."));
      return;
    }
  }
  Palabras = TdmBuscador::Palabras(c.texto, c.modo);

  procesando_ = true;
  cancelar_ = false;
  MuestraPagina(TsResultados);
  StatusBar1->showMessage(QStringLiteral("Preparando la búsqueda ..."));
  Pb->setValue(0);
  Pb->setMaximum(0);  // busy until the count arrives
  Pb->show();
  BbNueva->hide();
  BbCargar->hide();
  BbCancelar->show();
  Pb->Start();

  // A fresh mailbox for each search. The worker holds its own pointer, so the mailbox outlives
  // buzon_.reset in Termina.
  auto buzon = std::make_shared<Buzon>();
  buzon_ = buzon;
  // Called with the mailbox locked: one notice waits in the queue at most.
  auto avisa = [this, buzon] {
    if (buzon->avisado) return;
    buzon->avisado = true;
    // Queued, so Recoge runs on the GUI thread.
    QMetaObject::invokeMethod(this, [this] { Recoge(); }, Qt::QueuedConnection);
  };
  // The criteria and connection are copied into the worker; cancelar_ is read from the window
  // while Busca runs.
  hilo_ = std::thread([this, buzon, avisa, c, con = ConexionBusqueda::Principal()] {
    QElapsedTimer reloj;
    reloj.start();
    TdmBuscador::Avisos a;
    a.total = [&](int n) {
      std::lock_guard<std::mutex> l(buzon->m);
      buzon->total = n;
      avisa();
    };
    a.encontrado = [&](const ParrafoEncontrado& p) {
      std::lock_guard<std::mutex> l(buzon->m);
      buzon->nuevos.push_back(p);
      avisa();
    };
    int examinados = 0;
    // Progress reaches the mailbox at most once every 50 ms. The latest count is kept locally and
    // written at the end, so the final value is exact.
    a.avance = [&](int n) {
      examinados = n;
      if (reloj.elapsed() < 50) return;
      reloj.restart();
      std::lock_guard<std::mutex> l(buzon->m);
      buzon->examinados = n;
      avisa();
    };
    bool cancelado = false;
    QString error;
    TdmBuscador::Busca(con, c, cancelar_, a, &cancelado, &error);
    std::lock_guard<std::mutex> l(buzon->m);
    buzon->examinados = examinados;
    buzon->fin = true;
    buzon->cancelado = cancelado;
    buzon->error = error;
    avisa();
  });
}

void TfBuscador::Recoge() {
  // A local copy keeps the mailbox alive for this call; a call queued before Termina reset buzon_
  // finds it empty and returns.
  auto buzon = buzon_;
  if (!buzon) return;
  std::vector<ParrafoEncontrado> nuevos;
  int total, examinados;
  bool fin, cancelado;
  QString error;
  {
    std::lock_guard<std::mutex> l(buzon->m);
    // Swapping takes the hits and leaves the mailbox empty while the lock is held only briefly.
    nuevos.swap(buzon->nuevos);
    total = buzon->total;
    examinados = buzon->examinados;
    fin = buzon->fin;
    cancelado = buzon->cancelado;
    error = buzon->error;
    // Clearing avisado under the lock lets the worker queue the next notice; anything added after
    // this is taken by that call.
    buzon->avisado = false;
  }
  // The "searching" text appears only before the first hit; a search over all patients shows the
  // count formatted.
  if (total >= 0 && Pb->maximum() != total) {
    Pb->setMaximum(total);
    if (cds_.empty() && !fin)
      StatusBar1->showMessage(RbActual->isChecked() ? QStringLiteral("Buscando en %1 párrafos").arg(total)
                                                    : QStringLiteral("Buscando en %1 párrafos").arg(FormatNumber(total)));
  }
  // Clamped: 105 examined of 100 shows 100.
  if (total >= 0) Pb->setValue(std::min(examinados, total));
  if (!nuevos.empty()) {
    const int desde = int(cds_.size());
    for (const ParrafoEncontrado& p : nuevos) {
      Fila f;
      // Copies the found paragraph into the row, then resolves the doctor and paragraph names.
      static_cast<ParrafoEncontrado&>(f) = p;
      f.nommed = Nombre(medicos_, p.medico);
      f.nompar = Nombre(parrafos_, p.parrafo);
      cds_.push_back(std::move(f));
    }
    static_cast<ModeloResultados*>(modelo_)->Anadidas(desde, int(cds_.size()) - 1);
    StatusBar1->showMessage(TextoEncontrados());
  }
  if (fin) Termina(cancelado, error);
}

void TfBuscador::Termina(bool cancelado, const QString& error) {
  StatusBar1->showMessage(QStringLiteral("Finalizando búsqueda ..."));
  // The worker sets fin with its last notice, so the join does not wait on a search still in
  // progress.
  if (hilo_.joinable()) hilo_.join();
  buzon_.reset();
  Pb->setMaximum(100);
  Pb->setValue(0);
  Pb->hide();
  BbNueva->show();
  BbCargar->show();
  BbCargar->setEnabled(!cds_.empty());
  BbCancelar->hide();
  if (cancelado)
    StatusBar1->showMessage(QStringLiteral("Búsqueda cancelada por el usuario."));
  else if (cds_.empty())
    StatusBar1->showMessage(QStringLiteral("Ningún párrafo encontrado"));
  else
    StatusBar1->showMessage(TextoEncontrados());
  // Selects the first row when none is current, so Cargar has a row to load.
  if (!cds_.empty() && DbGrid->currentIndex().row() < 0) DbGrid->selectRow(0);
  // A tray balloon announces the end when the user is working elsewhere.
  if (!isActiveWindow()) AvisoBandeja();
  procesando_ = false;
  if (!error.isEmpty()) MsgError(error);
  Q_EMIT BusquedaTerminada();
}

void TfBuscador::AvisoBandeja() {
  if (!TrayIcon1) return;
  TrayIcon1->show();
  if (QSystemTrayIcon::supportsMessages())
    TrayIcon1->showMessage(QStringLiteral("Búsqueda de párrafos"),
                           QStringLiteral("Búsqueda terminada.\r%1 párrafo(s) encontrado(s)").arg(cds_.size()),
                           QSystemTrayIcon::Information);
}

// Only sets the flag; Busca sees it, and Termina runs once the worker reports fin.
void TfBuscador::BbCancelarClick() { cancelar_ = true; }

void TfBuscador::BbNuevaClick() {
  if (procesando_) return;
  // Clears cds_ inside a model reset.
  static_cast<ModeloResultados*>(modelo_)->Vacia([this] { cds_.clear(); });
  StatusBar1->clearMessage();
  MuestraPagina(TsCriterios);
}

void TfBuscador::BbCargarClick() {
  if (cds_.empty() || !CargarVisita) return;
  // With no current row (-1), the first row is used; the index is also clamped to the last row.
  const int row = std::max(0, DbGrid->currentIndex().row());
  const Fila& f = cds_[size_t(std::min(row, int(cds_.size()) - 1))];
  CargarVisita(f.visita, f.idres);
}

void TfBuscador::closeEvent(QCloseEvent* e) {
  // While a search runs, a close asks for cancellation and is refused; the window can be closed
  // once Termina has run.
  cancelar_ = true;
  if (procesando_) {
    e->ignore();
    return;
  }
  e->accept();
}

// Escape goes through close, so the rule in closeEvent applies.
void TfBuscador::reject() { close(); }

void TfBuscador::changeEvent(QEvent* e) {
  QDialog::changeEvent(e);
  // The tray icon hides once the window is active again.
  if (e->type() == QEvent::ActivationChange && isActiveWindow() && TrayIcon1) TrayIcon1->hide();
}
