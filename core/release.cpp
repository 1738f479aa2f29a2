/*
 * Commits Tdm's main or documents transaction when it is active and no unit of work holds it.
 */
#include "core/release.h"

#include "core/db/unitofwork.h"
#include "core/tdm.h"

void ReleaseTransaction(db::Transaction& tr) {
  if (tr.Active() && !db::UnitOfWork::Open(tr)) tr.Commit();
}

void ReleaseMain() {
  if (Tdm) ReleaseTransaction(Tdm->Ibt);
}

void ReleaseDocs() {
  if (Tdm) ReleaseTransaction(Tdm->IbtDoc);
}
