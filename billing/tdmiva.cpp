/*
 * Keeps the VAT periods of one class in the data set Ibds and checks a new or edited period
 * against the class's other stored periods before saving it. Cargar reloads one class, and Nuevo
 * appends a row for a class with rate 0. Guardar reads the class's other periods and refuses on
 * the first overlap, otherwise it saves and reloads through GuardaYRelee. Eliminar deletes through
 * EscribePrincipal and reloads the class whether or not that succeeded. BeforePost stores a blank
 * start or end as the zero date.
 */
#include "billing/tdmiva.h"

#include "billing/escritura.h"

#include "billing/tdmempresas.h"

#include "core/db/query.h"
#include "core/dbhelpers.h"
#include "core/tdm.h"
#include "core/tklfecha.h"

namespace {
QDate Zero() { return TklFecha::Zero().date(); }
// An invalid start is treated as the zero date.
QDate Ini(const QDate& d) { return d.isValid() ? d : Zero(); }
// An end that is invalid or the zero date is open, so it is compared as the far date.
QDate Fin(const QDate& d) { return (!d.isValid() || d == Zero()) ? QDate(2100, 12, 31) : d; }
}  // namespace

TdmIva::TdmIva() : Ibds(Tdm->Ibt, "IVA2", "ID") {
  Ibds.BeforePost = [](db::DataSet& ds) {
    // Open ends are written as the zero date and not as null. An ID is taken from the IDIVA2
    // generator only on insert, and only when the row has none.
    for (const char* f : {"INI", "FIN"})
      if (ds.FieldByName(f).IsNull()) ds.FieldByName(f).SetDate(Zero());
    if (ds.State() == db::DsState::Insert && ds.FieldByName("ID").IsNull())
      ds.FieldByName("ID").SetInt(db::GenId(Tdm->Ibt, "IDIVA2"));
  };
}

void TdmIva::Cargar(int clase) {
  OpenDataSet(Ibds, QStringLiteral("select * from iva2 where codigo=? order by ini desc"), {clase});
}

void TdmIva::Nuevo(int clase) {
  Ibds.Append();
  Ibds.FieldByName("CODIGO").SetInt(clase);
  Ibds.FieldByName("IVA").SetInt(0);
}

bool TdmIva::Solapan(const QDate& ini, const QDate& fin, const QDate& ini2, const QDate& fin2) {
  const QDate i = Ini(ini), f = Fin(fin), i2 = Ini(ini2), f2 = Fin(fin2);
  // Example: stored 01/01–01/07 and new 01/07–open. despues is false because i2 > i fails. antes
  // is true because f2 <= i (01/07 <= 01/07) and f2 < f. So the result is no overlap.
  const bool despues = i2 > i && i2 >= f;
  const bool antes = f2 <= i && f2 < f;
  return !despues && !antes;
}

bool TdmIva::Guardar(QString* error) {
  const int clase = Ibds.FieldByName("CODIGO").AsInt();
  const QDate ini = Ibds.FieldByName("INI").AsDate(), fin = Ibds.FieldByName("FIN").AsDate();
  db::Query q(Tdm->Ibt);
  QString sql = QStringLiteral("select ini,fin from iva2 where codigo=?");
  SqlParams p{clase};
  if (Ibds.State() == db::DsState::Edit) {
    // When editing, the row's own stored period is left out, so it is not compared with itself.
    sql += QStringLiteral(" and id<>?");
    p.push_back(Ibds.FieldByName("ID").AsInt());
  }
  for (OpenQuery(q, sql, p); !q.Eof(); q.Next())
    if (Solapan(ini, fin, q.Fields(0).AsDate(), q.Fields(1).AsDate())) {
      if (error) *error = QStringLiteral("El IVA que está introduciendo se solapa con otros apuntes.");
      return false;
    }
  return GuardaYRelee(Ibds, [this, clase] { Cargar(clase); }, error);
}

bool TdmIva::Eliminar(QString* error) {
  if (Ibds.IsEmpty()) return true;
  const int clase = Ibds.FieldByName("CODIGO").AsInt();
  const bool ok = EscribePrincipal([&] { Ibds.Delete(); }, error);
  // Reloads even when the delete failed, so the view shows what is stored.
  Cargar(clase);
  return ok;
}
