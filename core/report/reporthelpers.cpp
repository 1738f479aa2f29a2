/*
 * Holds one process-wide PDF export, configured for a document before export and cleared
 * afterwards, and the preview options for report windows. ExportarPdf resolves the target path,
 * asks for it when set to, and writes with an hourglass. It reports failures in a box.
 */
#include "core/report/reporthelpers.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <optional>

#include "core/filehelpers.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/syshelpers.h"
#include "core/report/tklreport.h"
#include "core/tklconfig.h"

// Created on first call and shared by every caller, so settings stay until they are cleared or
// configured again.
TklPdfExport& SharedPdfExport() {
  static TklPdfExport pdf;
  return pdf;
}

void ConfigurarPdfExport(TklPdfExport& pdf, const QString& documento) {
  // Without klConfig, creator, producer and author are empty.
  const QString web = klConfig ? klConfig->Distribuidor.UrlLarga : QString();
  pdf.Creator = web;
  pdf.Producer = web;
  pdf.Author = klConfig ? klConfig->GetRnom() : QString();
  pdf.OpenAfterExport = false;
  pdf.Subject = documento;
  pdf.Title = documento;
  QString nombre = documento;  // typed names may hold slashes: one file name, no folders
  nombre.replace(u'/', u'_').replace(u'\\', u'_');
  pdf.FileName = CleanFileName(nombre) + QStringLiteral(".pdf");
  pdf.ShowProgress = true;
  pdf.OverwritePrompt = true;
  // Clears only the modify permission; the other flags keep their values.
  pdf.ProtectionFlags &= ~report::ppModify;
  pdf.ShowDialog = true;
}

// Creator, producer, author and the dialog and protection settings are left as they were.
void LimpiarPdfExport(TklPdfExport& pdf) {
  pdf.OpenAfterExport = false;
  pdf.Subject.clear();
  pdf.Title.clear();
  pdf.FileName.clear();
}

void ConfigurarVistaPrevia(TklReport& report) {
  TklPreviewOptions& o = report.PreviewOptions;
  o.AllowDesignerEdit = false;
  o.AllowEdit = false;
  o.Buttons = pbPrint | pbZoom | pbNavigator | pbExportQuick;
  o.FullScreenLocked = true;
  o.OutlineExpanded = true;
  o.OutlineVisible = false;
  o.OutlineWidth = 120;
  o.ThumbnailsVisible = true;
}

bool ExportarPdf(const report::PreparedReport& doc, const TklPdfExport& pdf, QWidget* parent, QString* file) {
  // FileName, or else the document name plus ".pdf"; a relative path is joined to DefaultPath.
  QString path = pdf.FileName.isEmpty() ? doc.name + QStringLiteral(".pdf") : pdf.FileName;
  if (!pdf.DefaultPath.isEmpty() && QFileInfo(path).isRelative()) path = QDir(pdf.DefaultPath).filePath(path);
  if (pdf.ShowDialog) {
    path = report::AskPdfFile(path, pdf.OverwritePrompt, parent);
    if (path.isEmpty()) return false;
  }
  QString error;
  // The hourglass exists only with ShowProgress, and it ends before any error box opens.
  std::optional<HourGlass> wait;
  if (pdf.ShowProgress) wait.emplace();
  const bool ok = report::WritePdf(doc, path, pdf.Info(), &error);
  wait.reset();
  if (!ok) {
    MsgError(error);
    return false;
  }
  // *file is set only after a successful write.
  if (file) *file = path;
  if (pdf.OpenAfterExport) AbreConPrograma(path);
  return true;
}
