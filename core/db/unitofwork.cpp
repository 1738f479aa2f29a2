/*
 * Implements units of work on a shared transaction. The outermost unit commits or rolls back the
 * transaction itself; a nested unit puts its work in a savepoint named by its depth. Units link
 * through outer_, and tr.unit_ points at the innermost open one. Each unit records the
 * transaction's epoch when it opens, so that Commit and Undo can tell when the transaction ended
 * under it.
 */
#include "core/db/unitofwork.h"

#include "core/db/query.h"

namespace db {

namespace {

const QString kEnded = QStringLiteral("La transacción terminó antes de guardar la operación: sus cambios no se han guardado.");

void Exec(Transaction& tr, const QString& sql) {
  Query q(tr, sql);
  q.Execute();
}

}  // namespace

UnitOfWork::UnitOfWork(Transaction& tr, UnitEnd end) : tr_(tr), end_(end), outer_(tr.unit_) {
  // Only an outermost unit checks for pending writes, because a nested unit's pending writes
  // belong to the units enclosing it.
  if (!outer_ && tr.HasPendingWrites() && tr.Active())
    throw Error("La transacción tiene cambios pendientes de otra operación: no se guardan con esta.", kClientError);
  if (outer_ && outer_->epoch_ != tr.epoch_) throw Error(kEnded, kClientError);
  tr.StartIfNeeded();
  if (outer_) {
    int depth = 1;
    // Depth counts this unit and every enclosing one: inside two units, depth is 3 and the
    // savepoint is KL_UNIT_3, so names along one chain never clash.
    for (UnitOfWork* u = outer_; u; u = u->outer_) ++depth;
    savepoint_ = QStringLiteral("KL_UNIT_%1").arg(depth);
    Exec(tr, QStringLiteral("savepoint ") + savepoint_);
  }
  epoch_ = tr.epoch_;
  tr.unit_ = this;
}

UnitOfWork::~UnitOfWork() {
  if (open_) Undo();
}

void UnitOfWork::Commit() {
  if (!open_) throw Error("La operación ya ha terminado.", kClientError);
  if (tr_.epoch_ != epoch_) {
    Undo();
    throw Error(kEnded, kClientError);
  }
  if (outer_) {
    Exec(tr_, QStringLiteral("release savepoint ") + savepoint_);
  } else {
    // Cleared before the transaction commits and restored if the commit throws, so the unit stays
    // registered and its destructor takes the work back.
    tr_.unit_ = nullptr;
    try {
      if (end_ == UnitEnd::Hard)
        tr_.Commit();
      else
        tr_.CommitRetaining();
    } catch (...) {
      tr_.unit_ = this;
      throw;
    }
  }
  tr_.unit_ = outer_;
  open_ = false;
}

void UnitOfWork::Undo() noexcept {
  open_ = false;
  if (tr_.unit_ == this) tr_.unit_ = outer_;
  if (tr_.epoch_ != epoch_ || !tr_.Active()) return;  // already ended: nothing of the unit is left
  try {
    if (outer_) {
      Exec(tr_, QStringLiteral("rollback to savepoint ") + savepoint_);
      Exec(tr_, QStringLiteral("release savepoint ") + savepoint_);
    } else if (end_ == UnitEnd::Hard) {
      tr_.Rollback();
    } else {
      tr_.RollbackRetaining();
    }
  } catch (const std::exception&) {
    // If the savepoint or retaining rollback failed, an outermost unit tries a full rollback.
    // Errors are swallowed because Undo is noexcept and runs from the destructor.
    if (!outer_) {
      try {
        tr_.Rollback();
      } catch (const std::exception&) {
      }
    }
  }
}

void InUnit(Transaction& tr, const std::function<void()>& f, UnitEnd end) {
  UnitOfWork unit(tr, end);
  f();
  unit.Commit();
}

bool RunUnit(Transaction& tr, const std::function<void()>& f, QString* error, UnitEnd end) {
  try {
    InUnit(tr, f, end);
    return true;
  } catch (const std::exception& e) {
    if (error) *error = QString::fromUtf8(e.what());
    return false;
  }
}

}  // namespace db
