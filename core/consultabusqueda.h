#pragma once
// The statements of the look-up windows over one table: the caller's columns and fixed filter, and a
// typed value that is always bound. Table, column and order names must be plain identifiers; the
// windows check them before asking.
#include <QString>
#include <QStringList>
#include <QVariant>

namespace db {
class DataSet;
}

struct ConsultaBusqueda {
  QString tabla;
  QStringList campos;
  QString filtro;  // the caller's fixed condition, empty for none

  enum class Comparacion { Ninguna, Desde, Contiene, Igual };  // >=, containing, =

  // Only the first row, filter left out: enough to size the columns.
  void AbrePrimera(db::DataSet& ds) const;
  // The rows passing the filter and, unless Ninguna, `campo` compared with `valor`; ordered by `orden`
  // (column names or numbers, none when empty).
  void Abre(db::DataSet& ds, const QString& orden, bool ascendente, Comparacion c = Comparacion::Ninguna,
            const QString& campo = {}, const QVariant& valor = {}) const;
};
