/*
 * Keeps a start time and estimates the remaining time by scaling the elapsed time to the whole
 * range. The constructor, and each parent resize the event filter sees, pin the bar to the
 * parent's bottom edge unless the parent has a layout.
 */
#include "core/widgets/tklprogressbar.h"

#include <QEvent>
#include <QLayout>
#include <cmath>
#include <cstdlib>

TklProgressBar::TklProgressBar(QWidget* parent) : QProgressBar(parent), inicio_(QDateTime::currentDateTime()) {
  setTextVisible(false);
  setValue(minimum());
  if (parent) {
    parent->installEventFilter(this);
    KeepAtBottom();
  }
}

void TklProgressBar::StepIt() {
  int v = value() + step_;
  if (v > maximum()) v = minimum() + (v - maximum());
  setValue(std::min(v, maximum()));
}

QString TklProgressBar::TiempoRestante() const {
  return TiempoRestante(inicio_.msecsTo(Clock()), maximum(), value());
}

QString TklProgressBar::TiempoRestante(qint64 elapsedMs, int maximum, int position) {
  // Position 0 gives no estimate, since the formula below divides by it. Otherwise the whole run
  // takes maximum / position times the elapsed time, and subtracting the elapsed time leaves the
  // rest. Example: 600000 ms at position 25 of 100 gives 2400000 - 600000 = 1800000 ms, shown as
  // "30 m 0 s".
  if (position == 0) return {};
  // As a time of day: whole days drop out.
  const qint64 ms = std::llabs(std::llround(double(maximum) * double(elapsedMs) / position - double(elapsedMs))) % 86400000;
  const int h = int(ms / 3600000), m = int(ms / 60000 % 60), s = int(ms / 1000 % 60);
  QString t;
  if (h != 0)
    t = QStringLiteral("%1 h %2 m %3 s").arg(h).arg(m).arg(s);
  else if (m != 0)
    t = QStringLiteral("%1 m %2 s").arg(m).arg(s);
  else
    t = QStringLiteral("%1 s").arg(s);
  return QStringLiteral("Tiempo restante estimado ") + t;
}

bool TklProgressBar::eventFilter(QObject* watched, QEvent* e) {
  if (watched == parentWidget() && e->type() == QEvent::Resize) KeepAtBottom();
  return QProgressBar::eventFilter(watched, e);
}

void TklProgressBar::KeepAtBottom() {
  QWidget* p = parentWidget();
  if (!p || p->layout()) return;
  const int h = sizeHint().height();
  setGeometry(0, p->height() - h, p->width(), h);
}
