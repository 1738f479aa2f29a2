/*
 * Builds the look-up windows' select statements from the table, column list and fixed filter, and
 * opens them on the given data set. A comparison value is bound as a parameter.
 */
#include "core/consultabusqueda.h"

#include "core/db/dataset.h"

namespace {

QString Select(const ConsultaBusqueda& b) {
  return QStringLiteral("select ") + b.campos.join(u',') + QStringLiteral(" from ") + b.tabla;
}

}  // namespace

// "rows 1" limits the answer to a single row, and no where clause is added.
void ConsultaBusqueda::AbrePrimera(db::DataSet& ds) const { ds.Open(Select(*this) + QStringLiteral(" rows 1")); }

void ConsultaBusqueda::Abre(db::DataSet& ds, const QString& orden, bool ascendente, Comparacion c,
                            const QString& campo, const QVariant& valor) const {
  QStringList donde;
  switch (c) {
    case Comparacion::Ninguna: break;
    case Comparacion::Desde: donde << campo + QStringLiteral(" >= ?"); break;
    case Comparacion::Contiene: donde << campo + QStringLiteral(" containing ?"); break;
    case Comparacion::Igual: donde << campo + QStringLiteral(" = ?"); break;
  }
  // The filter goes in parentheses so that an "or" inside it cannot join with the comparison. A
  // filter of only spaces adds nothing. Example: a Contiene on Nombre with filter Baja=0 over
  // Codigo,Nombre of Clientes, ordered by "2" ascending, gives "select Codigo,Nombre from Clientes
  // where Nombre containing ? and (Baja=0) order by 2 asc".
  if (!filtro.trimmed().isEmpty()) donde << u'(' + filtro + u')';
  QString sql = Select(*this);
  if (!donde.isEmpty()) sql += QStringLiteral(" where ") + donde.join(QLatin1String(" and "));
  if (!orden.isEmpty()) sql += QStringLiteral(" order by ") + orden + (ascendente ? QStringLiteral(" asc") : QStringLiteral(" desc"));
  // The value is bound only when the statement has a "?" for it; with Ninguna, `valor` is ignored.
  if (c == Comparacion::Ninguna)
    ds.Open(sql);
  else
    ds.Open(sql, {valor});
}
