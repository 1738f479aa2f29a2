/*
 * A dialog for laying out the desktop tiles. Its menu bar is a copy of the main window's menus,
 * and picking an item there stores it in miSeleccionado. A later click on a tile writes that
 * item's name into menu_.arConfigEscritorio at the tile's number. Dragging a tile moves its item
 * to another tile, and the × button clears it. The array belongs to the main window and is edited
 * in place; Guardar only writes it out through TdmEscritorio::Save and closes. Tile kEditorTile
 * opens this dialog and refuses every change. An event filter on each tile image turns presses and
 * drops into ImagenMouseDown and DropOnTile.
 */
#include "shell/tfmetro.h"

#include <QAction>
#include <QDrag>
#include <QDropEvent>
#include <QFrame>
#include <QGridLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <map>

#include "core/controlhelpers.h"
#include "core/menumap.h"
#include "core/msgbox.h"
#include "core/tklconfig.h"
#include "shell/tfmenu.h"

namespace {

// Strips the '&' mnemonic markers from a caption, so "&Archivo" becomes "Archivo". It works on a
// copy because remove() changes the string it is called on.
QString Plain(const QString& caption) { return QString(caption).remove(QLatin1Char('&')); }

}  // namespace

// With no parent given, the main window itself becomes the parent.
TfMetro::TfMetro(TfMenu& menu, QWidget* parent) : QDialog(parent ? parent : &menu), menu_(menu) {
  setObjectName("TfMetro");
  setWindowTitle(QStringLiteral("Configuración de escritorio"));
  auto* lay = new QVBoxLayout(this);
  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName("MainMenu1");
  // Keeps the bar inside the dialog on platforms that would otherwise move it to a global menu
  // bar.
  MainMenu1->setNativeMenuBar(false);
  lay->setMenuBar(MainMenu1);

  auto* guide = new QGridLayout;
  const char* steps[][2] = {{"1º", "Seleccione una opción del menú superior"},
                            {"2º", "Seleccione una posición en el escritorio"}};
  for (int i = 0; i < 2; ++i) {
    auto* n = new QLabel(QString::fromUtf8(steps[i][0]), this);
    QFont f = n->font();
    f.setPointSize(f.pointSize() * 2);
    f.setBold(true);
    n->setFont(f);
    guide->addWidget(n, i, 0);
    guide->addWidget(new QLabel(QString::fromUtf8(steps[i][1]), this), i, 1);
  }
  LbSeleccion = new QLabel(this);
  LbSeleccion->setObjectName("LbSeleccion");
  QFont bold = LbSeleccion->font();
  bold.setBold(true);
  LbSeleccion->setFont(bold);
  // The selection label spans both guide rows in column 2, and the stretch gives that column all
  // spare width.
  guide->addWidget(LbSeleccion, 0, 2, 2, 1);
  guide->setColumnStretch(2, 1);
  lay->addLayout(guide);

  auto* grid = new QGridLayout;
  grid->setSpacing(4);
  // Tiles are numbered from 1 and the same number indexes arConfigEscritorio, so element 0 is
  // never touched here. If there were six columns, tile 8 would go to row 1, column 1.
  for (int k = 1; k <= kEditorTile; ++k) {
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("klPanel%1").arg(k));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setMinimumSize(72, 72);
    auto* pl = new QGridLayout(panel);
    auto* image = new TTileImage(k, 64, panel);
    image->setObjectName(QStringLiteral("klImage%1").arg(k));
    image->setFixedSize(64, 64);
    // The filter sends this tile's presses and drops to eventFilter. Without setAcceptDrops no
    // DragEnter or Drop events would arrive.
    image->installEventFilter(this);
    image->setAcceptDrops(true);
    pl->addWidget(image, 0, 0, Qt::AlignCenter);  // kept centred in its cell
    if (k < kEditorTile) {
      auto* del = new QToolButton(panel);
      del->setObjectName(QStringLiteral("klSpeedButton%1").arg(k));
      del->setAutoRaise(true);
      del->setFixedSize(12, 12);
      del->setText(QStringLiteral("×"));
      del->setToolTip(QStringLiteral("Eliminar"));
      // The button is not put in the layout, so it overlays the image's top-left corner.
      del->move(0, 0);
      connect(del, &QToolButton::clicked, this, [this, k] { RemoveTile(k); });
      // This must come after both objects are named: SetCell finds the image and the button by
      // object name.
      SetCell(k, menu_.arConfigEscritorio[size_t(k)].MiName);
    } else {
      // The editor tile has a fixed icon and no delete button, and it is never passed to SetCell.
      image->SetIcon(TileIcon());
      image->setToolTip(QStringLiteral("Configuración de escritorio"));
    }
    grid->addWidget(panel, (k - 1) / kTileColumns, (k - 1) % kTileColumns);
  }
  for (int r = 0; r < kTileRows; ++r) grid->setRowStretch(r, 1);
  for (int c = 0; c < kTileColumns; ++c) grid->setColumnStretch(c, 1);
  lay->addLayout(grid, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  BbGuardar = MakePushButton(this, "BbGuardar", QStringLiteral("Guardar"));
  connect(BbGuardar, &QPushButton::clicked, this, [this] { BbGuardarClick(); });
  buttons->addWidget(BbGuardar);
  lay->addLayout(buttons);

  // Runs with miSeleccionado still null, so the label opens with the red prompt.
  BuildMenu();
  ShowSelection();
  resize(800, 560);
}

QToolButton* TfMetro::Boton(int k) const { return findChild<QToolButton*>(QStringLiteral("klSpeedButton%1").arg(k)); }
TTileImage* TfMetro::Imagen(int k) const { return findChild<TTileImage*>(QStringLiteral("klImage%1").arg(k)); }

QAction* TfMetro::Opcion(const QString& name) const {
  // Skips actions that open a submenu, so only pickable items are returned.
  for (QAction* a : MainMenu1->findChildren<QAction*>(name))
    if (!a->menu()) return a;
  return nullptr;
}

// A copy of the main window's visible menus, three levels deep; the administrator's menu only for him.
void TfMetro::BuildMenu() {
  // Copied menus are keyed by name so later entries can find their parent. An entry whose parent
  // was not copied before it is dropped, so MainMenuMap must list each menu ahead of its items. A
  // hidden or missing menu drops its whole subtree this way.
  std::map<QString, QMenu*> menus;
  const bool admin = klConfig->Usuario.Id == -1;
  for (const MenuEntry& e : MainMenuMap()) {
    const QString name = QString::fromLatin1(e.name);
    QAction* source = menu_.Item(name);
    if (!source || !source->isVisible()) continue;
    if (!e.parent) {
      if (!admin && name == QLatin1String("miAdministrador")) continue;
      QMenu* m = MainMenu1->addMenu(source->text());
      m->setObjectName(name);
      menus[name] = m;
      continue;
    }
    auto parent = menus.find(QString::fromLatin1(e.parent));
    if (parent == menus.end()) continue;  // under a menu that is not copied
    if (source->isSeparator()) {
      parent->second->addSeparator();
    } else if (e.submenu) {
      QMenu* m = parent->second->addMenu(source->text());
      m->setObjectName(name);
      menus[name] = m;
    } else {
      QAction* a = parent->second->addAction(source->text());
      a->setObjectName(name);
      // A disabled copy never emits triggered, so items the main window disables cannot be picked.
      a->setEnabled(source->isEnabled());
      connect(a, &QAction::triggered, this, [this, a] { SelectMenuOption(a); });
    }
  }
}

void TfMetro::SelectMenuOption(QAction* item) {
  miSeleccionado = item;
  ShowSelection();
}

// Builds the path by walking MenuParent from the picked item up to an empty name, prepending each
// caption. An item two levels down shows as "Menu : Submenu : Item".
void TfMetro::ShowSelection() {
  if (!miSeleccionado) {
    LbSeleccion->setText(QStringLiteral("No ha seleccionado una opción del menú"));
    LbSeleccion->setStyleSheet("color: red;");
    return;
  }
  QStringList path;
  for (QString name = miSeleccionado->objectName(); !name.isEmpty(); name = MenuParent(name))
    path.prepend(Plain(menu_.Item(name)->text()));
  LbSeleccion->setText(path.join(QStringLiteral(" : ")));
  LbSeleccion->setStyleSheet("color: green;");
}

// An empty name clears the icon and tooltip and hides the delete button. Boton returns null for a
// tile without one.
void TfMetro::SetCell(int k, const QString& item) {
  TTileImage* image = Imagen(k);
  image->SetIcon(item.isEmpty() ? QIcon() : TileIcon(item));
  QAction* a = item.isEmpty() ? nullptr : menu_.Item(item);
  image->setToolTip(a ? Plain(a->text()) : QString());
  if (QToolButton* b = Boton(k)) b->setVisible(!item.isEmpty());
}

void TfMetro::EditorTileRefused() {
  ShowMessage(QStringLiteral("Este icono no se puede modificar.\n\nEs el que se utiliza para acceder a esta pantalla."),
              QStringLiteral("Info"), MsgIcon::Information);
}

// There are three outcomes. The editor tile is refused. With an item picked, the item is placed
// here and the pick is cleared, so each pick places one tile. Otherwise the result is true only
// for a non-empty tile, which is what lets eventFilter start a drag.
bool TfMetro::ImagenMouseDown(int k) {
  TagActual = k;
  if (k == kEditorTile) {
    EditorTileRefused();
    return false;
  }
  if (miSeleccionado) {
    const QString item = miSeleccionado->objectName();
    menu_.arConfigEscritorio[size_t(k)].MiName = item;
    SetCell(k, item);
    miSeleccionado = nullptr;
    ShowSelection();
    return false;
  }
  return !Imagen(k)->Empty();
}

// A move overwrites the target. If tile 3 holds X and tile 5 holds Y, dropping 3 on 5 leaves X in
// 5 and 3 empty, and Y is gone. Both tags are recorded even when the drop is refused.
void TfMetro::DropOnTile(int source, int target) {
  TagActual = target;
  TagAnterior = source;
  if (source == target) return;
  if (target == kEditorTile) {
    EditorTileRefused();
    return;
  }
  if (!Imagen(target)) {
    MsgInfo(QStringLiteral(" No se encuentra la imagen actual "));
    return;
  }
  if (!Imagen(source) || source == kEditorTile) {
    MsgInfo(QStringLiteral(" No se encuentra la imagen anterior "));
    return;
  }
  const QString item = menu_.arConfigEscritorio[size_t(source)].MiName;
  menu_.arConfigEscritorio[size_t(target)].MiName = item;
  menu_.arConfigEscritorio[size_t(source)].MiName.clear();
  SetCell(target, item);
  SetCell(source, QString());
}

void TfMetro::RemoveTile(int k) {
  menu_.arConfigEscritorio[size_t(k)].MiName.clear();
  SetCell(k, QString());
}

// When the save fails, the dialog stays open with its edits still in the array. Only success
// closes it.
void TfMetro::BbGuardarClick() {
  QString error;
  // Tiles the desktop leaves out for this user here (a denied item, a window still to come) stay.
  auto notShown = [this](const QString& item) { return menu_.Item(item) && !menu_.ItemUsable(item); };
  if (!TdmEscritorio::Save(klConfig->Usuario.Id, menu_.arConfigEscritorio, &error, notShown)) {
    MsgError(error);
    return;
  }
  accept();
}

// Each press on a tile is consumed, whatever the button. exec() blocks until the drag ends, and
// DropOnTile runs inside it when the target tile receives Drop.
bool TfMetro::eventFilter(QObject* o, QEvent* e) {
  auto* image = qobject_cast<TTileImage*>(o);
  if (!image) return QDialog::eventFilter(o, e);
  switch (e->type()) {
    case QEvent::MouseButtonPress:
      if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton && ImagenMouseDown(image->Tag)) {
        auto* drag = new QDrag(image);
        auto* mime = new QMimeData;
        // The tile number travels as decimal text, so tile 12 is sent as "12" and read back with
        // toInt().
        mime->setData(kMimeTile, QByteArray::number(image->Tag));
        drag->setMimeData(mime);
        drag->setPixmap(image->pixmap());
        drag->exec(Qt::MoveAction);
      }
      return true;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* d = static_cast<QDropEvent*>(e);
      // Accepting here is what makes the Drop event follow. Drags of other data are refused.
      if (d->mimeData()->hasFormat(kMimeTile)) d->acceptProposedAction();
      return true;
    }
    case QEvent::Drop: {
      auto* d = static_cast<QDropEvent*>(e);
      if (!d->mimeData()->hasFormat(kMimeTile)) return true;
      d->acceptProposedAction();
      DropOnTile(d->mimeData()->data(kMimeTile).toInt(), image->Tag);
      return true;
    }
    default:
      return QDialog::eventFilter(o, e);
  }
}
