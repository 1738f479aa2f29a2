#pragma once
// A report: its template, the values and datasets handed to it, and the pages it prepared.
//
//   TklReport r;
//   if (!r.LoadFromFile(klIni.Fr3Folder() + "Cita.fr3")) ...
//   r.SetVariable("paciente", nombre);          // printed as typed, never evaluated
//   r.SetDataSet("Etiquetas", cdsEtiPac);
//   r.PrepareReport();
//   r.ShowPreparedReport(this);                 // or Print(...), ExportPdf(...)
#include <QHash>
#include <QImage>
#include <QString>
#include <QVariant>
#include <memory>

#include "core/report/prepared.h"
#include "core/report/reportdata.h"
#include "core/report/reportengine.h"
#include "core/report/reportmodel.h"
#include "core/report/reportoptions.h"

class QWidget;

namespace db {
class DataSet;
}

// What the user did in the preview, for the activity log.
struct PreviewResult {
  bool printed = false;
  QStringList exported;  // files written
};

class TklReport {
 public:
  TklReport();
  ~TklReport();
  TklReport(const TklReport&) = delete;
  TklReport& operator=(const TklReport&) = delete;

  report::ReportTemplate Template;
  TklPreviewOptions PreviewOptions;

  bool LoadFromFile(const QString& file, QString* error = nullptr);
  bool LoadFromBytes(const QByteArray& xml, QString* error = nullptr);
  bool SaveToFile(const QString& file, QString* error = nullptr) const;

  void SetVariable(const QString& name, const QVariant& value);
  QVariant Variable(const QString& name) const;
  void ClearVariables();

  // Datasets by the name the template uses. The data must outlive the report's preparations.
  void SetDataSet(const QString& name, report::ReportData* data);  // not owned; nullptr removes
  void SetDataSet(const QString& name, db::DataSet& ds);
  void SetDataSet(const QString& name, const report::MemTable& table);
  // A picture for the Picture object of that name that has no source of its own.
  void SetPicture(const QString& objectName, const QImage& image);
  // What draws the Chart object of that name.
  void SetDrawing(const QString& objectName, report::DrawFn draw);

  // Lays the report out; with clearLast false the pages are appended to those prepared before
  // (each run numbering its own pages).
  bool PrepareReport(bool clearLast = true);
  const report::PreparedReport& Prepared() const { return prepared_; }
  // What the report was handed, for laying out another template over the same data.
  const report::ReportBindings& Bindings() const { return bindings_; }
  report::PreparedReport& Prepared() { return prepared_; }

  // The preview window, modal. pdf: the export its PDF button uses (SharedPdfExport when null).
  PreviewResult ShowPreparedReport(QWidget* parent = nullptr, TklPdfExport* pdf = nullptr);
  PreviewResult ShowReport(QWidget* parent = nullptr, TklPdfExport* pdf = nullptr);  // prepares first
  bool Print(const report::PrintOptions& options, QWidget* parent = nullptr);
  bool ExportPdf(const TklPdfExport& pdf, QWidget* parent = nullptr, QString* file = nullptr);
  // Straight to a file, no dialog.
  bool ExportPdfTo(const QString& file, const report::PdfInfo& info = {}, QString* error = nullptr);

 private:
  report::ReportBindings bindings_;
  QHash<QString, std::shared_ptr<report::ReportData>> owned_;
  report::PreparedReport prepared_;
};
