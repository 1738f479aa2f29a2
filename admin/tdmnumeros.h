#pragma once
// The record counts of "Números": how many rows each area of the system holds.
#include <QString>
#include <vector>

namespace numeros {

struct TFila {
  QString descripcion;
  QString grupo;  // the group's icon on the first row of each group, else empty
  qint64 cuenta = 0;
};

// Every row in order, counted on the main, documents and log databases. Throws db::Error.
std::vector<TFila> Cuenta();

}  // namespace numeros
