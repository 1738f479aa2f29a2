#pragma once
// The billing benchmarks' data: a program folder whose databases the program's own start-up created,
// holding company 1 (series A), the insurer 5 "SANITAS", three services, `patients` patients and
// `visits` visits over five years, every other one insured by SANITAS, three service lines a visit
// (the insurer's on SANITAS visits, the patient's on the others) and one invoice for each of the
// first `invoices` visits. Made once under a cache folder and reused by the billing benches.
#include <QString>

#include "core/db/database.h"

namespace billingdata {

struct Size {
  int patients = 200000, visits = 1000000, invoices = 500000;
};

// Makes "<cacheFolder>/facturacion-1/" (other sizes: "facturacion-1-<visits>/") unless it is complete
// there, connects it for the administrator and puts it back as made: what a run wrote (invoices,
// lines, visits and collections past the made ones, lines invoiced since) is taken away and the
// counters set back. Returns the folder, or "" and the reason in *error.
QString Make(const QString& cacheFolder, const Size& size, QString* error);

// Puts the connected data back as Make leaves it.
void Restore(const Size& size);

// The activity-log entry an operation writes, as the program writes it: one insert committed on the
// log database, for the bare statements beside an operation that logs. Writes nothing when the
// program runs without a log.
class BareLog {
 public:
  BareLog();
  void Write(int accion, const QString& comentario);

 private:
  db::Database logs_;
};

}  // namespace billingdata
