#pragma once
// One piece of work on a transaction that several modules share. What the unit writes is kept only
// when it commits; otherwise its end takes it back, and nothing but it.
//
// A unit never commits what it did not write: it refuses to open while the transaction holds
// writes that no open unit owns (someone else's work), and while it is open nobody commits the
// transaction but the unit. A unit opened inside another one on the same transaction nests: its
// work stands in a savepoint, its Commit hands it to the enclosing unit, and the enclosing unit
// keeps or takes back the whole.
#include <QString>
#include <functional>

#include "core/db/database.h"

namespace db {

enum class UnitEnd {
  Retaining,  // commit and roll back retaining: datasets open on the transaction keep their rows
  Hard,       // end the transaction
};

class UnitOfWork {
 public:
  // Starts the transaction when needed. Throws db::Error when it holds someone else's pending writes.
  explicit UnitOfWork(Transaction& tr, UnitEnd end = UnitEnd::Retaining);
  ~UnitOfWork();  // takes back what the unit wrote unless it committed
  UnitOfWork(const UnitOfWork&) = delete;
  UnitOfWork& operator=(const UnitOfWork&) = delete;

  // Keeps the work: the outermost unit commits the transaction, a nested one joins its work to the
  // enclosing unit's. Throws when the commit fails (the work is then taken back at the unit's end)
  // or when the transaction was ended under the unit (its work is gone).
  void Commit();
  bool Nested() const { return outer_ != nullptr; }
  // A unit is open on tr.
  static bool Open(const Transaction& tr) { return tr.unit_ != nullptr; }
  Transaction& Tr() const { return tr_; }

 private:
  void Undo() noexcept;
  Transaction& tr_;
  UnitEnd end_;
  UnitOfWork* outer_;
  unsigned epoch_ = 0;
  QString savepoint_;
  bool open_ = true;
};

// Runs f as one unit on tr and commits it. False, with *error set and nothing of f kept, when f
// throws, the commit fails or the unit cannot open.
bool RunUnit(Transaction& tr, const std::function<void()>& f, QString* error, UnitEnd end = UnitEnd::Retaining);
// The same, raising the failure.
void InUnit(Transaction& tr, const std::function<void()>& f, UnitEnd end = UnitEnd::Retaining);

}  // namespace db
