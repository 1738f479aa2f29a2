#pragma once
#include <QApplication>

// The hourglass cursor for the life of the object; nothing without a GUI application.
class HourGlass {
 public:
  HourGlass() : set_(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
    if (set_) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~HourGlass() {
    if (set_) QGuiApplication::restoreOverrideCursor();
  }
  HourGlass(const HourGlass&) = delete;
  HourGlass& operator=(const HourGlass&) = delete;

 private:
  bool set_;
};
