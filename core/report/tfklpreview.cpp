/*
 * Shows a prepared report in a dialog. PageView, a scroll area, stacks the pages in a centred
 * column, draws each page image on demand at the current zoom and keeps the most recent eight.
 * TfklPreview surrounds it with a toolbar built from the option flags (print, PDF, zoom,
 * navigation, thumbnails, close) and a thumbnail list whose icons a zero-interval timer fills in
 * small batches. PageView reports page and zoom changes through callbacks. The dialog copies them
 * into the spin box, list and zoom box with their signals blocked, so that this copying does not
 * navigate again. Input from those widgets comes back through GoToPage and SetZoom, and the first
 * zoom is chosen when the dialog is first shown.
 */
#include "core/report/tfklpreview.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <deque>
#include <map>

#include "core/report/reporthelpers.h"
#include "core/report/tklreport.h"

namespace report {

namespace {
constexpr int kMargin = 12;  // around and between pages, pixels
// The most page images PageView keeps; when full, the one drawn earliest is dropped.
constexpr size_t kCachedPages = 8;
// Ascending steps used by ZoomIn, ZoomOut and the zoom box; the stepping loops rely on this order.
const double kZooms[] = {0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0};
}  // namespace

// Pages one under another, drawn on demand at the zoom and kept for a while.
class PageView : public QAbstractScrollArea {
 public:
  // With Width or Page, Relayout recomputes the zoom from the viewport size on every layout,
  // resizes included.
  enum class Fit { None, Width, Page };

  // doc_ is a reference, so the PreparedReport must outlive the view.
  PageView(const PreparedReport& doc, QWidget* parent) : QAbstractScrollArea(parent), doc_(doc) {
    setObjectName(QStringLiteral("PageView"));
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::OpenHandCursor);
    verticalScrollBar()->setSingleStep(24);
    horizontalScrollBar()->setSingleStep(24);
  }

  // Called with the 0-based index whenever the current page changes.
  std::function<void(int)> onPageChanged;
  std::function<void()> onZoomChanged;
  std::function<void(int)> onStep;  // +1 / -1 zoom steps asked from the keyboard

  double Zoom() const { return zoom_; }
  Fit FitMode() const { return fit_; }
  int Current() const { return current_; }

  // Remembers the current page before the relayout moves the page rects, then scrolls back to it,
  // so zooming keeps the same page on top. The zoom is clamped to 0.1–8.0, but in a fit mode
  // Relayout replaces the value passed.
  void SetZoom(double zoom, Fit fit = Fit::None) {
    const int page = current_;
    fit_ = fit;
    zoom_ = std::clamp(zoom, 0.1, 8.0);
    Relayout();
    if (page >= 0) GoTo(page);
    if (onZoomChanged) onZoomChanged();
  }

  // Clamps the index and scrolls so that the page top sits kMargin below the viewport top.
  // navigating_ keeps scrollContentsBy from picking the most visible page instead. This matters
  // for a short last page, which cannot scroll to the top, so another page would show more.
  void GoTo(int index) {
    if (rects_.empty()) return;
    index = std::clamp(index, 0, int(rects_.size()) - 1);
    navigating_ = true;
    verticalScrollBar()->setValue(rects_[size_t(index)].top() - kMargin);
    navigating_ = false;
    SetCurrent(index);
    viewport()->update();
  }

 protected:
  // Only pages that meet the visible content rect are drawn, so images are rendered lazily here.
  // offset maps content coordinates to viewport coordinates, and the dark rect 3 px down and right
  // is the page shadow.
  void paintEvent(QPaintEvent*) override {
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), QColor(0x80, 0x80, 0x80));
    const QPoint offset(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    const QRect visible = viewport()->rect().translated(-offset);
    for (size_t i = 0; i < rects_.size(); ++i) {
      const QRect& r = rects_[i];
      if (!r.intersects(visible)) continue;
      const QRect on = r.translated(offset);
      p.fillRect(on.translated(3, 3), QColor(0x40, 0x40, 0x40));
      p.drawImage(on, PageImage(int(i)));
    }
  }

  // In a fit mode the zoom is recomputed; otherwise pages are only re-centred and the scroll
  // ranges reset.
  void resizeEvent(QResizeEvent* e) override {
    QAbstractScrollArea::resizeEvent(e);
    if (fit_ != Fit::None)
      SetZoom(zoom_, fit_);
    else
      Relayout();
  }

  // Repaints the whole viewport instead of scrolling pixels, because paintEvent draws from the
  // scroll bar values.
  void scrollContentsBy(int, int) override {
    viewport()->update();
    if (!navigating_) UpdateCurrent();
  }

  // Each wheel notch of 120 units multiplies the zoom by 1.1, so two notches up give 1.21. Any fit
  // mode is dropped because SetZoom defaults to Fit::None.
  void wheelEvent(QWheelEvent* e) override {
    if (e->modifiers() & Qt::ControlModifier) {
      SetZoom(zoom_ * std::pow(1.1, e->angleDelta().y() / 120.0));
      e->accept();
      return;
    }
    QAbstractScrollArea::wheelEvent(e);
  }

  // Left and Right turn pages only when there is nothing to scroll horizontally; otherwise they
  // scroll as usual. Plus and Minus go through onStep so that the dialog applies its step list.
  void keyPressEvent(QKeyEvent* e) override {
    const bool noHScroll = horizontalScrollBar()->maximum() == 0;
    switch (e->key()) {
      case Qt::Key_Home: GoTo(0); return;
      // With no pages this is GoTo(-1), which returns at once because rects_ is empty.
      case Qt::Key_End: GoTo(int(rects_.size()) - 1); return;
      case Qt::Key_Left:
        if (noHScroll) {
          GoTo(current_ - 1);
          return;
        }
        break;
      case Qt::Key_Right:
        if (noHScroll) {
          GoTo(current_ + 1);
          return;
        }
        break;
      case Qt::Key_Plus:
        if (onStep) onStep(1);
        return;
      case Qt::Key_Minus:
        if (onStep) onStep(-1);
        return;
      default: break;
    }
    QAbstractScrollArea::keyPressEvent(e);
  }

  // drag_ holds the last mouse position; each move scrolls against the mouse delta, so the page
  // follows the hand.
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    drag_ = e->position().toPoint();
    dragging_ = true;
    viewport()->setCursor(Qt::ClosedHandCursor);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!dragging_) return;
    const QPoint d = e->position().toPoint() - drag_;
    drag_ = e->position().toPoint();
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - d.x());
    verticalScrollBar()->setValue(verticalScrollBar()->value() - d.y());
  }
  void mouseReleaseEvent(QMouseEvent*) override {
    dragging_ = false;
    viewport()->setCursor(Qt::OpenHandCursor);
  }

 private:
  // At zoom 1 and 96 logical DPI, one page unit maps to one pixel.
  double PixelsPerUnit() const { return zoom_ * logicalDpiX() / 96.0; }

  // Drops the image cache, because page sizes change. In a fit mode the zoom comes from the
  // largest page and the viewport less the margins and 4 px. For example, a room 772 px wide and a
  // page 794 units wide at 96 DPI give a zoom of about 0.972. The pages are then sized at least 1
  // px, centred, and stacked with kMargin gaps, and y ends as the content height.
  void Relayout() {
    cache_.clear();
    order_.clear();
    if (fit_ != Fit::None && !doc_.pages.empty()) {
      QSizeF largest;
      for (const PreparedPage& pg : doc_.pages) largest = largest.expandedTo(pg.SizeUnits());
      const double dpi = logicalDpiX() / 96.0;
      const QSize room = viewport()->size() - QSize(2 * kMargin + 4, 2 * kMargin + 4);
      double z = room.width() / (largest.width() * dpi);
      if (fit_ == Fit::Page) z = std::min(z, room.height() / (largest.height() * dpi));
      zoom_ = std::clamp(z, 0.1, 8.0);
    }
    const double ppu = PixelsPerUnit();
    int width = 0;
    rects_.clear();
    for (const PreparedPage& pg : doc_.pages) {
      const QSizeF s = pg.SizeUnits() * ppu;
      rects_.emplace_back(0, 0, std::max(1, int(std::lround(s.width()))), std::max(1, int(std::lround(s.height()))));
      width = std::max(width, rects_.back().width());
    }
    // The content is at least as wide as the viewport, so narrow pages are centred rather than
    // left-aligned.
    const int contentW = std::max(viewport()->width(), width + 2 * kMargin);
    int y = kMargin;
    for (QRect& r : rects_) {
      r.moveTopLeft(QPoint((contentW - r.width()) / 2, y));
      y += r.height() + kMargin;
    }
    const QSize vp = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, contentW - vp.width()));
    horizontalScrollBar()->setPageStep(vp.width());
    verticalScrollBar()->setRange(0, std::max(0, y - vp.height()));
    verticalScrollBar()->setPageStep(vp.height());
    viewport()->update();
  }

  // Takes the page with the most rows inside the viewport; pages off screen give a negative
  // amount. Ties go to the earlier page because the comparison is strict.
  void UpdateCurrent() {
    const int top = verticalScrollBar()->value(), bottom = top + viewport()->height();
    int best = -1, bestSeen = -1;
    for (size_t i = 0; i < rects_.size(); ++i) {
      const int seen = std::min(bottom, rects_[i].bottom()) - std::max(top, rects_[i].top());
      if (seen > bestSeen) {
        bestSeen = seen;
        best = int(i);
      }
    }
    if (best >= 0) SetCurrent(best);
  }

  // Notifies only on a real change, which keeps the page-changed callbacks from repeating.
  void SetCurrent(int index) {
    if (index == current_) return;
    current_ = index;
    if (onPageChanged) onPageChanged(index);
  }

  // A FIFO cache: when eight images are held, the page inserted first is evicted, whether or not
  // it was just used. The image is rendered at the rect width times the device pixel ratio and
  // tagged with that ratio, so drawImage fits it to the rect and HiDPI screens get full
  // resolution.
  const QImage& PageImage(int i) {
    auto it = cache_.find(i);
    if (it != cache_.end()) return it->second;
    if (order_.size() >= kCachedPages) {
      cache_.erase(order_.front());
      order_.pop_front();
    }
    const double dpr = devicePixelRatioF();
    QImage img = RenderPageImage(doc_.pages[size_t(i)], int(std::lround(rects_[size_t(i)].width() * dpr)));
    img.setDevicePixelRatio(dpr);
    order_.push_back(i);
    return cache_.emplace(i, std::move(img)).first->second;
  }

  const PreparedReport& doc_;
  double zoom_ = 1;
  Fit fit_ = Fit::None;
  std::vector<QRect> rects_;
  // Stays -1 until the first GoTo or UpdateCurrent.
  int current_ = -1;
  bool navigating_ = false, dragging_ = false;
  QPoint drag_;
  // cache_ and order_ always hold the same page indices.
  std::map<int, QImage> cache_;
  std::deque<int> order_;
};

}  // namespace report

using report::PageView;

// When no PDF options are given, the dialog uses its own, titled with the document name and saved
// as name.pdf. Thumbnail items start with only their page number; RenderThumbnails adds the icons
// later. The dialog opens at 90% of the screen height, and at most 1100 px or 90% of the screen
// width.
TfklPreview::TfklPreview(const report::PreparedReport& doc, const TklPreviewOptions& options, TklPdfExport* pdf,
                         QWidget* parent)
    : QDialog(parent), doc_(doc), options_(options), pdf_(pdf) {
  setObjectName(QStringLiteral("TfklPreview"));
  setWindowTitle(QStringLiteral("Vista previa"));
  setWindowFlag(Qt::WindowMaximizeButtonHint);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  if (!pdf_) {
    ownPdf_.Title = doc.name;
    ownPdf_.FileName = doc.name + QStringLiteral(".pdf");
    pdf_ = &ownPdf_;
  }

  view_ = new PageView(doc_, this);
  view_->onPageChanged = [this](int i) { PageShown(i); };
  view_->onZoomChanged = [this] { ZoomShown(); };
  view_->onStep = [this](int step) { step > 0 ? ZoomIn() : ZoomOut(); };

  thumbs_ = new QListWidget(this);
  thumbs_->setObjectName(QStringLiteral("LbMiniaturas"));
  thumbs_->setToolTip(QStringLiteral("Miniaturas de las páginas"));
  thumbs_->setViewMode(QListView::IconMode);
  thumbs_->setFlow(QListView::TopToBottom);
  thumbs_->setWrapping(false);
  thumbs_->setMovement(QListView::Static);
  thumbs_->setResizeMode(QListView::Adjust);
  thumbs_->setIconSize(QSize(96, 128));
  thumbs_->setSpacing(4);
  thumbs_->setFixedWidth(150);
  for (int i = 0; i < doc_.PageCount(); ++i) {
    auto* item = new QListWidgetItem(QString::number(i + 1), thumbs_);
    item->setTextAlignment(Qt::AlignHCenter);
    item->setSizeHint(QSize(120, 150));
  }
  // Skips rows that already match the current page, so mirroring the page into the list never
  // navigates again.
  connect(thumbs_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0 && row != view_->Current()) GoToPage(row);
  });
  thumbs_->setVisible(options_.ThumbnailsVisible && doc_.PageCount() > 0);
  thumbTimer_ = new QTimer(this);
  // An interval of 0 runs one batch each time the event loop is idle.
  thumbTimer_->setInterval(0);
  connect(thumbTimer_, &QTimer::timeout, this, &TfklPreview::RenderThumbnails);

  auto* body = new QHBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  body->addWidget(thumbs_);
  body->addWidget(view_, 1);

  BuildToolBar();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(bar_);
  layout->addLayout(body, 1);

  if (const QScreen* s = QApplication::primaryScreen()) {
    const QSize avail = s->availableSize();
    resize(std::min(1100, avail.width() * 9 / 10), avail.height() * 9 / 10);
  }
  view_->setFocus();
}

TfklPreview::~TfklPreview() = default;

// add creates an action, registers it on the dialog so its shortcut works across the window, and
// puts it on the bar. Buttons with icons, other than close, go into compact_[0] for page
// navigation or compact_[1] for the rest, for FitToolBar to shrink. Button names are "Bt" plus the
// action name without its first two letters, e.g. acImprimir becomes BtImprimir.
void TfklPreview::BuildToolBar() {
  bar_ = new QToolBar(this);
  bar_->setObjectName(QStringLiteral("TbVistaPrevia"));
  bar_->setMovable(false);
  bar_->setIconSize(QSize(20, 20));
  QStyle* st = style();
  auto add = [this](const char* name, const QString& text, const QString& tip, const QIcon& icon,
                    const QList<QKeySequence>& keys, auto slot) {
    auto* a = new QAction(icon, text, this);
    a->setObjectName(QLatin1String(name));
    a->setToolTip(tip);
    a->setShortcuts(keys);
    a->setShortcutContext(Qt::WindowShortcut);
    connect(a, &QAction::triggered, this, slot);
    addAction(a);
    bar_->addAction(a);
    if (auto* b = qobject_cast<QToolButton*>(bar_->widgetForAction(a))) {
      b->setObjectName(QStringLiteral("Bt") + QLatin1String(name).mid(2));
      b->setFocusPolicy(Qt::TabFocus);
      b->setToolButtonStyle(icon.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
      if (!icon.isNull() && qstrcmp(name, "acCerrar") != 0) {
        static const QSet<QByteArray> paginas{"acPrimera", "acAnterior", "acSiguiente", "acUltima"};
        compact_[paginas.contains(name) ? 0 : 1].push_back(b);
      }
    }
    return a;
  };
  // The Buttons flags select the groups; the thumbnail toggle is always added.
  const int b = options_.Buttons;
  if (b & pbPrint)
    add("acImprimir", QStringLiteral("Imprimir"), QStringLiteral("Imprimir el documento (Ctrl+P)"),
        QIcon::fromTheme(QStringLiteral("document-print")), {QKeySequence(Qt::CTRL | Qt::Key_P)}, [this] { Print(); });
  if (b & (pbExportQuick | pbExport))
    add("acExportarPdf", QStringLiteral("PDF"), QStringLiteral("Exportar a PDF (Ctrl+E)"),
        st->standardIcon(QStyle::SP_DialogSaveButton), {QKeySequence(Qt::CTRL | Qt::Key_E)}, [this] { ExportPdf(); });
  if (b & pbZoom) {
    bar_->addSeparator();
    add("acAlejar", QStringLiteral("−"), QStringLiteral("Reducir (Ctrl+-)"), QIcon::fromTheme(QStringLiteral("zoom-out")),
                       {QKeySequence(Qt::CTRL | Qt::Key_Minus)}, &TfklPreview::ZoomOut);
    zoom_ = new QComboBox(this);
    zoom_->setObjectName(QStringLiteral("CbZoom"));
    zoom_->setToolTip(QStringLiteral("Zoom"));
    // Negative data marks the two fit entries, so they cannot clash with the zoom factors from
    // kZooms.
    zoom_->addItem(QStringLiteral("Ancho de página"), -1.0);
    zoom_->addItem(QStringLiteral("Página completa"), -2.0);
    for (double z : report::kZooms) zoom_->addItem(QStringLiteral("%1%").arg(std::lround(z * 100)), z);
    zoom_->setMinimumContentsLength(14);
    // activated fires only on a user choice, not on setCurrentIndex, so ZoomShown does not loop
    // back here.
    connect(zoom_, &QComboBox::activated, this, [this](int i) {
      const double z = zoom_->itemData(i).toDouble();
      if (z == -1.0)
        FitWidth();
      else if (z == -2.0)
        FitPage();
      else
        SetZoom(z);
      view_->setFocus();
    });
    bar_->addWidget(zoom_);
    add("acAcercar", QStringLiteral("+"), QStringLiteral("Ampliar (Ctrl++)"), QIcon::fromTheme(QStringLiteral("zoom-in")),
        {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)}, &TfklPreview::ZoomIn);
  }
  if (b & pbNavigator) {
    bar_->addSeparator();
    add("acPrimera", QStringLiteral("Primera"), QStringLiteral("Primera página (Ctrl+Inicio)"),
        st->standardIcon(QStyle::SP_MediaSkipBackward), {QKeySequence(Qt::CTRL | Qt::Key_Home)}, &TfklPreview::FirstPage);
    add("acAnterior", QStringLiteral("Anterior"), QStringLiteral("Página anterior (Ctrl+RePág)"),
        st->standardIcon(QStyle::SP_ArrowLeft), {QKeySequence(Qt::CTRL | Qt::Key_PageUp), QKeySequence(Qt::ALT | Qt::Key_Left)},
        &TfklPreview::PriorPage);
    page_ = new QSpinBox(this);
    page_->setObjectName(QStringLiteral("SpPagina"));
    page_->setToolTip(QStringLiteral("Página actual: escriba un número y pulse Intro"));
    page_->setRange(1, std::max(1, doc_.PageCount()));
    // Without keyboard tracking, valueChanged fires on Enter or loss of focus, not on each typed
    // digit.
    page_->setKeyboardTracking(false);
    page_->setButtonSymbols(QAbstractSpinBox::NoButtons);
    page_->setAlignment(Qt::AlignRight);
    page_->setMinimumWidth(50);
    connect(page_, &QSpinBox::valueChanged, this, [this](int v) {
      if (v - 1 != view_->Current()) GoToPage(v - 1);
    });
    bar_->addWidget(page_);
    pages_ = new QLabel(QStringLiteral(" de %1 ").arg(doc_.PageCount()), this);
    pages_->setObjectName(QStringLiteral("LbPaginas"));
    bar_->addWidget(pages_);
    add("acSiguiente", QStringLiteral("Siguiente"), QStringLiteral("Página siguiente (Ctrl+AvPág)"),
        st->standardIcon(QStyle::SP_ArrowRight), {QKeySequence(Qt::CTRL | Qt::Key_PageDown), QKeySequence(Qt::ALT | Qt::Key_Right)},
        &TfklPreview::NextPage);
    add("acUltima", QStringLiteral("Última"), QStringLiteral("Última página (Ctrl+Fin)"), st->standardIcon(QStyle::SP_MediaSkipForward),
        {QKeySequence(Qt::CTRL | Qt::Key_End)}, &TfklPreview::LastPage);
  }
  bar_->addSeparator();
  QAction* thumbs = add("acMiniaturas", QStringLiteral("Miniaturas"), QStringLiteral("Mostrar u ocultar las miniaturas (Ctrl+M)"),
                        QIcon(), {QKeySequence(Qt::CTRL | Qt::Key_M)}, [this] {
                          thumbs_->setVisible(!thumbs_->isVisible());
                          if (thumbs_->isVisible()) thumbTimer_->start();
                        });
  thumbs->setCheckable(true);
  // Uses isVisibleTo because the dialog is not shown yet. The next connection re-syncs the check
  // mark after each toggle.
  thumbs->setChecked(thumbs_->isVisibleTo(this));
  connect(thumbs, &QAction::triggered, this, [this, thumbs] { thumbs->setChecked(thumbs_->isVisible()); });
  if (!(b & pbNoClose)) {
    auto* spacer = new QWidget(this);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar_->addWidget(spacer);
    add("acCerrar", QStringLiteral("Cerrar"), QStringLiteral("Cerrar la vista previa (Esc)"), st->standardIcon(QStyle::SP_DialogCloseButton),
        {}, &QDialog::accept);
  }
}

// First gives every compact button its label back. Then, while the bar is wider than its space, it
// drops the labels of the navigation group, then of the rest, stopping as soon as the bar fits.
void TfklPreview::FitToolBar() {
  for (auto& grupo : compact_)
    for (QToolButton* b : grupo) b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  for (auto& grupo : compact_) {
    if (bar_->sizeHint().width() <= bar_->width()) return;
    for (QToolButton* b : grupo) b->setToolButtonStyle(Qt::ToolButtonIconOnly);
  }
}

void TfklPreview::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  FitToolBar();
}

// Runs once, when the viewport width is first known. For example, a widest page of 794 units at 96
// DPI needs 794 + 28 = 822 px; in a 800 px viewport that means fit to width, otherwise zoom 1.
void TfklPreview::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (shown_) return;
  shown_ = true;
  // Real size when the widest page fits, otherwise the page width.
  double widest = 0;
  for (const report::PreparedPage& p : doc_.pages) widest = std::max(widest, p.SizeUnits().width());
  const double need = widest * view_->logicalDpiX() / 96.0 + 2 * report::kMargin + 4;
  // Taken before the zoom changes, so a page chosen before the dialog is shown is kept.
  const int page = CurrentPage();
  if (need > view_->viewport()->width())
    FitWidth();
  else
    SetZoom(1.0);
  GoToPage(page);
  if (thumbs_->isVisible()) thumbTimer_->start();
}

int TfklPreview::PageCount() const { return doc_.PageCount(); }
// Gives 0 before any page has become current.
int TfklPreview::CurrentPage() const { return std::max(0, view_->Current()); }
double TfklPreview::Zoom() const { return view_->Zoom(); }

PreviewResult TfklPreview::Result() const { return {printed_, exported_}; }

// Before the first show the view has not been laid out, so setting the current zoom builds the
// page rects that GoTo needs.
void TfklPreview::GoToPage(int index) {
  if (doc_.pages.empty()) return;
  if (view_->Current() < 0 && !shown_) view_->SetZoom(view_->Zoom());
  view_->GoTo(index);
}
void TfklPreview::FirstPage() { GoToPage(0); }
void TfklPreview::PriorPage() { GoToPage(CurrentPage() - 1); }
void TfklPreview::NextPage() { GoToPage(CurrentPage() + 1); }
void TfklPreview::LastPage() { GoToPage(PageCount() - 1); }

void TfklPreview::SetZoom(double zoom) { view_->SetZoom(zoom); }
void TfklPreview::FitWidth() { view_->SetZoom(view_->Zoom(), PageView::Fit::Width); }
void TfklPreview::FitPage() { view_->SetZoom(view_->Zoom(), PageView::Fit::Page); }

// Moves to the first step above the current zoom. The 0.001 tolerance stops a zoom already on a
// step from counting as below it. For example, 0.9 goes to 1.0, and at 4.0 nothing happens.
void TfklPreview::ZoomIn() {
  for (double z : report::kZooms)
    if (z > view_->Zoom() + 0.001) return SetZoom(z);
}

// The mirror of ZoomIn, scanning the steps from the largest down.
void TfklPreview::ZoomOut() {
  for (auto it = std::rbegin(report::kZooms); it != std::rend(report::kZooms); ++it)
    if (*it < view_->Zoom() - 0.001) return SetZoom(*it);
}

// Uses the PDF title as the document name when it has one. printed_ is set only after PrintReport
// succeeds; a cancel or failure returns false.
bool TfklPreview::Print() {
  report::PrintOptions o;
  o.showDialog = true;
  o.docName = pdf_->Title.isEmpty() ? doc_.name : pdf_->Title;
  if (!report::PrintReport(doc_, o, this)) return false;
  printed_ = true;
  Q_EMIT Printed();
  return true;
}

// ExportStarting is emitted before the export runs, even when it is then cancelled or fails. Each
// successful file is added to the result list.
bool TfklPreview::ExportPdf() {
  Q_EMIT ExportStarting();
  QString file;
  if (!ExportarPdf(doc_, *pdf_, this, &file)) return false;
  exported_ << file;
  Q_EMIT Exported(file);
  return true;
}

// Signals are blocked so that updating the spin box and list does not call GoToPage back.
void TfklPreview::PageShown(int index) {
  if (page_) {
    const QSignalBlocker block(page_);
    page_->setValue(index + 1);
  }
  {
    const QSignalBlocker block(thumbs_);
    thumbs_->setCurrentRow(index);
  }
  Q_EMIT CurrentPageChanged(index);
}

// The fit modes select the two fit entries. Otherwise the zoom must equal a step exactly; if none
// matches, index -1 leaves the box blank with a placeholder such as "110%" for 1.1.
void TfklPreview::ZoomShown() {
  if (!zoom_) return;
  const QSignalBlocker block(zoom_);
  const auto fit = view_->FitMode();
  if (fit == PageView::Fit::Width) {
    zoom_->setCurrentIndex(0);
  } else if (fit == PageView::Fit::Page) {
    zoom_->setCurrentIndex(1);
  } else {
    const int i = zoom_->findData(view_->Zoom());
    if (i < 0) zoom_->setPlaceholderText(QStringLiteral("%1%").arg(std::lround(view_->Zoom() * 100)));
    zoom_->setCurrentIndex(i);
  }
}

// Renders three 96 px-wide thumbnails per timer tick, so the dialog stays responsive. nextThumb_
// is kept between ticks, so hiding and showing the list resumes where rendering stopped, and the
// timer stops once every page has its icon.
void TfklPreview::RenderThumbnails() {
  for (int n = 0; n < 3 && nextThumb_ < doc_.PageCount(); ++n, ++nextThumb_) {
    const QImage img = report::RenderPageImage(doc_.pages[size_t(nextThumb_)], 96);
    thumbs_->item(nextThumb_)->setIcon(QIcon(QPixmap::fromImage(img)));
  }
  if (nextThumb_ >= doc_.PageCount()) thumbTimer_->stop();
}
