/*
 * Edits menu rights one menu node at a time. The tree lists every node of tree_, and the check
 * list lists the users loaded in FormShow; a tick means the user is not denied that node. Choosing
 * a node, by click or through SelectNode, first offers to save pending edits. Tv1Change then
 * reloads the ticks from rights_ and snapshots them in arAnterior. BbGuardarClick writes only the
 * users whose tick differs from that snapshot. NodoAnterior, arAnterior and the enabled state of
 * BbGuardar together form the unsaved-changes state, so they must change together.
 */
#include "admin/tfaccesomenu.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "admin/adminresources.h"
#include "core/controlhelpers.h"
#include "core/dbhelpers.h"
#include "core/filehelpers.h"
#include "core/msgbox.h"
#include "core/release.h"
#include "core/tdm.h"
#include "core/widgets/tklchecklistbox.h"
#include "core/widgets/tklformutils.h"

namespace {

// Only the node whose users are currently listed carries the selected icon; Tv1Change moves it
// from the old item to the new one.
QIcon NodeIcon(bool selected) {
  return QIcon(selected ? QStringLiteral(":/admin/icons/node-selected.svg") : QStringLiteral(":/admin/icons/node.svg"));
}

}  // namespace

TfAccesomenu::TfAccesomenu(QWidget* parent) : QDialog(parent) {
  setObjectName("TfAccesomenu");
  setWindowTitle(QStringLiteral("Acceso a menú"));
  InitAdminResources();
  GbArbol = new QGroupBox(this);
  GbArbol->setObjectName("GbArbol");
  Tv1 = new QTreeWidget(GbArbol);
  Tv1->setObjectName("Tv1");
  Tv1->setHeaderHidden(true);
  (new QVBoxLayout(GbArbol))->addWidget(Tv1);
  GbUsuarios = new QGroupBox(QStringLiteral(" Usuarios "), this);
  GbUsuarios->setObjectName("GbUsuarios");
  ClbUsuarios = new TklCheckListBox(GbUsuarios);
  ClbUsuarios->setObjectName("ClbUsuarios");
  ClbUsuarios->setContextMenuPolicy(Qt::CustomContextMenu);
  (new QVBoxLayout(GbUsuarios))->addWidget(ClbUsuarios);
  BbGuardar = MakePushButton(this, "BbGuardar", QStringLiteral("Guardar cambios"));
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  BbGuardar->setEnabled(false);

  auto* lay = new QVBoxLayout(this);
  auto* panes = new QHBoxLayout;
  panes->addWidget(GbArbol, 3);
  panes->addWidget(GbUsuarios, 2);
  lay->addLayout(panes, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(BbGuardar);
  bottom->addWidget(BbSalir);
  lay->addLayout(bottom);
  resize(760, 560);

  const QIcon neutral = NodeIcon(false);
  for (int i = 0; i < tree_.Size(); ++i) {
    const TMenuNode& n = tree_.Node(i);
    // This relies on each parent's index being lower than its children's, so items_[parent]
    // already exists; items_ ends up indexed exactly like tree_.
    auto* item = n.parent < 0 ? new QTreeWidgetItem(Tv1) : new QTreeWidgetItem(items_[size_t(n.parent)]);
    item->setText(0, n.caption);
    item->setIcon(0, neutral);
    // The node index kept in UserRole lets the handlers map an item back to tree_ without
    // searching.
    item->setData(0, Qt::UserRole, i);
    items_.push_back(item);
  }

  connect(Tv1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* cur) {
    // changing_ is set while SelectNode moves the current item itself, so the prompt and reload
    // run once, from SelectNode; a null item is ignored.
    if (changing_ || !cur) return;
    const int node = cur->data(0, Qt::UserRole).toInt();
    // Reselecting the node already shown would reload its ticks and silently drop the edits, so it
    // is skipped.
    if (node == NodoAnterior) return;
    // AskToSave must come before Tv1Change, because it saves against the NodoAnterior and
    // arAnterior of the node being left.
    AskToSave();
    Tv1Change(node);
  });
  // Any tick change marks pending edits; code that fills the list blocks this signal so loading
  // does not enable saving.
  connect(ClbUsuarios, &QListWidget::itemChanged, this, [this] { BbGuardar->setEnabled(true); });
  connect(ClbUsuarios, &QListWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    QMenu m(this);
    // These mode numbers are the ones SetAll takes.
    m.addAction(QStringLiteral("Marcar todos"), this, [this] { SetAll(1); });
    m.addAction(QStringLiteral("Desmarcar todos"), this, [this] { SetAll(0); });
    m.addAction(QStringLiteral("Invertir selección"), this, [this] { SetAll(2); });
    m.exec(ClbUsuarios->viewport()->mapToGlobal(p));
  });
  connect(BbGuardar, &QPushButton::clicked, this, [this] { BbGuardarClick(); });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);
  // The window position is restored from the forms ini; done stores it again.
  TklFormUtils(FormsIniPath()).LoadFormPosition(this, 0);
}

void TfAccesomenu::showEvent(QShowEvent* e) {
  if (!shown_) FormShow();
  QDialog::showEvent(e);
}

void TfAccesomenu::FormShow() {
  shown_ = true;
  // Rights and users are read only once per dialog, on the first show.
  rights_.Load();
  ClbUsuarios->clear();
  arUsuarios.clear();
  db::Query q(Tdm->Ibt);
  {
    // The blocker keeps adding rows from enabling BbGuardar through itemChanged.
    const QSignalBlocker block(ClbUsuarios);
    for (OpenQuery(q, SqlMedicosActivos()); !q.Eof(); q.Next()) {
      ClbUsuarios->addItem(q.FieldByName("NOMBRE").AsString());
      // arUsuarios[i] is the id for list row i; Tv1Change and BbGuardarClick both rely on that
      // alignment.
      arUsuarios.push_back(q.FieldByName("ID").AsInt());
    }
  }
  Tv1->expandAll();
  // NodoAnterior is still -1 here, so no prompt appears and the first node's ticks are loaded.
  if (!items_.empty()) SelectNode(0);
}

void TfAccesomenu::SelectNode(int node) {
  // Same guard as the tree handler: reselecting the shown node keeps its edits.
  if (node == NodoAnterior) return;
  changing_ = true;
  Tv1->setCurrentItem(items_[size_t(node)]);
  changing_ = false;
  AskToSave();
  Tv1Change(node);
}

void TfAccesomenu::AskToSave() {
  // Nothing is asked before a node has been shown, or when BbGuardar is disabled. Answering No
  // drops the edits, since the following Tv1Change overwrites the ticks.
  if (NodoAnterior < 0 || !BbGuardar->isEnabled()) return;
  if (ShowMessage(QStringLiteral("¿ Desea guardar los cambios ?"), QStringLiteral("Tiene cambios sin guardar"),
                  MsgIcon::Question, mbYes | mbNo) == mbYes)
    BbGuardarClick();
}

void TfAccesomenu::Tv1Change(int node) {
  // Only the previously shown item is reset, so at most one item carries the selected icon.
  if (NodoAnterior >= 0) items_[size_t(NodoAnterior)]->setIcon(0, NodeIcon(false));
  items_[size_t(node)]->setIcon(0, NodeIcon(true));
  NodoAnterior = node;
  NombreComponente = tree_.Node(node).name;
  GbArbol->setTitle(tree_.Path(node));
  {
    const QSignalBlocker block(ClbUsuarios);
    // Each user is ticked unless rights_ denies that user id the component name of this node.
    for (int i = 0; i < ClbUsuarios->count(); ++i)
      ClbUsuarios->SetChecked(i, !rights_.Denied(arUsuarios[size_t(i)], NombreComponente));
  }
  ClbUsuarios->viewport()->update();
  // This is the baseline BbGuardarClick compares against.
  arAnterior = Ticks();
  BbGuardar->setEnabled(false);
}

// The ticks in row order, aligned with arUsuarios.
std::vector<bool> TfAccesomenu::Ticks() const {
  std::vector<bool> out;
  for (int i = 0; i < ClbUsuarios->count(); ++i) out.push_back(ClbUsuarios->Checked(i));
  return out;
}

// Mode 1 ticks all, mode 0 unticks all, and any other value inverts each; saving is enabled even
// when nothing actually changes.
void TfAccesomenu::SetAll(int mode) {
  if (mode == 1)
    ClbUsuarios->CheckAll();
  else if (mode == 0)
    ClbUsuarios->CheckNone();
  else
    ClbUsuarios->CheckInvert();
  BbGuardar->setEnabled(true);
}

void TfAccesomenu::BbGuardarClick() {
  // No node has been shown yet, so there is nothing to save.
  if (NodoAnterior < 0) return;
  const std::vector<bool> ticks = Ticks();
  QString error;
  // The changes run as a callback inside rights_.Save; a failure returns false and fills error.
  const bool ok = rights_.Save(
      [&] {
        for (size_t i = 0; i < ticks.size(); ++i) {
          // Unchanged rows are skipped. For example, ticks {1,0,1} against arAnterior {1,1,1}
          // touches only the second user.
          if (ticks[i] == arAnterior[i]) continue;
          // Allowing a node also allows its ancestors, and denying it also denies its descendants.
          if (ticks[i])
            rights_.AllowWithAncestors(tree_, arUsuarios[i], NodoAnterior);
          else
            rights_.DenyWithDescendants(tree_, arUsuarios[i], NodoAnterior);
        }
      },
      &error);
  // On failure the baseline and the enabled button stay as they were, so the edits remain pending
  // and are offered again.
  if (!ok) {
    MsgError(error);
    return;
  }
  // After a successful save the saved ticks become the new baseline.
  arAnterior = ticks;
  BbGuardar->setEnabled(false);
}

void TfAccesomenu::done(int r) {
  // Every way of closing offers to save pending edits before releasing and storing the window
  // position.
  AskToSave();
  ReleaseMain();
  TklFormUtils(FormsIniPath()).SaveFormPosition(this, 0);
  QDialog::done(r);
}
