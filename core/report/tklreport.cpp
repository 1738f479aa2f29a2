/*
 * Binds a report template to variables, datasets, pictures and drawings, lays it out into prepared
 * pages, and passes those pages to the preview, the printer or the PDF writer. Every binding name
 * is lower-cased on both store and lookup. Print, ExportPdf, ExportPdfTo and ShowPreparedReport
 * all work on the pages from the last PrepareReport, so a preparation must come first; ShowReport
 * does that itself. Datasets built from a db::DataSet or a MemTable are wrapped here and kept
 * alive in owned_ under the same key as their binding.
 */
#include "core/report/tklreport.h"

#include "core/report/reporthelpers.h"
#include "core/report/reportxml.h"
#include "core/report/tfklpreview.h"

TklReport::TklReport() = default;
TklReport::~TklReport() = default;

bool TklReport::LoadFromFile(const QString& file, QString* error) { return report::LoadTemplateFile(file, Template, error); }

bool TklReport::LoadFromBytes(const QByteArray& xml, QString* error) { return report::ReadTemplate(xml, Template, error); }

bool TklReport::SaveToFile(const QString& file, QString* error) const { return report::SaveTemplateFile(file, Template, error); }

void TklReport::SetVariable(const QString& name, const QVariant& value) { bindings_.variables.insert(name.toLower(), value); }

QVariant TklReport::Variable(const QString& name) const { return bindings_.variables.value(name.toLower()); }

void TklReport::ClearVariables() { bindings_.variables.clear(); }

void TklReport::SetDataSet(const QString& name, report::ReportData* data) {
  const QString key = name.toLower();
  // Any wrapper this report owned under the key is released first. The overloads below therefore
  // insert their new wrapper only after calling this, or it would be removed again.
  owned_.remove(key);
  if (data)
    bindings_.dataSets.insert(key, data);
  else
    bindings_.dataSets.remove(key);
}

void TklReport::SetDataSet(const QString& name, db::DataSet& ds) {
  // The wrapper is held in owned_ so the raw pointer stored in bindings_ stays valid; ds itself is
  // not owned and must still outlive the report's preparations.
  auto data = std::make_shared<report::DataSetReportData>(ds);
  SetDataSet(name, data.get());
  owned_.insert(name.toLower(), data);
}

void TklReport::SetDataSet(const QString& name, const report::MemTable& table) {
  auto data = std::make_shared<report::MemTableReportData>(table);
  SetDataSet(name, data.get());
  owned_.insert(name.toLower(), data);
}

void TklReport::SetPicture(const QString& objectName, const QImage& image) {
  bindings_.pictures.insert(objectName.toLower(), image);
}

void TklReport::SetDrawing(const QString& objectName, report::DrawFn draw) {
  bindings_.drawings.insert(objectName.toLower(), std::move(draw));
}

bool TklReport::PrepareReport(bool clearLast) {
  // With clearLast false, RunReport adds its pages to those already in prepared_.
  if (clearLast) prepared_ = {};
  report::RunReport(Template, bindings_, prepared_);
  return !prepared_.pages.empty();
}

PreviewResult TklReport::ShowPreparedReport(QWidget* parent, TklPdfExport* pdf) {
  // The preview keeps references to prepared_ and to the export. Both outlive it, because the
  // modal exec returns before the preview is destroyed at the end of this function.
  TfklPreview preview(prepared_, PreviewOptions, pdf ? pdf : &SharedPdfExport(), parent);
  preview.exec();
  return preview.Result();
}

PreviewResult TklReport::ShowReport(QWidget* parent, TklPdfExport* pdf) {
  PrepareReport();
  return ShowPreparedReport(parent, pdf);
}

bool TklReport::Print(const report::PrintOptions& options, QWidget* parent) {
  return report::PrintReport(prepared_, options, parent);
}

bool TklReport::ExportPdf(const TklPdfExport& pdf, QWidget* parent, QString* file) {
  return ExportarPdf(prepared_, pdf, parent, file);
}

bool TklReport::ExportPdfTo(const QString& file, const report::PdfInfo& info, QString* error) {
  return report::WritePdf(prepared_, file, info, error);
}
