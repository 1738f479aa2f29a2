#pragma once
// Preview and PDF export settings of reports. The helpers that fill them for the whole program
// (ConfigurarPdfExport, LimpiarPdfExport, ConfigurarVistaPrevia) are in reporthelpers.h.
#include <QString>

#include "core/report/reportoutput.h"

// Buttons of the preview window. Only print, zoom, navigator, export and close exist in our
// preview; the others are kept for the settings' sake.
enum PreviewButton : int {
  pbPrint = 0x1,
  pbLoad = 0x2,
  pbSave = 0x4,
  pbExport = 0x8,
  pbZoom = 0x10,
  pbFind = 0x20,
  pbOutline = 0x40,
  pbPageSetup = 0x80,
  pbTools = 0x100,
  pbEdit = 0x200,
  pbNavigator = 0x400,
  pbExportQuick = 0x800,
  pbCopy = 0x1000,
  pbPaste = 0x2000,
  pbSelection = 0x4000,
  pbInPlaceEdit = 0x8000,
  pbFullScreen = 0x10000,
  pbNoClose = 0x20000,
  pbNoEmail = 0x40000,
};

struct TklPreviewOptions {
  bool AllowDesignerEdit = true;
  bool AllowEdit = true;
  int Buttons = pbPrint | pbZoom | pbNavigator | pbExportQuick | pbExport;
  bool FullScreenLocked = false;
  bool OutlineExpanded = true;
  bool OutlineVisible = false;
  int OutlineWidth = 120;
  bool ThumbnailsVisible = false;
};

// The settings of a PDF export (the program shares one: SharedPdfExport).
struct TklPdfExport {
  QString Creator, Producer, Author, Subject, Title;
  QString FileName;     // default file name; with ShowDialog off, the file written
  QString DefaultPath;  // folder of relative file names
  bool OpenAfterExport = false;
  bool ShowProgress = false;
  bool OverwritePrompt = false;
  bool ShowDialog = true;
  int ProtectionFlags = report::ppAll;  // what readers may do

  report::PdfInfo Info() const { return {Title, Author, Subject, Creator, Producer, ProtectionFlags}; }
};

// The main data module's PDF export, used by every report of the program.
TklPdfExport& SharedPdfExport();
