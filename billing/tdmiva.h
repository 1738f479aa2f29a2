#pragma once
// VAT periods (IVA2) of classes 1 to 3: a rate from a date to a date, either of them open (the zero
// date). The periods of one class must not overlap.
#include <QDate>
#include <QString>

#include "core/db/dataset.h"

class TdmIva {
 public:
  TdmIva();
  db::DataSet Ibds;
  void Cargar(int clase);  // newest first
  void Nuevo(int clase);
  // The period [ini, fin] against a stored [ini2, fin2]; an open end counts as 31/12/2100, an open
  // start as earlier than any date. A period may begin on the day another one ends.
  static bool Solapan(const QDate& ini, const QDate& fin, const QDate& ini2, const QDate& fin2);
  // "Guardar": refused when the edited period overlaps another one of its class.
  bool Guardar(QString* error);
  bool Eliminar(QString* error);
};
