#pragma once
#include <QLabel>
#include <QWidget>

// The splash window shown while the program starts; "splash.jpg" in the program folder replaces
// its built-in picture.
class TFsplash : public QWidget {
  Q_OBJECT
 public:
  explicit TFsplash(QWidget* parent = nullptr);
  QLabel* Image1;
  QLabel* Label1;
  void SetStatus(const QString& text);  // repaints at once

  // The picture size shown on a screen: halved (rounding half to even) until it fits.
  static QSize FitToScreen(QSize picture, QSize screen);

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  QPixmap picture_;
};
