#pragma once
// A prick test of a panel: its name, its group and whether it is basic or optional.
#include "diagnosis/tfaleritem2.h"

class TfAlerPrick2 : public TfAlerItem2 {
  Q_OBJECT
 public:
  // grupos: the panel's groups, in list order; p.grupo is preset.
  TfAlerPrick2(Tdmaler& dm, const aler::Item& p, const std::vector<aler::Item>& grupos, QWidget* parent = nullptr);
  QComboBox* CbGrupo;

 protected:
  aler::Resultado Guarda(const aler::Item& p) override;
};
