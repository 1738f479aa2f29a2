#pragma once
// The program's report settings in one place: the shared PDF export prepared for a document and
// cleared after it, and the preview options every report window uses.
#include <QString>

#include "core/report/prepared.h"
#include "core/report/reportoptions.h"

class QWidget;
class TklReport;

// Creator and producer the maker's web address, author the practice name, subject, title and
// file name (+ ".pdf", slashes and characters paths reserve as "_") the document's name, dialog, progress and overwrite prompt on, opening
// after the export off; readers lose the permission to modify (the others stay as they were).
void ConfigurarPdfExport(TklPdfExport& pdf, const QString& documento);
// Opening after the export off; subject, title and file name cleared.
void LimpiarPdfExport(TklPdfExport& pdf);
// No editing; print, zoom, navigator and quick export; full screen locked; thumbnails shown, the
// outline hidden (expanded, 120 wide).
void ConfigurarVistaPrevia(TklReport& report);

// Exports as the settings say: asks for the file when ShowDialog is on (false when cancelled),
// otherwise writes FileName. Shows failures in a box. The file written goes to *file.
bool ExportarPdf(const report::PreparedReport& doc, const TklPdfExport& pdf, QWidget* parent = nullptr,
                 QString* file = nullptr);
