/*
 * Keeps the sort state of a grid and ties it to the grid's header through a SortColLink parented
 * to the header. A title click runs ClickTitulo, then ResaltaSortCol, then the reload callback,
 * and mouse moves show a hand over sortable titles. TSortCol holds at most one link, which also
 * dies with the header.
 */
#include "core/widgets/tsortcol.h"

#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTableView>

#include "core/widgets/gridhelpers.h"

namespace {

// Lives on the grid's header: cursor over the titles and title clicks.
class SortColLink : public QObject {
 public:
  SortColLink(TSortCol* sort, QTableView* grid, std::function<void()> recarga)
      : QObject(grid->horizontalHeader()), sort_(sort), grid_(grid), recarga_(std::move(recarga)) {
    QHeaderView* h = grid->horizontalHeader();
    h->setSectionsClickable(true);
    h->setMouseTracking(true);
    h->viewport()->setMouseTracking(true);
    h->viewport()->installEventFilter(this);
    connect(h, &QHeaderView::sectionClicked, this, [this](int logical) {
      // An unsortable column changes nothing, so neither the titles nor the list are redone.
      if (!sort_->ClickTitulo(GridColumnField(grid_, logical))) return;
      sort_->ResaltaSortCol(grid_);
      if (recarga_) recarga_();
    });
  }

  bool eventFilter(QObject* o, QEvent* e) override {
    // Only pointer events: others also come while the grid is being destroyed.
    if (e->type() != QEvent::MouseMove && e->type() != QEvent::Leave) return false;
    QHeaderView* h = grid_->horizontalHeader();
    if (o == h->viewport()) {
      if (e->type() == QEvent::MouseMove) {
        // logicalIndexAt gives -1 past the last section, which falls to the plain cursor.
        const int logical = h->logicalIndexAt(static_cast<QMouseEvent*>(e)->position().toPoint());
        if (logical >= 0 && sort_->EsColOrdenable(GridColumnField(grid_, logical)))
          h->viewport()->setCursor(Qt::PointingHandCursor);
        else
          h->viewport()->unsetCursor();
      } else if (e->type() == QEvent::Leave) {
        h->viewport()->unsetCursor();
      }
    }
    return false;
  }

 private:
  TSortCol* sort_;
  QTableView* grid_;
  std::function<void()> recarga_;
};

// The arrow must not clip the title: a section the user sizes grows to hold both.
void EnsanchaTitulo(QHeaderView* h, int c) {
  if (h->isSectionHidden(c)) return;
  const QHeaderView::ResizeMode mode = h->sectionResizeMode(c);
  if (mode != QHeaderView::Interactive && mode != QHeaderView::Fixed) return;
  const int needed = h->sectionSizeHint(c);
  if (h->sectionSize(c) < needed) h->resizeSection(c, needed);
}

}  // namespace

TSortCol::TSortCol() {
  flechas[0] = FlechaAsc();
  flechas[1] = FlechaDesc();
}

// conexion_ is a QPointer: if the header has already deleted the link, data() is null and the
// delete does nothing.
TSortCol::~TSortCol() { delete conexion_.data(); }

bool TSortCol::EsColOrdenable(const QString& vcol) const { return Columnas.contains(vcol, Qt::CaseInsensitive); }

void TSortCol::ResaltaSortCol(QTableView* vGrid) {
  const int n = vGrid->model() ? vGrid->model()->columnCount() : 0;
  const QColor text = vGrid->palette().color(QPalette::WindowText);
  for (int c = 0; c < n; ++c) {
    QString title = GridColumnTitle(vGrid, c);
    // chop(2) removes the blank and arrow added below, so repeated calls never stack arrows:
    // "Nombre ↓" becomes "Nombre" again.
    if (title.endsWith(flechas[0]) || title.endsWith(flechas[1])) title.chop(2);
    const bool activa = GridColumnField(vGrid, c) == ColActiva;
    if (activa) {
      SetGridTitleColor(vGrid, c, Qt::red);
      title += u' ' + flechas[Desc ? 1 : 0];
    } else {
      SetGridTitleColor(vGrid, c, text);
    }
    SetGridColumnTitle(vGrid, c, title);
    // Widened only after the title holds the arrow, so the section size hint counts it.
    if (activa) EnsanchaTitulo(vGrid->horizontalHeader(), c);
  }
}

QString TSortCol::SortSql() const {
  return QStringLiteral(" order by ") + ColActiva + (Desc ? QStringLiteral(" desc") : QString());
}

bool TSortCol::ClickTitulo(const QString& field) {
  if (!EsColOrdenable(field)) return false;
  if (field == ColActiva) {
    // Example: with "Nombre" active and ascending, another click on "Nombre" makes it descending.
    // A click on "Fecha" then makes "Fecha" active and ascending, and SortSql gives " order by
    // Fecha".
    Desc = !Desc;
  } else {
    ColActiva = field;
    Desc = false;
  }
  return true;
}

void TSortCol::Conecta(QTableView* vGrid, std::function<void()> recarga) {
  // Any earlier link is removed first, so only one set of header handlers acts for this TSortCol.
  delete conexion_.data();
  conexion_ = new SortColLink(this, vGrid, std::move(recarga));
}
