#include "core/widgets/tfrgridinfo.h"

#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kImageSize = 16;
constexpr int kColumnMargin = 24;

QPixmap Circle(const QColor& fill) {
  QPixmap pm(kImageSize, kImageSize);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(fill.darker(140));
  p.setBrush(fill);
  p.drawEllipse(QRectF(0.5, 0.5, kImageSize - 1, kImageSize - 1));
  return pm;
}

QPixmap Draw(int index) {
  QPixmap pm;
  switch (index) {
    case TfrGridInfo::IMG_OK: {
      pm = Circle(QColor(0x2e, 0x9d, 0x3a));
      QPainter p(&pm);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPolyline(QPolygonF({QPointF(4, 8.5), QPointF(7, 11.5), QPointF(12, 5)}));
      break;
    }
    case TfrGridInfo::IMG_INFO: {
      pm = Circle(QColor(0x1f, 0x6f, 0xc6));
      QPainter p(&pm);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::white);
      p.drawEllipse(QRectF(6.8, 3, 2.4, 2.4));
      p.drawRect(QRectF(7, 6.5, 2, 6.5));
      break;
    }
    case TfrGridInfo::IMG_WARNING: {
      pm = QPixmap(kImageSize, kImageSize);
      pm.fill(Qt::transparent);
      QPainter p(&pm);
      p.setRenderHint(QPainter::Antialiasing);
      QPainterPath tri;
      tri.moveTo(8, 0.5);
      tri.lineTo(15.5, 15);
      tri.lineTo(0.5, 15);
      tri.closeSubpath();
      p.setPen(QColor(0xa0, 0x78, 0x00));
      p.setBrush(QColor(0xf5, 0xc2, 0x11));
      p.drawPath(tri);
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::black);
      p.drawRect(QRectF(7.1, 5, 1.8, 5.5));
      p.drawEllipse(QRectF(7, 11.5, 2, 2));
      break;
    }
    case TfrGridInfo::IMG_ERROR: {
      pm = Circle(QColor(0xd3, 0x2f, 0x2f));
      QPainter p(&pm);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(5, 5), QPointF(11, 11));
      p.drawLine(QPointF(11, 5), QPointF(5, 11));
      break;
    }
    default:
      pm = QPixmap(kImageSize, kImageSize);
      pm.fill(Qt::transparent);
  }
  return pm;
}

}  // namespace

QIcon TfrGridInfo::Image(int index) {
  static const std::array<QIcon, 5> images = [] {
    std::array<QIcon, 5> a;
    for (int i = 0; i < 5; ++i) a[size_t(i)] = QIcon(Draw(i - 1));
    return a;
  }();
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
  item->setData(0, Qt::UserRole, (icono < IMG_OK || icono > IMG_ERROR) ? IMG_NONE : icono);
  ListView1->setCurrentItem(item);
  ListView1->scrollToItem(item);
  AjustaColumna();
}

void TfrGridInfo::Clear() { ListView1->clear(); }

void TfrGridInfo::Fix() {
  const QSize s = ListView1->size();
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
  return it ? it->data(0, Qt::UserRole).toInt() : IMG_NONE;
}

void TfrGridInfo::resizeEvent(QResizeEvent* e) {
  QFrame::resizeEvent(e);
  AjustaColumna();
}

void TfrGridInfo::AjustaColumna() { ListView1->setColumnWidth(0, ListView1->width() - kColumnMargin); }
