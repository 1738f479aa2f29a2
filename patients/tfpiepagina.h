#pragma once
// " Pie de página": the practice's page footer (CONFIG.PIE) and a sample page that shows it.
#include <QDialog>
#include <memory>

#include "core/report/reportdata.h"
#include "patients/tdmparrafos.h"

class QLabel;
class QPushButton;
class TklDBRichEdit;
class TklReport;

class TfPiepagina : public QDialog {
  Q_OBJECT
 public:
  explicit TfPiepagina(QWidget* parent = nullptr);
  ~TfPiepagina() override;

  TdmParrafos dm;
  std::unique_ptr<TklReport> frxReport1;  // the sample page

  TklDBRichEdit* DBRichEdit1;
  QLabel* LbNota;
  QPushButton* BbGuardar;
  QPushButton* BbVer;
  QPushButton* BbSalir;

  void BbGuardarClick();
  // The sample page with the footer as it stands in the editor; false when it cannot be laid out.
  bool PreparaMuestra();
  void BbVerClick();

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;

 private:
  report::MemTable config_;  // the report's "Config": the footer being edited
  bool shown_ = false;
};
