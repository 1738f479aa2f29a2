/*
 * Shows a DataSet in a table through a DataSetModel the grid owns, and keeps the selected row and
 * the dataset's current record in step both ways. A record change reported by the model moves the
 * selection in FollowDataSet, and a row picked by the user moves the dataset in CurrentRowChanged.
 * The syncing_ flag stops each of them from echoing back into the other. Cell painting goes
 * through CellDelegate, which lets OnDrawCellBackground handlers draw between the background and
 * the text.
 */
#include "core/widgets/tkldbgrid.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

#include "core/guard.h"
#include "core/msgbox.h"

namespace {

// Paints the cell background, lets the grid's handler paint over it, then the contents.
class CellDelegate : public QStyledItemDelegate {
 public:
  explicit CellDelegate(TklDBGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* w = opt.widget;
    QStyle* style = w ? w->style() : grid_->style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, p, w);
    const bool selected = opt.state & QStyle::State_Selected;
    // The colour passed to the handler is the one the panel was painted with: an explicit
    // background brush first, then the alternate or base palette colour. A selected cell uses the
    // highlight colour of the active or inactive group instead.
    QColor color = opt.backgroundBrush.style() != Qt::NoBrush ? opt.backgroundBrush.color()
                   : (opt.features & QStyleOptionViewItem::Alternate) ? opt.palette.color(QPalette::AlternateBase)
                                                                         : opt.palette.color(QPalette::Base);
    if (selected)
      color = opt.palette.color(opt.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive,
                                QPalette::Highlight);
    // Saving and restoring the painter keeps any pen, brush or clip that a handler sets from
    // reaching the text drawing.
    p->save();
    Q_EMIT grid_->OnDrawCellBackground(p, opt.rect, color, opt.state, index.column(), index.row());
    p->restore();
    // The contents over whatever background is there now.
    QStyleOptionViewItem text = opt;
    // Without the brush and the Alternate flag, drawControl does not repaint a background over
    // what the handler drew.
    text.backgroundBrush = Qt::NoBrush;
    text.features &= ~QStyleOptionViewItem::Alternate;
    // A selected cell keeps the highlighted text colour, while its Selected state is cleared so
    // the style paints no second highlight over the handler's work.
    if (selected) {
      text.palette.setColor(QPalette::Text, opt.palette.color(QPalette::HighlightedText));
      text.state &= ~QStyle::State_Selected;
    }
    style->drawControl(QStyle::CE_ItemViewItem, &text, p, w);
  }

 private:
  TklDBGrid* grid_;
};

}  // namespace

TklDBGrid::TklDBGrid(QWidget* parent) : QTableView(parent) {
  setItemDelegate(new CellDelegate(this));
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Row height is the font's line height plus 6 pixels.
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] { Q_EMIT OnColResize(); });
}

TklDBGrid::~TklDBGrid() {
  // Detaches the view before model_ is destroyed with the members, so the view never holds a
  // deleted model.
  setModel(nullptr);
}

void TklDBGrid::SetDataSource(db::DataSet* ds) {
  // The old model is detached before reset deletes it; a null dataset leaves the grid with no
  // model.
  setModel(nullptr);
  model_.reset(ds ? new db::DataSetModel(ds) : nullptr);
  if (!model_) return;
  model_->SetGuard([](const std::function<void()>& f) { Guarded(f); });
  setModel(model_.get());
  connect(model_.get(), &db::DataSetModel::CurrentRowChanged, this, &TklDBGrid::FollowDataSet);
  connect(model_.get(), &QAbstractItemModel::modelReset, this,
          [this] { FollowDataSet(model_->Data() ? model_->Data()->RecNo() : -1); });
  // Connected after setModel, because setModel gives the view a new selection model.
  connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TklDBGrid::CurrentRowChanged);
  FollowDataSet(ds->RecNo());
}

db::DataSet* TklDBGrid::DataSource() const { return model_ ? model_->Data() : nullptr; }

void TklDBGrid::FollowDataSet(int row) {
  if (syncing_ || !model_) return;
  syncing_ = true;
  // A row outside the model, such as -1 from a model reset with no dataset, clears the selection;
  // otherwise the current column is kept. syncing_ stops the resulting currentRowChanged from
  // moving the dataset again.
  if (row >= 0 && row < model_->rowCount()) {
    const int col = currentIndex().isValid() ? currentIndex().column() : 0;
    setCurrentIndex(model_->index(row, col));
    scrollTo(model_->index(row, col));
  } else {
    selectionModel()->clear();
  }
  syncing_ = false;
}

void TklDBGrid::CurrentRowChanged(const QModelIndex& current, const QModelIndex&) {
  db::DataSet* ds = model_ ? model_->Data() : nullptr;
  if (syncing_ || !ds || !current.isValid() || current.row() == ds->RecNo()) return;
  syncing_ = true;
  try {
    // MoveTo may fail while leaving the row; the error is shown and the dataset stays where it
    // was. syncing_ also makes FollowDataSet ignore the model's CurrentRowChanged emitted during
    // the move.
    ds->MoveTo(current.row());
  } catch (const std::exception& e) {
    MsgError(QString::fromUtf8(e.what()));  // the row being left could not be saved
  }
  syncing_ = false;
  // Called after syncing_ is cleared, so the selection lands on the record the dataset is really
  // on, e.g. back on the old row when the move failed.
  FollowDataSet(ds->RecNo());
}
