/*
 * Turns an exception from a write into false plus a message: db::Error through db::SaveMessage,
 * any other std::exception by its text.
 */
#include "billing/escritura.h"

#include "core/db/dataset.h"
#include "core/db/unitofwork.h"
#include "core/tdm.h"

bool Escribe(QString* error, const std::function<void()>& f) {
  try {
    f();
    return true;
  } catch (const db::Error& e) {
    if (error) *error = db::SaveMessage(e);
  } catch (const std::exception& e) {
    if (error) *error = QString::fromUtf8(e.what());
  }
  // Exceptions of any other type still propagate to the caller.
  return false;
}

bool EscribePrincipal(const std::function<void()>& f, QString* error) {
  return Escribe(error, [&] { db::InUnit(Tdm->Ibt, f); });
}
