#pragma once
// The report preview: pages one under another, zoom, page navigation, thumbnails, print and PDF
// export. It tells its caller what the user printed or exported, for the activity log.
#include <QDialog>
#include <vector>

#include "core/report/prepared.h"
#include "core/report/reportoptions.h"

class QComboBox;
class QLabel;
class QListWidget;
class QSpinBox;
class QTimer;
class QToolBar;
class QToolButton;
class QAction;
struct PreviewResult;

namespace report {
class PageView;
}

class TfklPreview : public QDialog {
  Q_OBJECT
 public:
  // The document and the export settings must outlive the window.
  TfklPreview(const report::PreparedReport& doc, const TklPreviewOptions& options = {}, TklPdfExport* pdf = nullptr,
              QWidget* parent = nullptr);
  ~TfklPreview() override;

  int PageCount() const;
  int CurrentPage() const;  // from 0
  double Zoom() const;      // 1 = real size
  PreviewResult Result() const;

 public Q_SLOTS:
  void GoToPage(int index);
  void FirstPage();
  void PriorPage();
  void NextPage();
  void LastPage();
  void SetZoom(double zoom);
  void ZoomIn();
  void ZoomOut();
  void FitWidth();
  void FitPage();
  bool Print();
  bool ExportPdf();

 Q_SIGNALS:
  void Printed();
  void ExportStarting();  // the PDF button was pressed, before the file is asked for
  void Exported(const QString& file);
  void CurrentPageChanged(int index);

 protected:
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void BuildToolBar();
  void FitToolBar();
  void PageShown(int index);
  void ZoomShown();
  void RenderThumbnails();

  const report::PreparedReport& doc_;
  TklPreviewOptions options_;
  TklPdfExport* pdf_;
  TklPdfExport ownPdf_;
  report::PageView* view_ = nullptr;
  QToolBar* bar_ = nullptr;
  // Buttons that drop their text when the bar is too narrow, first the page buttons, then the others.
  std::vector<QToolButton*> compact_[2];
  QSpinBox* page_ = nullptr;
  QLabel* pages_ = nullptr;
  QComboBox* zoom_ = nullptr;
  QListWidget* thumbs_ = nullptr;
  QTimer* thumbTimer_ = nullptr;
  int nextThumb_ = 0;
  bool printed_ = false;
  QStringList exported_;
  bool shown_ = false;
};
