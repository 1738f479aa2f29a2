/*
 * Shows the whole menu tree, with a check box per node, for the single user vIdUsu, which must be
 * set before the first show. ticks_ is the model: FormShow fills it from rights_, and ShowTicks
 * copies it onto the boxes. A click goes through SetTick, where tree_.SetTick may also change
 * related nodes before every box is repainted. BbGuardarClick hands ticks_ to rights_.SaveUser and
 * closes the dialog on success.
 */
#include "admin/tfaccesos.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <optional>

#include "core/controlhelpers.h"
#include "core/hourglass.h"
#include "core/msgbox.h"

TfAccesos::TfAccesos(QWidget* parent) : QDialog(parent) {
  setObjectName("TfAccesos");
  LbNota = new QLabel(QStringLiteral("Puede impedir el acceso a determinadas opciones del menú. Para ello, desmarque la "
                                     "casilla correspondiente"),
                      this);
  LbNota->setObjectName("LbNota");
  LbNota->setWordWrap(true);
  Tv1 = new QTreeWidget(this);
  Tv1->setObjectName("Tv1");
  Tv1->setHeaderHidden(true);
  Tv1->setContextMenuPolicy(Qt::CustomContextMenu);
  BbGuardar = MakePushButton(this, "BbGuardar", QStringLiteral("Guardar Configuración"));
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(LbNota);
  lay->addWidget(Tv1, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(BbGuardar);
  bottom->addWidget(BbSalir);
  lay->addLayout(bottom);
  resize(420, 600);

  // The tree in menu order; each item knows its node.
  for (int i = 0; i < tree_.Size(); ++i) {
    const TMenuNode& n = tree_.Node(i);
    // Parents must come before their children in tree_, since items_[parent] has to exist already.
    auto* item = n.parent < 0 ? new QTreeWidgetItem(Tv1) : new QTreeWidgetItem(items_[size_t(n.parent)]);
    item->setText(0, n.caption);
    item->setData(0, Qt::UserRole, i);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // Every node starts ticked, matching the initial ticks_; FormShow overwrites both from the
    // stored rights.
    item->setCheckState(0, Qt::Checked);
    items_.push_back(item);
  }
  // ticks_ is indexed by node, like items_.
  ticks_.assign(size_t(tree_.Size()), true);

  connect(Tv1, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
    // filling_ is set while ShowTicks writes the boxes; without it each write would re-enter
    // SetTick.
    if (filling_) return;
    const int node = item->data(0, Qt::UserRole).toInt();
    const bool ticked = item->checkState(0) == Qt::Checked;
    // itemChanged fires for any data change of the item, so only a check state that differs from
    // ticks_ counts as a click.
    if (ticked != ticks_[size_t(node)]) SetTick(node, ticked);
  });
  connect(Tv1, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    QMenu m(this);
    m.addAction(QStringLiteral("Marcar todos"), this, [this] { SetAll(1); });
    m.addAction(QStringLiteral("Desmarcar todos"), this, [this] { SetAll(0); });
    m.addAction(QStringLiteral("Invertir selección"), this, [this] { SetAll(2); });
    m.exec(Tv1->viewport()->mapToGlobal(p));
  });
  connect(BbGuardar, &QPushButton::clicked, this, [this] { BbGuardarClick(); });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);
}

void TfAccesos::showEvent(QShowEvent* e) {
  if (!shown_) FormShow();
  QDialog::showEvent(e);
}

void TfAccesos::FormShow() {
  shown_ = true;
  HourGlass wait;
  // Only this user's rights are loaded.
  rights_.Load(vIdUsu);
  // A node is ticked unless its name is denied to vIdUsu.
  for (int i = 0; i < tree_.Size(); ++i) ticks_[size_t(i)] = !rights_.Denied(vIdUsu, tree_.Node(i).name);
  ShowTicks();
  Tv1->expandAll();
  if (!items_.empty()) Tv1->setCurrentItem(items_[0]);
}

void TfAccesos::ShowTicks() {
  filling_ = true;
  // Every box is rewritten because SetTick may have changed many entries.
  for (size_t i = 0; i < items_.size(); ++i) items_[i]->setCheckState(0, ticks_[i] ? Qt::Checked : Qt::Unchecked);
  filling_ = false;
}

void TfAccesos::SetTick(int node, bool ticked) {
  // tree_.SetTick updates ticks_ in place and may change entries besides node.
  tree_.SetTick(ticks_, node, ticked);
  ShowTicks();
}

bool TfAccesos::Ticked(int node) const { return ticks_[size_t(node)]; }

void TfAccesos::SetAll(int mode) {
  // Mode 1 makes all true, mode 2 flips each, and any other mode makes all false; this bypasses
  // tree_.SetTick, so no related-node rule applies.
  for (size_t i = 0; i < ticks_.size(); ++i) ticks_[i] = mode == 1 || (mode == 2 && !ticks_[i]);
  ShowTicks();
}

void TfAccesos::BbGuardarClick() {
  // The hourglass is optional so it can end before any message box appears.
  std::optional<HourGlass> wait(std::in_place);
  EnableBitButtons(this, false);
  QString error;
  const bool ok = rights_.SaveUser(tree_, vIdUsu, ticks_, &error);
  EnableBitButtons(this, true);
  wait.reset();
  if (!ok) {
    MsgError(error);
    return;
  }
  // On success the dialog tells the user when the changes take effect and then closes with accept.
  MsgInfo(QStringLiteral("Los cambios se aplicarán la próxima vez que el usuario inicie sesión."));
  accept();
}
