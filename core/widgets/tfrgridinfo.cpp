/*
 * Shows a one-column, headerless list of text lines with icons. Add appends a line, selects it,
 * scrolls to it and stores its clamped image index for ImageIndex to read back. The single column
 * is kept as wide as the view less a fixed margin, both on each addition and on each resize.
 */
#include "core/widgets/tfrgridinfo.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/widgets/widgetsresources.h"

namespace {

constexpr int kImageSize = 16;
constexpr int kColumnMargin = 24;

}  // namespace

QIcon TfrGridInfo::Image(int index) {
  // Built once on the first call, loading the resources before any icon file is named.
  static const std::array<QIcon, 5> images = [] {
    InitWidgetsResources();
    QPixmap none(kImageSize, kImageSize);
    none.fill(Qt::transparent);
    return std::array<QIcon, 5>{QIcon(none), QIcon(QStringLiteral(":/widgets/icons/ok.svg")),
                                QIcon(QStringLiteral(":/widgets/icons/info.svg")),
                                QIcon(QStringLiteral(":/widgets/icons/warning.svg")),
                                QIcon(QStringLiteral(":/widgets/icons/error.svg"))};
  }();
  // Out-of-range indexes fall back to the blank icon; the array is offset by one because IMG_NONE
  // is -1, so IMG_WARNING (2) picks images[3], warning.svg, and 7 picks images[0].
  const int i = (index < IMG_OK || index > IMG_ERROR) ? IMG_NONE : index;
  return images[size_t(i + 1)];
}

TfrGridInfo::TfrGridInfo(QWidget* parent) : QFrame(parent) {
  setObjectName("TfrGridInfo");
  ListView1 = new QTreeWidget(this);
  ListView1->setObjectName("ListView1");
  ListView1->setColumnCount(1);
  ListView1->setHeaderHidden(true);
  ListView1->setRootIsDecorated(false);
  ListView1->setSortingEnabled(false);
  ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
  ListView1->setIconSize(QSize(kImageSize, kImageSize));
  ListView1->setUniformRowHeights(true);
  ListView1->header()->setStretchLastSection(false);
  ListView1->header()->setSectionResizeMode(QHeaderView::Interactive);

  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(ListView1);
}

void TfrGridInfo::Add(int icono, const QString& txt) {
  auto* item = new QTreeWidgetItem(ListView1, {txt});
  item->setIcon(0, Image(icono));
  // Stores the same clamped index Image used, so ImageIndex returns IMG_NONE for any unknown icon.
  item->setData(0, Qt::UserRole, (icono < IMG_OK || icono > IMG_ERROR) ? IMG_NONE : icono);
  ListView1->setCurrentItem(item);
  ListView1->scrollToItem(item);
  AjustaColumna();
}

void TfrGridInfo::Clear() { ListView1->clear(); }

void TfrGridInfo::Fix() {
  const QSize s = ListView1->size();
  // A one-pixel resize and back forces the view to lay itself out again before the viewport
  // repaints.
  ListView1->resize(s.width() + 1, s.height());
  ListView1->resize(s);
  ListView1->viewport()->update();
}

int TfrGridInfo::Count() const { return ListView1->topLevelItemCount(); }

QString TfrGridInfo::Text(int line) const {
  const QTreeWidgetItem* it = ListView1->topLevelItem(line);
  return it ? it->text(0) : QString();
}

int TfrGridInfo::ImageIndex(int line) const {
  const QTreeWidgetItem* it = ListView1->topLevelItem(line);
  // Also IMG_NONE for a line that does not exist.
  return it ? it->data(0, Qt::UserRole).toInt() : IMG_NONE;
}

void TfrGridInfo::resizeEvent(QResizeEvent* e) {
  QFrame::resizeEvent(e);
  AjustaColumna();
}

void TfrGridInfo::AjustaColumna() { ListView1->setColumnWidth(0, ListView1->width() - kColumnMargin); }
