/*
 * Builds a tabbed information dialog. It shows the version and support end, a tree of
 * installation, system, database server and library facts (with a copy button), and a list of
 * connections to the main database. Two parallel connection tabs exist, and the one that does not
 * match the server's on-disk structure, read once in the constructor, is hidden. Varios and
 * NoVisible start hidden; Ctrl+Alt+F reveals Varios, while NoVisible only serves as a text buffer
 * for copying. The connection list reloads whenever its tab is entered; ending a connection asks
 * for confirmation, waits two seconds, then reloads.
 */
#include "admin/tfacercade.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QThread>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "admin/tdmacercade.h"
#include "admin/tffixfacturas.h"
#include "core/controlhelpers.h"
#include "core/db/datasetmodel.h"
#include "core/filehelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/progfolder.h"
#include "core/release.h"
#include "core/syshelpers.h"
#include "core/texthelpers.h"
#include "core/tklconfig.h"
#include "core/tklinifile.h"
#include "core/widgets/tkldbgrid.h"

namespace {

// The fallback folder that Libreria uses for libraries not found in the program folder.
constexpr const char* kLibDir = "/usr/lib/x86_64-linux-gnu/";

// The YO column: a picture for this program's own connection, another for the others.
class YoDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Draws only an icon and no text: the active icon when the cell reads "1", the other icon
  // otherwise. It is square, at most 16 px, and centred; a 22 px row gets a 16×16 icon offset 8 px
  // from the cell's centre.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QIcon icon(index.data(Qt::DisplayRole).toString() == QLatin1String("1") ? QStringLiteral(":/admin/icons/active.svg")
                                                                                  : QStringLiteral(":/admin/icons/node.svg"));
    const int s = std::min(option.rect.height(), 16);
    icon.paint(p, QRect(option.rect.center() - QPoint(s / 2, s / 2), QSize(s, s)));
  }
};

// Formats the yes/no lines of the information tree.
QString SiNo(bool b) { return b ? QStringLiteral("Si") : QStringLiteral("No"); }

// A library file: in the program folder when there, else the system's.
QString Libreria(const QString& nombre) {
  const QString local = ProgramFolder() + nombre;
  // Only existence is checked; when neither file exists the system path is still returned, and
  // callers' own existence checks then report "No".
  return QFile::exists(local) ? local : QString::fromLatin1(kLibDir) + nombre;
}

}  // namespace

TfAcercade::TfAcercade(QWidget* parent) : QDialog(parent) {
  HourGlass wait;
  setObjectName("TfAcercade");
  setWindowTitle(QStringLiteral("Acerca de ") + klConfig->Distribuidor.NomComercial);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");

  // "Acerca de"
  TabAcercade = new QWidget;
  TabAcercade->setObjectName("TabAcercade");
  // LlenaArbol computes this same version text again for its first group.
  const QString version = TrimVersionZeros(FileVersionText(QApplication::applicationFilePath()));
  Image1 = new QLabel(TabAcercade);
  Image1->setObjectName("Image1");
  Image1->setPixmap(QIcon(QStringLiteral(":/icons/logo.svg")).pixmap(96, 96));
  Image1->setCursor(Qt::PointingHandCursor);
  Image1->setToolTip(klConfig->Distribuidor.UrlLarga);
  // The filter makes the logo clickable; a released mouse button opens the URL held in its
  // tooltip.
  Image1->installEventFilter(this);
  LbVersion = new QLabel(QStringLiteral("Versión ") + version, TabAcercade);
  LbVersion->setObjectName("LbVersion");
  LbRegistro = new QLabel(klConfig->GetRnom(), TabAcercade);
  LbRegistro->setObjectName("LbRegistro");
  // The support-end year is worked out by acercade::FinSoporte from the version text.
  LbSoporte = new QLabel(QStringLiteral("El soporte de esta versión finaliza el 31/12/%1").arg(acercade::FinSoporte(version)),
                         TabAcercade);
  LbSoporte->setObjectName("LbSoporte");
  auto* btOk = MakePushButton(TabAcercade, "BtOk", QStringLiteral("Ok"));
  connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
  auto* la = new QHBoxLayout(TabAcercade);
  la->addWidget(Image1, 0, Qt::AlignTop);
  auto* lat = new QVBoxLayout;
  lat->addWidget(LbVersion);
  lat->addWidget(LbRegistro);
  lat->addWidget(LbSoporte);
  lat->addStretch();
  lat->addWidget(btOk, 0, Qt::AlignRight);
  la->addLayout(lat, 1);
  PageControl1->addTab(TabAcercade, QStringLiteral("Acerca de"));

  // "más información"
  TabInfo = new QWidget;
  TabInfo->setObjectName("TabInfo");
  TreeView1 = new QTreeWidget(TabInfo);
  TreeView1->setObjectName("TreeView1");
  TreeView1->setHeaderHidden(true);
  BtCopiar = MakePushButton(TabInfo, "BtCopiar", QStringLiteral("Copiar al portapapeles"));
  connect(BtCopiar, &QPushButton::clicked, this, [this] { CopiarAlPortapapeles(); });
  auto* li = new QVBoxLayout(TabInfo);
  li->addWidget(TreeView1, 1);
  li->addWidget(BtCopiar, 0, Qt::AlignLeft);
  PageControl1->addTab(TabInfo, QStringLiteral("más información"));

  // Each connection tab gets its own dataset, grid and buttons through the out-parameters; only
  // one of them stays visible.
  TabUsuarios = CreaUsuarios(false, &DBGridUsuarios, &BtFinalizar, &BtActualizar);
  TabUsuarios->setObjectName("TabUsuarios");
  PageControl1->addTab(TabUsuarios, QStringLiteral("Usuarios"));
  TabUsuarios4 = CreaUsuarios(true, &DBGridUsuarios4, &BtFinalizar4, &BtActualizar4);
  TabUsuarios4->setObjectName("TabUsuarios4");
  PageControl1->addTab(TabUsuarios4, QStringLiteral("Usuarios"));

  TabVarios = new QWidget;
  TabVarios->setObjectName("TabVarios");
  BtArreglarFacturas = MakePushButton(TabVarios, "BtArreglarFacturas", QStringLiteral("Arreglar facturas"));
  connect(BtArreglarFacturas, &QPushButton::clicked, this, [this] { TfFixFacturas(this).exec(); });
  auto* lv = new QVBoxLayout(TabVarios);
  lv->addWidget(BtArreglarFacturas, 0, Qt::AlignLeft);
  lv->addStretch();
  PageControl1->addTab(TabVarios, QStringLiteral("Varios"));

  TabNoVisible = new QWidget;
  TabNoVisible->setObjectName("TabNoVisible");
  MemoNoVisible = new QPlainTextEdit(TabNoVisible);
  MemoNoVisible->setObjectName("MemoNoVisible");
  (new QVBoxLayout(TabNoVisible))->addWidget(MemoNoVisible);
  PageControl1->addTab(TabNoVisible, QStringLiteral("No visible"));

  // NoVisible is never shown; CopiarAlPortapapeles uses its memo as a buffer.
  PageControl1->setTabVisible(PageControl1->indexOf(TabVarios), false);
  PageControl1->setTabVisible(PageControl1->indexOf(TabNoVisible), false);
  PageControl1->setCurrentIndex(0);

  // The server's on-disk structure is stored in klConfig before LlenaArbol runs, so the
  // information tree shows these values; running LlenaArbol earlier would print the old ones.
  const acercade::TOds ods = acercade::LeerOds();
  klConfig->Osd.Major = ods.major;
  klConfig->Osd.Minor = ods.minor;
  swServidorNuevo = ods.major >= 13;
  // A major of 13 or above hides TabUsuarios and keeps the tab with the host column; a major of
  // 12, for example, hides TabUsuarios4.
  PageControl1->setTabVisible(PageControl1->indexOf(swServidorNuevo ? TabUsuarios : TabUsuarios4), false);

  LlenaArbol();
  // Connection data is loaded only when a connection tab becomes current, and again on each return
  // to it.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int i) {
    QWidget* w = PageControl1->widget(i);
    if (w == TabUsuarios || w == TabUsuarios4) Actualizar();
    if (w == TabInfo) TreeView1->setFocus();
  });
  auto* sc = new QShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F), this);
  sc->setContext(Qt::WindowShortcut);
  connect(sc, &QShortcut::activated, this, [this] { ActivarVarios(); });
  // Only the user with id -1 may end connections.
  const bool admin = klConfig->Usuario.Id == -1;
  BtFinalizar->setEnabled(admin);
  BtFinalizar4->setEnabled(admin);
  BtArreglarFacturas->setEnabled(admin);  // the invoice repair is for the administrator

  auto* lay = new QVBoxLayout(this);
  lay->addWidget(PageControl1);
  resize(720, 520);
}

TfAcercade::~TfAcercade() = default;

// Builds one connection tab and returns its grid and buttons through the pointer arguments; nuevo
// selects the dataset and adds the host column.
QWidget* TfAcercade::CreaUsuarios(bool nuevo, TklDBGrid** grid, QPushButton** finalizar, QPushButton** actualizar) {
  auto* tab = new QWidget;
  auto* g = new TklDBGrid(tab);
  g->setObjectName(nuevo ? "DBGridUsuarios4" : "DBGridUsuarios");
  g->SetDataSource(nuevo ? &IbqUsuarios4 : &IbqUsuarios);
  // YO must stay the first column, because the icon delegate is installed on column 0.
  std::vector<db::DataSetModel::Column> cols = {{"YO", QString()},
                                                {"MON$ATTACHMENT_ID", QStringLiteral("ID"), Qt::AlignCenter},
                                                {"MON$REMOTE_ADDRESS", QStringLiteral("Desde")}};
  if (nuevo) cols.push_back({"MON$REMOTE_HOST", QStringLiteral("Host")});
  cols.push_back({"MON$REMOTE_PROCESS", QStringLiteral("Programa")});
  g->DataModel()->SetColumns(cols);
  g->setItemDelegateForColumn(0, new YoDelegate(g));
  g->setColumnWidth(0, 30);
  g->horizontalHeader()->setStretchLastSection(true);
  *finalizar = MakePushButton(tab, nuevo ? "BtFinalizar4" : "BtFinalizar", QStringLiteral("Finalizar proceso"));
  connect(*finalizar, &QPushButton::clicked, this, [this] { Guarded([this] { FinalizarProceso(); }); });
  *actualizar = MakePushButton(tab, nuevo ? "BtActualizar4" : "BtActualizar", QStringLiteral("Actualizar"));
  connect(*actualizar, &QPushButton::clicked, this, [this] { Actualizar(); });
  auto* l = new QVBoxLayout(tab);
  l->addWidget(g, 1);
  auto* b = new QHBoxLayout;
  b->addWidget(*actualizar);
  b->addWidget(*finalizar);
  b->addStretch();
  l->addLayout(b);
  *grid = g;
  return tab;
}

void TfAcercade::LlenaArbol() {
  TreeView1->clear();
  const char* const iconos[] = {":/admin/icons/doctor.svg", ":/admin/icons/node.svg", ":/admin/icons/active.svg",
                                ":/admin/icons/node-selected.svg", ":/admin/icons/data-protection.svg"};
  int grupo = 0;
  // Each call adds one top-level group with its lines as children; the group counter picks the
  // next of the five icons and wraps with modulo 5.
  auto nodo = [&](const QString& titulo, const QStringList& lineas) {
    auto* top = new QTreeWidgetItem(TreeView1, {titulo});
    top->setIcon(0, QIcon(QString::fromLatin1(iconos[grupo++ % 5])));
    for (const QString& l : lineas) new QTreeWidgetItem(top, {l});
  };
  const QString version = TrimVersionZeros(FileVersionText(QApplication::applicationFilePath()));
  nodo(QStringLiteral("Kalvendra"),
       {QStringLiteral("Versión ") + version, klConfig->GetRnom(),
        QStringLiteral("Carpeta de instalación del programa : ") + WithoutTrailingSlash(ProgramFolder()),
        QStringLiteral("BD : ") + klIni.MainDbPath(), QStringLiteral("BD documentos : ") + klIni.DocDbPath(),
        QStringLiteral("BD log : ") + klIni.LogDbPath(), QStringLiteral("Plantillas : ") + WithoutTrailingSlash(klIni.Fr3Folder())});

  // This call fills klWinVersion, which the lines below read.
  GetWindowsVersion();
  // Without a primary screen QSize() is used, whose width and height are -1, so the line reads "-1
  // x -1".
  const QSize pantalla = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size() : QSize();
  nodo(QStringLiteral("Windows"),
       {QStringLiteral("Windows : ") + klWinVersion.Windows, QStringLiteral("Edición : ") + klWinVersion.Edition,
        QStringLiteral("Versión : ") + klWinVersion.Version, QStringLiteral("Service Pack : ") + klWinVersion.ServicePack,
        QStringLiteral("Arquitectura : ") + klWinVersion.Arquitectura, QStringLiteral("Nombre : ") + klWinVersion.NombreCompleto,
        QStringLiteral("WinVer : %1.%2").arg(klWinVersion.MajorVersion).arg(klWinVersion.MinorVersion),
        QStringLiteral("Nombre PC : ") + ComputerName(), QStringLiteral("Nombre usuario de Windows : ") + WindowsUserName(),
        QStringLiteral("IP local : ") + LocalIpText(),
        QStringLiteral("Resolución : %1 x %2").arg(pantalla.width()).arg(pantalla.height())});

  QStringList fb{QStringLiteral("ODS : %1.%2").arg(klConfig->Osd.Major).arg(klConfig->Osd.Minor)};
  // The client library in the program folder, as a client installation may carry it; else the server process.
  const QString clienteLocal = ProgramFolder() + QStringLiteral("libfbclient.so");
  const bool hayCliente = QFile::exists(clienteLocal);
  fb << QStringLiteral("libfbclient.so : ") + SiNo(hayCliente);
  // A local client library reports only its own version; otherwise the server process, its path
  // and version, and the system client library are reported.
  if (hayCliente) {
    fb << QStringLiteral("Versión libfbclient.so : ") + FileVersionText(clienteLocal);
  } else {
    const bool servidor = IsExeRunning(QStringLiteral("firebird"));
    fb << QStringLiteral("Servicio firebird : ") + SiNo(servidor);
    if (servidor) {
      const QString path = ProcessExePath(QStringLiteral("firebird"));
      fb << QStringLiteral("Path firebird : ") + path << QStringLiteral("Versión firebird : ") + FileVersionText(path);
    }
    fb << QStringLiteral("Versión cliente Firebird : ") + FileVersionText(Libreria(QStringLiteral("libfbclient.so.2")));
  }
  const qint64 tra = acercade::TransaccionActual();
  // The transaction number, then that number as a percentage of 2147483647 with three decimals;
  // 21474836, for example, shows as 1.000.
  fb << QStringLiteral("Transaction : ") + FormatDecimal(double(tra), 0, true)
     << QStringLiteral("Transaction % : ") + FormatDecimal(double(tra) / 2147483647.0 * 100.0, 3, true);
  nodo(QStringLiteral("Firebird"), fb);

  QStringList tls;
  for (const char* lib : {"libssl.so.3", "libcrypto.so.3"}) {
    const QString file = Libreria(QString::fromLatin1(lib));
    // The short name keeps the first two dot-separated sections, so "libssl.so.3" becomes
    // "libssl.so".
    const QString corto = QString::fromLatin1(lib).section(QLatin1Char('.'), 0, 1);
    const bool hay = QFile::exists(file);
    tls << corto + QStringLiteral(" : ") + SiNo(hay);
    if (hay) tls << QStringLiteral("Versión ") + corto + QStringLiteral(" : ") + FileVersionText(file);
  }
  nodo(QStringLiteral("Correo electrónico"), tls);

  // The group holds every line of the ini file, or a single line saying it does not exist.
  nodo(QStringLiteral("clinora.ini"), QFile::exists(IniFileName()) ? TklIniFile(IniFileName()).Lines()
                                                                    : QStringList{QStringLiteral("No existe clinora.ini")});
  TreeView1->expandAll();
  TreeView1->setCurrentItem(TreeView1->topLevelItem(0));
}

// Copies only the top-level titles and their direct children, one per line in tree order; the memo
// is cleared first, so each copy holds only the current tree.
void TfAcercade::CopiarAlPortapapeles() {
  MemoNoVisible->clear();
  for (int i = 0; i < TreeView1->topLevelItemCount(); ++i) {
    QTreeWidgetItem* top = TreeView1->topLevelItem(i);
    MemoNoVisible->appendPlainText(top->text(0));
    for (int j = 0; j < top->childCount(); ++j) MemoNoVisible->appendPlainText(top->child(j)->text(0));
  }
  QApplication::clipboard()->setText(MemoNoVisible->toPlainText());
  ShowMessage(QStringLiteral("Copiado al portapapeles."), QStringLiteral("Info"), MsgIcon::Information);
}

void TfAcercade::Actualizar() {
  try {
    // The main transaction is released and started again if needed before the dataset for this
    // server kind is reopened. Database errors become a message and are not passed on.
    ReleaseMain();
    Tdm->Ibt.StartIfNeeded();
    Conexiones().Open(acercade::SqlConexiones(swServidorNuevo), acercade::ParamsConexiones());
  } catch (const db::Error& e) {
    MsgAtencion(QStringLiteral("Error: ") + e.ClassName() + QLatin1Char(' ') + e.Message());
  }
}

void TfAcercade::FinalizarProceso() {
  db::DataSet& ds = Conexiones();
  // The dataset's current row, the one selected in the grid, is the connection to end; an inactive
  // or empty set does nothing.
  if (!ds.Active() || ds.IsEmpty()) return;
  // A row with YO equal to 1 is this program's own connection and is refused.
  if (ds.FieldByName("YO").AsInt() == 1) {
    ShowMessage(QStringLiteral("No puede finalizar su propio proceso."), QStringLiteral("Info"), MsgIcon::Information);
    return;
  }
  // No is the default answer.
  if (ShowMessage(QStringLiteral("Atención : si finaliza un proceso se perderán todos los datos pendientes de guardar.\n\n"
                                 "¿ Seguro que quiere finalizar ese proceso ?"),
                  QStringLiteral("¿ Seguro ?"), MsgIcon::Question, mbYes | mbNo, mbNo) != mbYes)
    return;
  {
    HourGlass wait;
    QString error;
    // A failure is shown, but the wait and the refresh still follow.
    if (!acercade::FinalizarConexion(ds.FieldByName("MON$ATTACHMENT_ID").AsInt64(), &error)) MsgError(error);
    QElapsedTimer t;
    t.start();
    // For two seconds, events are processed in 50 ms slices with 20 ms sleeps in between, so the
    // window stays responsive while the server drops the connection before the list is reloaded.
    while (t.elapsed() < 2000) {
      QApplication::processEvents(QEventLoop::AllEvents, 50);
      QThread::msleep(20);
    }
  }
  Actualizar();
}

void TfAcercade::ActivarVarios() {
  const int i = PageControl1->indexOf(TabVarios);
  // Showing the tab again has no effect, and the message appears only the first time.
  if (PageControl1->isTabVisible(i)) return;
  PageControl1->setTabVisible(i, true);
  MsgAtencion(QStringLiteral("Se ha activado la pestaña Varios"), MsgIcon::Information);
}

void TfAcercade::ClicLogo() { UrlOpener()(QUrl(Image1->toolTip())); }

bool TfAcercade::eventFilter(QObject* o, QEvent* e) {
  // The event is never consumed; it always goes on to the base filter.
  if (o == Image1 && e->type() == QEvent::MouseButtonRelease) ClicLogo();
  return QDialog::eventFilter(o, e);
}

void TfAcercade::done(int r) {
  // The main transaction is released before the dialog closes, whatever the result.
  Guarded([] { ReleaseMain(); });
  QDialog::done(r);
}
