#pragma once
// A patch test of a patient: the readings at 24, 48, 72 and 96 hours and a remark per allergen.
#include "diagnosis/tfalerintro.h"

class TfAlerIntroEpicutaneas : public TfAlerIntro {
  Q_OBJECT
 public:
  enum Col { cPrueba, c24, c48, c72, c96, cObs };
  TfAlerIntroEpicutaneas(Tdmaler& dm, QWidget* parent = nullptr);

  void CargaDatos();
  void BbGuardarClick() override;
  std::vector<aler::FilaEpicutanea> Filas() const;

 protected:
  std::vector<bool> Visibles() const override;
  void Abre() override;

 private:
  std::vector<aler::FilaEpicutanea> filas_;
};
