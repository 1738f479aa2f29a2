#include "core/klapplication.h"

#include "core/guard.h"

bool KlApplication::notify(QObject* receiver, QEvent* event) {
  bool done = false;
  Guarded([&] { done = QApplication::notify(receiver, event); });
  return done;
}
