#pragma once
// Runs code that may raise a database (or other) error: the error shows its box and the program goes on.
#include <functional>

// False when f raised db::Error or std::exception; its box has been shown.
bool Guarded(const std::function<void()>& f);
