#pragma once
// Internal to the layer: the client library's C++ interface.
#include <firebird/Interface.h>

#include "core/db/database.h"

namespace db::fb {

Firebird::IMaster* Master();
Firebird::IUtil* Util();
Firebird::IProvider* Provider();

// A status wrapper that throws Firebird::FbException; Rethrow turns that into db::Error.
using Status = Firebird::ThrowStatusWrapper;
[[noreturn]] void Rethrow(const Firebird::FbException& e);
Error ToError(Firebird::IStatus* status);

// Runs f(status) and converts the client library's exception into db::Error.
template <class F>
auto Call(F&& f) {
  Status st(Master()->getStatus());
  struct Dispose {
    Status& s;
    ~Dispose() { s.dispose(); }
  } d{st};
  try {
    return f(&st);
  } catch (const Firebird::FbException& e) {
    Rethrow(e);
  }
}

}  // namespace db::fb
