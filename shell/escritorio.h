#pragma once
// The desktop's tile pictures and the widgets the desktop and its editor are made of.
#include <QIcon>
#include <QLabel>
#include <QString>

#include "shell/tdmescritorio.h"

void InitShellResources();
// The 128-pixel picture of a menu item; the editor's tile for an empty name.
QIcon TileIcon(const QString& item = {});

// A tile's picture: drawn at the label's size up to `maxSide` (pixels), sharp on high-DPI screens.
class TTileImage : public QLabel {
  Q_OBJECT
 public:
  TTileImage(int tag, int maxSide, QWidget* parent);
  const int Tag;
  void SetIcon(const QIcon& icon);  // a null icon empties the tile
  bool Empty() const { return icon_.isNull(); }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void Render();
  QIcon icon_;
  int maxSide_;
};

// A balloon hint: a title and a text in a small frame pointing at a place of the screen, shown
// until hidden.
class TBalloonHint : public QLabel {
  Q_OBJECT
 public:
  explicit TBalloonHint(QWidget* owner);
  void ShowAt(const QPoint& global, const QString& title, const QString& text);
  QString Title, Text;
};
