#pragma once
// A patch-test allergen: its name and whether it is basic or optional.
#include "diagnosis/tfaleritem2.h"

class TfAlerEpicutaneas2 : public TfAlerItem2 {
  Q_OBJECT
 public:
  TfAlerEpicutaneas2(Tdmaler& dm, const aler::Item& p, QWidget* parent = nullptr);

 protected:
  aler::Resultado Guarda(const aler::Item& p) override { return dm_.GuardaEpicutanea(p); }
};
