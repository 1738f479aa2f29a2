/*
 * Manages the sync with the web agenda on two tabs. The history tab lists the sync log filtered by
 * CbFiltro, deletes entries by status and asks SyncPrincipal for a sync. The configuration tab
 * saves the sync URL and, per agenda, the user, the password and whether it syncs. Its edit flow
 * runs in order: MuestraAgenda shows the current agenda locked, Editar unlocks it, an edit enables
 * Guardar, and GuardaAgenda writes and reloads. Abierta points at the open dialog so SincStart and
 * SincStop can reflect a running sync, and Resincroniza wipes and resends one agenda.
 */
#include "agenda/tfnetcita.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "agenda/rejillas.h"
#include "agenda/tdma.h"
#include "core/controlhelpers.h"
#include "core/filehelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/tklconfig.h"
#include "core/widgets/tklformutils.h"

// Set at the end of the constructor and cleared by closeEvent or the destructor, each only while
// it still points at this dialog.
TfNetcita* TfNetcita::Abierta = nullptr;

namespace {

const QString kTitulo = QStringLiteral("Agenda web");
const QString kTituloSinc = QStringLiteral("Sincronizar agenda");

// Status -1 gets the error icon, 1 the applied icon and any other value the reload icon; the same
// icons mark the three delete actions.
QIcon IconoEstado(int status) {
  const QStyle::StandardPixmap p = status == -1  ? QStyle::SP_MessageBoxCritical
                                   : status == 1 ? QStyle::SP_DialogApplyButton
                                                 : QStyle::SP_BrowserReload;
  return QApplication::style()->standardIcon(p);
}

// An invalid date shows as an empty cell.
QString FechaHora(const QDateTime& d) { return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")) : QString(); }

}  // namespace

TfNetcita::TfNetcita(QWidget* parent) : QDialog(parent) {
  setObjectName("TfNetcita");
  setWindowTitle(kTitulo);
  PageControl1 = Named(new QTabWidget(this), "PageControl1");

  auto* historial = new QWidget(PageControl1);
  ToolBar1 = Named(new QToolBar(historial), "ToolBar1");
  ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  auto accion = [&](const char* nombre, const QString& texto, QStyle::StandardPixmap icono) {
    auto* a = Named(ToolBar1->addAction(QApplication::style()->standardIcon(icono), texto), nombre);
    return a;
  };
  acEliminarSincronizados = accion("acEliminarSincronizados", QStringLiteral("Eliminar sincronizados"), QStyle::SP_DialogApplyButton);
  acEliminarErrores = accion("acEliminarErrores", QStringLiteral("Eliminar errores"), QStyle::SP_MessageBoxCritical);
  acEliminarPendientes = accion("acEliminarPendientes", QStringLiteral("Eliminar pendientes"), QStyle::SP_BrowserReload);
  ToolBar1->addSeparator();
  acSincronizar = accion("acSincronizar", QStringLiteral("Sincronizar ahora"), QStyle::SP_ArrowUp);
  // Checkable so its check can show whether a sync is running.
  acSincronizar->setCheckable(true);
  acRecargar = accion("acRecargar", QStringLiteral("Recargar historial"), QStyle::SP_FileDialogContentsView);
  ToolBar1->addSeparator();
  acSalir = accion("acSalir", QStringLiteral("Salir"), QStyle::SP_DialogCloseButton);
  CbFiltro = Named(new QComboBox(historial), "CbFiltro");
  CbFiltro->addItems({QStringLiteral("Ver Todos"), QStringLiteral("Ver Errores"), QStringLiteral("Ver Pendientes de sincronizar"),
                      QStringLiteral("Ver Sincronizados")});
  DBGridHistorial = RejillaLectura(historial, "DBGridHistorial",
                            {QStringLiteral("Fecha"), QStringLiteral("Agenda"), QStringLiteral("Usuario"), QStringLiteral("Accion"),
                             QStringLiteral("Estado"), QStringLiteral("Sincronizado"), QStringLiteral("Resultado")});
  DBGridHistorial->horizontalHeader()->setSectionResizeMode(6, QHeaderView::Stretch);
  auto* lh = new QVBoxLayout(historial);
  auto* filtro = new QHBoxLayout;
  filtro->addStretch();
  filtro->addWidget(CbFiltro);
  lh->addWidget(ToolBar1);
  lh->addLayout(filtro);
  lh->addWidget(DBGridHistorial, 1);
  PageControl1->addTab(historial, QStringLiteral("Historial de sincronización"));

  auto* config = new QWidget(PageControl1);
  auto* nota = new QLabel(
      QStringLiteral("Si alguna de sus agendas se consulta por internet, debe introducir a continuación la URL para la "
                     "sincronización de las agendas. También debe introducir para cada agenda que lo necesite, el usuario "
                     "y la contraseña. Esta información se la proporcionará su distribuidor."),
      config);
  nota->setWordWrap(true);
  EdUrl = Named(new QLineEdit(config), "EdUrl");
  EdUrl->setMaxLength(100);
  BbGuardarUrl = MakePushButton(config, "BbGuardarUrl", QStringLiteral("Guardar"));
  auto* lurl = new QHBoxLayout;
  lurl->addWidget(new QLabel(QStringLiteral("URL"), config));
  lurl->addWidget(EdUrl, 1);
  lurl->addWidget(BbGuardarUrl);
  DBGridAgendas = RejillaLectura(config, "DBGridAgendas",
                          {QStringLiteral("Agenda"), QStringLiteral("Usuario"), QStringLiteral("Contraseña"), QStringLiteral("Sinc")});
  DBGridAgendas->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  GbAgenda = Named(new QGroupBox(config), "GbAgenda");
  EdUsuario = Named(new QLineEdit(GbAgenda), "EdUsuario");
  EdUsuario->setMaxLength(30);
  EdPwd = Named(new QLineEdit(GbAgenda), "EdPwd");
  EdPwd->setMaxLength(30);
  EdPwd->setEchoMode(QLineEdit::Password);
  CbActivar = Named(new QCheckBox(QStringLiteral("Activar sincronización de agenda"), GbAgenda), "CbActivar");
  BbEditar = MakePushButton(GbAgenda, "BbEditar", QStringLiteral("Editar"));
  BbGuardar = MakePushButton(GbAgenda, "BbGuardar", QStringLiteral("Guardar"));
  BbSincronizar = MakePushButton(GbAgenda, "BbSincronizar", QStringLiteral("Sincronizar ahora"));
  auto* fa = new QFormLayout;
  fa->addRow(QStringLiteral("Usuario"), EdUsuario);
  fa->addRow(QStringLiteral("Contraseña"), EdPwd);
  fa->addRow(CbActivar);
  auto* ba = new QHBoxLayout;
  ba->addWidget(BbEditar);
  ba->addWidget(BbGuardar);
  ba->addStretch();
  ba->addWidget(BbSincronizar);
  auto* lga = new QVBoxLayout(GbAgenda);
  lga->addLayout(fa);
  lga->addLayout(ba);
  PbSinc = Named(new QProgressBar(config), "PbSinc");
  // Shown only while Resincroniza runs.
  PbSinc->hide();
  auto* lc = new QVBoxLayout(config);
  lc->addWidget(nota);
  lc->addLayout(lurl);
  lc->addWidget(DBGridAgendas, 1);
  lc->addWidget(GbAgenda);
  lc->addWidget(PbSinc);
  PageControl1->addTab(config, QStringLiteral("Configuración"));

  LbEstado = Named(new QLabel(this), "LbEstado");
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(PageControl1, 1);
  lay->addWidget(LbEstado);
  resize(900, 560);

  // Status 1 deletes synced entries, -1 entries with errors and 0 pending ones.
  connect(acEliminarSincronizados, &QAction::triggered, this,
          [this] { Borra(1, QStringLiteral("¿ Seguro que quiere eliminar los apuntes sincronizados ?")); });
  connect(acEliminarErrores, &QAction::triggered, this,
          [this] { Borra(-1, QStringLiteral("¿ Seguro que quiere eliminar los apuntes con error ?")); });
  connect(acEliminarPendientes, &QAction::triggered, this,
          [this] { Borra(0, QStringLiteral("¿ Seguro que quiere eliminar los apuntes pendientes de sincronizar ?")); });
  connect(acSincronizar, &QAction::triggered, this, [this] {
    // A click flips the check by itself. It is put back to the running state before the sync is
    // asked for, so the check follows the sync and not the click.
    acSincronizar->setChecked(SyncPrincipal().sync.swSyncing);
    SyncPrincipal().SyncNetcita();
  });
  connect(acRecargar, &QAction::triggered, this, [this] { Guarded([this] { CargaHistorial(); }); });
  connect(acSalir, &QAction::triggered, this, &QDialog::close);
  // CargaHistorial passes the combo index unchanged to Historial.
  connect(CbFiltro, &QComboBox::currentIndexChanged, this, [this] { Guarded([this] { CargaHistorial(); }); });
  connect(DBGridAgendas, &QTableWidget::currentCellChanged, this, [this] { MuestraAgenda(); });
  // Editar only unlocks the three fields; Guardar stays off until one of them is changed.
  connect(BbEditar, &QPushButton::clicked, this, [this] {
    for (QWidget* w : std::initializer_list<QWidget*>{EdUsuario, EdPwd, CbActivar}) w->setEnabled(true);
    EdUsuario->setFocus();
  });
  connect(EdUsuario, &QLineEdit::textEdited, this, [this] { Cambio(); });
  connect(EdPwd, &QLineEdit::textEdited, this, [this] { Cambio(); });
  connect(CbActivar, &QCheckBox::clicked, this, [this] { Cambio(); });
  connect(BbGuardar, &QPushButton::clicked, this, [this] { GuardaAgenda(); });
  connect(BbGuardarUrl, &QPushButton::clicked, this, [this] { GuardaUrl(); });
  connect(BbSincronizar, &QPushButton::clicked, this, [this] { Resincroniza(); });

  Guarded([this] { TklFormUtils(FormsIniPath()).LoadFormPosition(this, 0); });
  PageControl1->setCurrentIndex(0);
  Guarded([this] { CargaHistorial(); });
  Guarded([this] { CargaAgendas(); });
  // The URL shown comes from the loaded configuration, not from dm_.
  EdUrl->setText(klConfig->Agenda.NetcitaUrl);
  Abierta = this;
  // When a sync is already running as the dialog opens, its state is shown at once.
  if (SyncPrincipal().sync.swSyncing) SincStart();
}

TfNetcita::~TfNetcita() {
  if (Abierta == this) Abierta = nullptr;
}

void TfNetcita::closeEvent(QCloseEvent* e) {
  Guarded([this] { TklFormUtils(FormsIniPath()).SaveFormPosition(this, 0); });
  if (Abierta == this) Abierta = nullptr;
  QDialog::closeEvent(e);
}

void TfNetcita::SincStart() {
  LbEstado->setText(QStringLiteral("Sincronizando ..."));
  acSincronizar->setChecked(true);
}

void TfNetcita::SincStop() {
  LbEstado->setText(QStringLiteral("Sincronizacion terminada"));
  acSincronizar->setChecked(false);
}

// Rebuilds the log grid. The status column holds no text, only the status icon and the raw status
// under Qt::UserRole.
void TfNetcita::CargaHistorial() {
  HourGlass reloj;
  const auto filas = dm_.Historial(CbFiltro->currentIndex());
  DBGridHistorial->setRowCount(0);
  DBGridHistorial->setRowCount(int(filas.size()));
  for (int i = 0; i < int(filas.size()); ++i) {
    const TFilaHistorial& f = filas[size_t(i)];
    const QString textos[] = {FechaHora(f.Fecha), f.Agenda, f.Usuario, f.Accion, QString(), FechaHora(f.FecSinc), f.Texto};
    for (int c = 0; c < 7; ++c) {
      auto* it = new QTableWidgetItem(textos[c]);
      if (c == 3) it->setTextAlignment(Qt::AlignCenter);
      if (c == 4) {
        it->setIcon(IconoEstado(f.Status));
        it->setData(Qt::UserRole, f.Status);
      }
      DBGridHistorial->setItem(i, c, it);
    }
  }
}

// cargando_ keeps MuestraAgenda from running while rows are replaced and the current cell moves;
// it runs once at the end instead. A stored password shows as a fixed row of dots whatever its
// length, and the Sinc column has an icon only for active agendas. The first row becomes current
// when none is.
void TfNetcita::CargaAgendas() {
  cargando_ = true;
  agendas_ = dm_.Agendas();
  DBGridAgendas->setRowCount(0);
  DBGridAgendas->setRowCount(int(agendas_.size()));
  for (int i = 0; i < int(agendas_.size()); ++i) {
    const TAgendaWeb& a = agendas_[size_t(i)];
    DBGridAgendas->setItem(i, 0, new QTableWidgetItem(a.Nombre));
    DBGridAgendas->setItem(i, 1, new QTableWidgetItem(a.Usuario));
    DBGridAgendas->setItem(i, 2, new QTableWidgetItem(a.Pwd.isEmpty() ? QString() : QStringLiteral("••••••")));
    auto* sinc = new QTableWidgetItem;
    if (a.Activa) sinc->setIcon(IconoEstado(1));
    DBGridAgendas->setItem(i, 3, sinc);
  }
  cargando_ = false;
  BbEditar->setEnabled(!agendas_.empty());
  if (!agendas_.empty() && DBGridAgendas->currentRow() < 0) DBGridAgendas->setCurrentCell(0, 0);
  MuestraAgenda();
}

void TfNetcita::MuestraAgenda() {
  if (cargando_) return;
  const int r = DBGridAgendas->currentRow();
  const bool hay = r >= 0 && r < int(agendas_.size());
  // Without a valid row, a default TAgendaWeb empties the title and the fields.
  const TAgendaWeb a = hay ? agendas_[size_t(r)] : TAgendaWeb{};
  GbAgenda->setTitle(a.Nombre);
  EdUsuario->setText(a.Usuario);
  EdPwd->setText(a.Pwd);
  CbActivar->setChecked(a.Activa);
  // Every shown agenda starts locked with Guardar off, so moving to another row discards unsaved
  // edits in the fields.
  for (QWidget* w : std::initializer_list<QWidget*>{EdUsuario, EdPwd, CbActivar}) w->setEnabled(false);
  BbEditar->setEnabled(hay);
  BbGuardar->setEnabled(false);
}

void TfNetcita::Cambio() {
  // Guardar is enabled only in edit mode, that is while the fields are unlocked.
  if (EdUsuario->isEnabled()) BbGuardar->setEnabled(true);
}

// Asks first, and reloads the history whether or not the delete succeeded.
void TfNetcita::Borra(int status, const QString& pregunta) {
  if (ShowMessage(pregunta, kTitulo, MsgIcon::Question, mbYes | mbNo) != mbYes) return;
  Guarded([&] {
    HourGlass reloj;
    QString error;
    if (!dm_.BorraPorEstado(status, &error)) MsgError(error);
    CargaHistorial();
  });
}

void TfNetcita::GuardaAgenda() {
  const int r = DBGridAgendas->currentRow();
  if (r < 0 || r >= int(agendas_.size())) return;
  Guarded([&] {
    QString error;
    if (!dm_.GuardaAgenda(agendas_[size_t(r)].Id, EdUsuario->text(), EdPwd->text(), CbActivar->isChecked(), &error)) {
      MsgAtencion(error);
      return;
    }
    // Reloading the agendas clears the grid and makes row 0 current, so the saved row is made
    // current again afterwards.
    CargaAgendas();
    DBGridAgendas->setCurrentCell(r, 0);
  });
}

void TfNetcita::GuardaUrl() {
  Guarded([&] {
    HourGlass reloj;
    QString error;
    // The URL is saved without surrounding spaces.
    if (!dm_.GuardaUrl(EdUrl->text().trimmed(), &error))
      MsgError(QStringLiteral("No se ha podido guardar la URL.\n\n") + error);
  });
}

// Needs the saved user and password of the current agenda, taken from agendas_ and not from the
// edit fields. It also needs a confirmation whose default button is No. The reset works from
// today's date for the logged-in user.
void TfNetcita::Resincroniza() {
  const int r = DBGridAgendas->currentRow();
  if (r < 0 || r >= int(agendas_.size())) return;
  const TAgendaWeb a = agendas_[size_t(r)];
  if (a.Usuario.isEmpty() || a.Pwd.isEmpty()) {
    ShowMessage(QStringLiteral("No ha introducido el usuario y contraseña de esta agenda."), kTituloSinc, MsgIcon::Warning);
    return;
  }
  if (ShowMessage(QStringLiteral("Este proceso borrará los apuntes que pueda tener en su agenda web y enviará todos los "
                                 "que tiene aqui de hoy en adelante.\n\nPara entendernos : borrón y cuenta nueva.\n\n"
                                 "¿ Seguro que quiere sincronizar la agenda de ") +
                      a.Nombre + QStringLiteral(" ?"),
                  kTituloSinc, MsgIcon::Question, mbYes | mbNo, mbNo) != mbYes)
    return;
  bool ok = false;
  Guarded([&] {
    HourGlass reloj;
    LbEstado->setText(QStringLiteral("Borrando historial de sincronizacion de esta agenda ..."));
    PbSinc->setValue(0);
    PbSinc->show();
    QString error;
    int n = 0;
    // The callback sets the bar's maximum to the reported total on every call, so the bar follows
    // whatever count dm_ reports.
    ok = dm_.Resincroniza(a.Id, QDate::currentDate(), klConfig->Usuario.Id, &n, &error, [this](int i, int total) {
      PbSinc->setMaximum(total);
      PbSinc->setValue(i);
    });
    PbSinc->hide();
    if (!ok) MsgError(error);
  });
  // Hidden again here in case the guarded block stopped before its own hide.
  PbSinc->hide();
  if (!ok) return;
  // The sync is started and the history reloaded only after a successful reset.
  SyncPrincipal().SyncNetcita();
  Guarded([this] { CargaHistorial(); });
  ShowMessage(QStringLiteral("La sincronización ha comenzado. Puede seguir trabajando."), kTituloSinc, MsgIcon::Information);
}
