/*
 * A delegate repaints each item's text area over the standard item and passes presses left of
 * kCheckArea to the default editing. It emits OnClickCheck only when that editing actually changed
 * the state. The list's own press handler toggles an item when its text is clicked. A rowsInserted
 * connection makes every new item checkable, however it was added. The bulk operations go through
 * SetAll and SetChecked and never emit OnClickCheck.
 */
#include "core/widgets/tklchecklistbox.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

class TklCheckListDelegate : public QStyledItemDelegate {
 public:
  explicit TklCheckListDelegate(TklCheckListBox* list) : QStyledItemDelegate(list), list_(list) {}

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyledItemDelegate::paint(p, option, index);
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* w = opt.widget;
    const QStyle* style = w ? w->style() : nullptr;
    if (!style) return;
    // Only the text rectangle is painted over the default drawing, so the box stays as drawn while
    // the text gets a solid background: CheckedColor when checked, the palette's base colour
    // otherwise.
    const QRect r = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, w);
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    p->save();
    p->fillRect(r, checked ? TklCheckListBox::CheckedColor() : opt.palette.color(QPalette::Base));
    p->setPen(Qt::black);
    p->setFont(opt.font);
    p->drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, index.data(Qt::DisplayRole).toString());
    p->restore();
  }

  // The box answers presses left of the check area only; the text is the list's business.
  bool editorEvent(QEvent* e, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
    switch (e->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(e)->position().x() >= TklCheckListBox::kCheckArea) return false;
        break;
      default: break;
    }
    // The state is compared before and after the default handling, so OnClickCheck fires only on a
    // real change, not on every event the delegate consumes.
    const QVariant before = index.data(Qt::CheckStateRole);
    const bool done = QStyledItemDelegate::editorEvent(e, model, option, index);
    if (index.data(Qt::CheckStateRole) != before) Q_EMIT list_->OnClickCheck();
    return done;
  }

 private:
  TklCheckListBox* list_;
};

TklCheckListBox::TklCheckListBox(QWidget* parent) : QListWidget(parent) {
  setUniformItemSizes(true);
  setItemDelegate(new TklCheckListDelegate(this));
  // Items added in any way get a box.
  connect(model(), &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
    for (int i = first; i <= last; ++i) {
      QListWidgetItem* it = item(i);
      it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
      // An item that already has a state keeps it; any other starts unchecked, so checkState is
      // always defined.
      if (!it->data(Qt::CheckStateRole).isValid()) it->setCheckState(Qt::Unchecked);
    }
  });
}

bool TklCheckListBox::Checked(int i) const {
  const QListWidgetItem* it = item(i);
  return it && it->checkState() == Qt::Checked;
}

void TklCheckListBox::SetChecked(int i, bool v) {
  if (QListWidgetItem* it = item(i)) it->setCheckState(v ? Qt::Checked : Qt::Unchecked);
}

void TklCheckListBox::SetAll(int mode) {
  // Mode 2 inverts each item, 1 checks all, 0 unchecks all; for example, checked, unchecked
  // becomes unchecked, checked under mode 2.
  for (int i = 0; i < count(); ++i) SetChecked(i, mode == 2 ? !Checked(i) : mode == 1);
  viewport()->update();
}

void TklCheckListBox::CheckAll() { SetAll(1); }
void TklCheckListBox::CheckNone() { SetAll(0); }
void TklCheckListBox::CheckInvert() { SetAll(2); }

void TklCheckListBox::mousePressEvent(QMouseEvent* e) {
  QListWidget::mousePressEvent(e);
  // The base handler runs first for selection and the current item; only a left press at x >=
  // kCheckArea toggles here, since the box part belongs to the delegate.
  if (e->button() != Qt::LeftButton || e->position().x() < kCheckArea) return;
  if (QListWidgetItem* it = itemAt(e->position().toPoint())) {
    it->setCheckState(it->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    Q_EMIT OnClickCheck();
  }
}
