#pragma once
// Payment methods (FORMASPAGO). Method 1, "CONTADO", is neither edited nor deleted.
#include <QString>

#include "core/db/dataset.h"

class TdmFormasp {
 public:
  TdmFormasp();
  db::DataSet Ibds;
  void Cargar();
  void Nuevo();
  // Method 1 cannot be edited or deleted: the refusal, else empty.
  static QString CompruebaEditar(int id);
  // "Guardar": TIPO must be "P" or "S".
  bool Guardar(QString* error);
  // The refusal when a service line uses it, else empty.
  static QString CompruebaBorrar(int id);
  bool Eliminar(int id, QString* error);
};
