/*
 * The caller connects Bb and fills Pum. Clicking "..." opens Pum with its top-left corner at that
 * button's, and does nothing while Pum is empty or has been deleted.
 */
#include "core/widgets/tfrbb.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>

#include "core/controlhelpers.h"

TfrBb::TfrBb(QWidget* parent) : QFrame(parent) {
  setObjectName("TfrBb");
  // The menu is only for "..."; no context menu on the frame or its buttons.
  setContextMenuPolicy(Qt::PreventContextMenu);

  Bb = MakePushButton(this, "Bb", QString(), {.autoDefault = true});
  Bb->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  BbDesplegable = MakePushButton(this, "BbDesplegable", QStringLiteral("..."), {.autoDefault = true});
  BbDesplegable->setFixedWidth(20);
  BbDesplegable->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  QFont f = BbDesplegable->font();
  f.setBold(true);
  BbDesplegable->setFont(f);
  Pum = new QMenu(this);
  Pum->setObjectName("Pum");
  connect(BbDesplegable, &QPushButton::clicked, this, &TfrBb::BbDesplegableClick);

  auto* lay = new QHBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  lay->addWidget(Bb, 1);
  lay->addWidget(BbDesplegable);
}

void TfrBb::BbDesplegableClick() {
  // QPointer reads null once the menu is deleted, so this test covers both a deleted and an empty
  // menu.
  if (!Pum || Pum->isEmpty()) return;
  Pum->popup(BbDesplegable->mapToGlobal(QPoint(0, 0)));
}
