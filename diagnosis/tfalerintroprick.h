#pragma once
// A prick test of a patient against one panel: papule and erythema in mm, crosses and CAP per test.
#include "diagnosis/tfalerintro.h"

class TfAlerIntroPrick : public TfAlerIntro {
  Q_OBJECT
 public:
  enum Col { cPrueba, cPapula, cEritema, cCruces, cCap };
  TfAlerIntroPrick(Tdmaler& dm, QWidget* parent = nullptr);

  int idPrick = 0;

  // The list of the panel with the saved readings of idCreado (when editing), filtered.
  void CargaDatosPrick();
  void BbGuardarClick() override;

  std::vector<aler::FilaPrick> Filas() const;  // the list as the grid holds it

 protected:
  std::vector<bool> Visibles() const override;
  void Abre() override;

 private:
  std::vector<aler::FilaPrick> filas_;
};
