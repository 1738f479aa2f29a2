#pragma once
// "Importar CIE": loads the CIE-10 catalogue from "CIE10.DAT" in place of the one there was, or
// deletes it with the visit diagnoses of its codes.
#include <QDialog>

#include "diagnosis/tdmcie.h"

class QPushButton;
class TfrGridInfo;
class TklProgressBar;

class TfDiagcodimpcie : public QDialog {
  Q_OBJECT
 public:
  explicit TfDiagcodimpcie(QWidget* parent = nullptr);
  ~TfDiagcodimpcie() override;

  void BbImportarCIE10Click();
  void BbBorrarCie10Click();

  Tdmcie dm;
  TfrGridInfo* GridInfo;
  TklProgressBar* PbImportar;
  QPushButton *BbImportarCIE10, *BbBorrarCie10, *BbSalir;
};
