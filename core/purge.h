#pragma once
// The old rows the program deletes: at start when the setting asks, and by hand from the clean-up
// window. Each kind has its CONFIG2 key and its table.
#include <QDate>

namespace db {
class Transaction;
}

namespace purge {

enum class Kind { Agenda, Netcita, Emails, Sms };

struct KindDef {
  const char* key;   // CONFIG2 key: "S" when automatic, the age index, the day of the last run
  bool months;       // ages in months (else years)
  int defaultIndex;  // the age proposed
  const char* table;
};
const KindDef& Def(Kind k);

// Rows dated before this day go: today minus index + 1 years (months where the kind counts months).
QDate Cutoff(Kind k, int index, const QDate& today);
// Deletes the kind's rows dated before the cutoff in tr, not committed. Throws db::Error.
void DeleteBefore(db::Transaction& tr, Kind k, const QDate& cutoff);

}  // namespace purge
