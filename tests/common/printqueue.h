#pragma once
// A print queue of the test process's own, as a practice's printer: the system's CUPS scheduler started
// as a plain process on a free port of 127.0.0.1 with a configuration folder of its own and one queue,
// "KLPDF", that runs the system's filters (page sizes, copies) and writes each job's PDF to a file.
// The process's CUPS clients (the program's printing) are pointed at it; killed when the process ends.
#include <QString>
#include <memory>

#include "core/report/reportoutput.h"

class QTemporaryDir;

class TestPrintQueue {
 public:
  // Starts it on the first call, and points the process's printing at it; check Running().
  static TestPrintQueue& Get();
  bool Running() const { return pid_ > 0; }
  static QString Name() { return QStringLiteral("KLPDF"); }
  // Removes what an earlier job wrote.
  void Clear();
  // Waits until every job is done and returns the PDF the last one wrote (empty after timeoutMs).
  QString WaitForOutput(int timeoutMs = 30000);
  void Stop();
  ~TestPrintQueue();

 private:
  TestPrintQueue();
  bool Start(QString* error);
  std::unique_ptr<QTemporaryDir> dir_;
  int port_ = 0;
  int pid_ = -1;
};

// Points the process's CUPS clients at a port where no scheduler listens: no printer exists until the
// next TestPrintQueue::Get(). False when the CUPS client library cannot be told.
bool NoPrinters();

// What pdfinfo and pdftotext read in a PDF.
struct PdfFacts {
  int pages = 0;
  QString pageSize;  // as pdfinfo prints the first page's, e.g. "595.276 x 841.89 pts (A4)"
  QString text;
};
PdfFacts ReadPdf(const QString& file);

// The PDF's text in reading order, each text box's lines together (pdftotext without -layout).
QString PdfTextInOrder(const QString& file);

// The print dialog of the report layer, answered with a PDF file; counts how often it is asked.
class DialogoImpresion {
 public:
  DialogoImpresion();
  ~DialogoImpresion();
  DialogoImpresion(const DialogoImpresion&) = delete;
  DialogoImpresion& operator=(const DialogoImpresion&) = delete;
  QString Pdf() const;
  QString Texto() const { return PdfTextInOrder(Pdf()); }
  int veces = 0;

 private:
  report::ReportDialogs saved_;
  std::unique_ptr<QTemporaryDir> dir_;
};
