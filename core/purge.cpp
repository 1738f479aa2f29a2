/*
 * Maps each purge kind to its settings key, age unit and table, and derives the cutoff day from an
 * age index. The delete runs inside the caller's transaction.
 */
#include "core/purge.h"

#include "core/db/query.h"
#include "core/dbhelpers.h"
#include "core/tklfecha.h"

namespace purge {

const KindDef& Def(Kind k) {
  static const KindDef defs[] = {{"BorrarAutoAgenda", false, 4, "apuntes"},
                                 {"BorrarAutoNetcita", true, 0, "netcita"},
                                 {"BorrarAutoEmails", false, 4, "emaillog"},
                                 {"BorrarAutoSms", false, 4, "smslog"}};
  return defs[int(k)];
}

QDate Cutoff(Kind k, int index, const QDate& today) {
  TklFecha f;
  f.SetAsDate(today);
  // Index 0 already means one unit back, so index 4 means five years, or five months for a kind
  // that counts months.
  return Def(k).months ? f.SumaMeses(-(index + 1)) : f.SumaAnos(-(index + 1));
}

void DeleteBefore(db::Transaction& tr, Kind k, const QDate& cutoff) {
  db::Query q(tr);
  ExecSql(q, QStringLiteral("delete from %1  where fecha<?").arg(QLatin1String(Def(k).table)), {cutoff});
}

}  // namespace purge
