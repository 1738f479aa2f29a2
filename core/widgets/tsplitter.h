#pragma once
// The program's splitter: its handles carry a dotted grip, a dot every 6 pixels along the bar.
#include <QSplitter>

class TSplitter : public QSplitter {
  Q_OBJECT
 public:
  explicit TSplitter(QWidget* parent = nullptr) : TSplitter(Qt::Horizontal, parent) {}
  explicit TSplitter(Qt::Orientation o, QWidget* parent = nullptr);

  // Paints the grip on a handle of the given size: vertical selects a vertical bar.
  static void PaintGrip(QPainter& p, const QSize& size, bool verticalBar, const QPalette& pal);

 protected:
  QSplitterHandle* createHandle() override;
};
