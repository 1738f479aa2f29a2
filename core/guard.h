#pragma once
// Runs code that may raise a database (or other) error: the error shows its box and the program goes on.
#include <QString>
#include <exception>
#include <functional>

// False when f raised db::Error or std::exception; its box has been shown.
bool Guarded(const std::function<void()>& f);
// The text of the box Guarded shows for an error: its kind and its message.
QString GuardedText(const std::exception& e);

// Runs f; true when it raised nothing. Otherwise *error (when given) holds what it raised, and
// nothing is shown: the caller decides.
template <class F>
bool Try(QString* error, F&& f) {
  try {
    f();
    return true;
  } catch (const std::exception& e) {
    if (error) *error = QString::fromUtf8(e.what());
    return false;
  }
}
