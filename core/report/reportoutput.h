#pragma once
// A prepared report on paper and in PDF files.
#include <QString>
#include <functional>

#include "core/report/prepared.h"

class QPrinter;
class QWidget;

namespace report {

enum PdfPermission : int { ppPrint = 1, ppModify = 2, ppCopy = 4, ppAnnotate = 8, ppAll = 15 };

struct PdfInfo {
  QString title, author, subject, creator, producer;
  int permissions = ppAll;  // what readers may do; anything less encrypts the file
};

// Writes the pages to the file (replacing it) with the document information. False with a Spanish
// message when the file cannot be written or protected; nothing is written then.
bool WritePdf(const PreparedReport& doc, const QString& path, const PdfInfo& info, QString* error = nullptr);
// The same PDF in memory only, for documents that must not reach the disk as they are. False with
// the reason in Spanish, lower case.
bool PdfBytes(const PreparedReport& doc, const PdfInfo& info, QByteArray* out, QString* error = nullptr);
// Encrypts a PDF (AES-256, empty user password, a random owner password) allowing only the
// permissions given. False with the reason in Spanish, lower case, when the PDF cannot be read.
bool ProtectPdf(const QByteArray& pdf, int permissions, QByteArray* out, QString* error = nullptr);

struct PrintOptions {
  int copies = 1;
  QString printerName;    // wins over printerIndex
  int printerIndex = -1;  // in the system's printer list; outside it the dialog asks
  bool showDialog = false;
  QString docName;
};

// Draws the pages (or a range, from 1) on a printer set up by the caller, each on a sheet of its
// own size. Copies the printer cannot make itself are drawn again.
bool PrintOn(QPrinter& printer, const PreparedReport& doc, int fromPage = 0, int toPage = 0);
// Chooses the printer as the options say (the print dialog when asked or when no printer is
// known) and prints. False when the dialog was cancelled or printing failed.
bool PrintReport(const PreparedReport& doc, const PrintOptions& options, QWidget* parent = nullptr);

// The print dialog the report layer shows, so that tests can answer it.
struct ReportDialogs {
  std::function<bool(QPrinter& printer, QWidget* parent)> print;  // false = cancelled
};
ReportDialogs& Dialogs();
// The PDF file to export to, asked through the program's save dialog; "" when cancelled.
QString AskPdfFile(const QString& suggested, bool confirmOverwrite, QWidget* parent);

}  // namespace report
