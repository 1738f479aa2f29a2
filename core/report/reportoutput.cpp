/*
 * Turns a prepared report into PDF bytes, PDF files and printed sheets. PdfBytes paints each page
 * through QPdfWriter into memory, then rewrites the page boxes to exact sizes, appends a fuller
 * information dictionary and, when permissions are restricted, encrypts the result with qpdf;
 * WritePdf only saves those bytes. PrintReport chooses the printer, asks through the replaceable
 * Dialogs().print when needed, and hands the page range to PrintOn. On both paths each page gets
 * its own layout before DrawPageOn draws it at the device's resolution.
 */
#include "core/report/reportoutput.h"
#include "core/msgbox.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <cstdlib>
#define POINTERHOLDER_TRANSITION 4  // qpdf: std::shared_ptr only
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "core/filedialogs.h"
#include "core/filehelpers.h"

namespace report {

namespace {

// The size is handed to QPageSize upright and the landscape orientation turns it back, so the
// sheet keeps the page's own width and height; zero margins let drawing cover the whole sheet.
QPageLayout LayoutFor(const PreparedPage& page) {
  QSizeF size = page.sizeMm;
  QPageLayout::Orientation o = QPageLayout::Portrait;
  if (page.landscape) {
    size.transpose();
    o = QPageLayout::Landscape;
  }
  return QPageLayout(QPageSize(size, QPageSize::Millimeter, QString(), QPageSize::ExactMatch), o, QMarginsF(0, 0, 0, 0),
                     QPageLayout::Millimeter);
}

// A PDF text string: UTF-16BE with its byte order mark, in hex.
QByteArray PdfText(const QString& s) {
  QByteArray out = "<FEFF";
  // Each character becomes exactly four hex digits: OR-ing in 0x10000 forces five digits and the
  // leading 1 is dropped, e.g. 'A' (0x41) gives 10041, then 0041.
  for (QChar c : s) out += QByteArray::number(c.unicode() | 0x10000, 16).mid(1).toUpper();
  return out + '>';
}

// The writer gives page sizes in whole points ("/MediaBox [0 0 283.000000 198.000000]" for a
// 100 x 70 mm label); the exact sizes are written over them in place, in numbers of the same
// length, so that nothing else in the file moves.
void ExactPageSizes(QByteArray& pdf, const PreparedReport& doc) {
  static const QRegularExpression box(QStringLiteral("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]"));
  // Latin-1 maps each byte to one character, so match positions in this text are byte positions in
  // pdf.
  const QString text = QString::fromLatin1(pdf);
  size_t page = 0;
  for (auto it = box.globalMatch(text); it.hasNext() && page < doc.pages.size(); ++page) {
    const auto m = it.next();
    // Boxes are paired with pages in order of appearance; e.g. a 100 mm side is about 283.46
    // points.
    QSizeF exact = doc.pages[page].sizeMm * (72 / kMmPerInch);
    const double w = m.captured(1).toDouble(), h = m.captured(2).toDouble();
    // The box may hold the page turned, so the transposed size is tried too; a box more than one
    // point off both ways is skipped.
    if (std::abs(w - exact.width()) > 1 || std::abs(h - exact.height()) > 1) exact.transpose();
    if (std::abs(w - exact.width()) > 1 || std::abs(h - exact.height()) > 1) continue;
    for (int n = 1; n <= 2; ++n) {
      const QString old = m.captured(n);
      const double v = n == 1 ? exact.width() : exact.height();
      const int whole = int(QString::number(qint64(v)).size());
      // Room for decimals in the old number, e.g. 283.000000 has 10 characters and 3 whole digits,
      // so 6 decimals. A number without decimals, or a value whose whole part grew a digit, keeps
      // its old text, since any change of length would shift offsets in the cross-reference table.
      const int decimals = int(old.size()) - whole - 1;
      if (decimals < 1) continue;
      const QByteArray now = QByteArray::number(v, 'f', decimals);
      if (now.size() == old.size()) pdf.replace(m.capturedStart(n), now.size(), now);
    }
  }
}

// Appends an incremental update whose information dictionary replaces the writer's (which
// knows only title and creator). The file is returned as it was when its end cannot be read.
QByteArray WithInfo(const QByteArray& pdf, const PdfInfo& info) {
  const qsizetype sx = pdf.lastIndexOf("startxref");
  const qsizetype tr = pdf.lastIndexOf("trailer");
  // A file without a trailer keyword before its last startxref is returned unchanged.
  if (sx < 0 || tr < 0 || tr > sx) return pdf;
  const QString tail = QString::fromLatin1(pdf.mid(tr, sx - tr));
  const auto root = QRegularExpression(QStringLiteral("/Root\\s+(\\d+)\\s+(\\d+)\\s+R")).match(tail);
  const auto size = QRegularExpression(QStringLiteral("/Size\\s+(\\d+)")).match(tail);
  const auto prev = QRegularExpression(QStringLiteral("startxref\\s+(\\d+)")).match(QString::fromLatin1(pdf.mid(sx)));
  if (!root.hasMatch() || !size.hasMatch() || !prev.hasMatch()) return pdf;
  // /Size is the first unused object number, so the new dictionary takes it and the new trailer's
  // /Size is one more.
  const int obj = size.captured(1).toInt();
  QByteArray out = pdf;
  if (!out.endsWith('\n')) out += '\n';
  const qsizetype objPos = out.size();
  const QDateTime now = QDateTime::currentDateTime();
  const int offset = now.offsetFromUtc() / 60;
  // PDF date with the UTC offset in hours and minutes, e.g. an offset of 120 minutes gives
  // +02'00'.
  const QByteArray date = "D:" + now.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + (offset < 0 ? "-" : "+") +
                          QByteArray::number(std::abs(offset) / 60).rightJustified(2, '0') + '\'' +
                          QByteArray::number(std::abs(offset) % 60).rightJustified(2, '0') + '\'';
  out += QByteArray::number(obj) + " 0 obj\n<<\n";
  auto entry = [&out](const char* key, const QString& value) {
    if (!value.isEmpty()) out += QByteArray("/") + key + ' ' + PdfText(value) + '\n';
  };
  entry("Title", info.title);
  entry("Author", info.author);
  entry("Subject", info.subject);
  entry("Creator", info.creator);
  entry("Producer", info.producer);
  out += "/CreationDate (" + date + ")\n>>\nendobj\n";
  const qsizetype xref = out.size();
  // A one-entry cross-reference section in the fixed 20-byte form: ten-digit offset, generation
  // 00000, in use.
  out += "xref\n" + QByteArray::number(obj) + " 1\n" + QByteArray::number(objPos).rightJustified(10, '0') + " 00000 n \n";
  // The new trailer repeats /Root, points /Info at the new object and chains to the old
  // cross-reference through /Prev, so readers take this dictionary over the writer's.
  out += "trailer\n<<\n/Size " + QByteArray::number(obj + 1) + "\n/Root " + root.captured(1).toLatin1() + ' ' +
         root.captured(2).toLatin1() + " R\n/Info " + QByteArray::number(obj) + " 0 R\n/Prev " + prev.captured(1).toLatin1() +
         "\n>>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
  return out;
}

bool DefaultPrintDialog(QPrinter& printer, QWidget* parent) {
  if (QPrinterInfo::availablePrinterNames().isEmpty()) {
    ShowMessage(QStringLiteral("No hay ninguna impresora instalada en este ordenador.\n\nInstale una impresora para "
                               "imprimir, o exporte el documento a PDF."),
                QStringLiteral("Imprimir"), MsgIcon::Warning);
    return false;
  }
  QPrintDialog dlg(&printer, parent);
  return dlg.exec() == QDialog::Accepted;
}

}  // namespace

bool ProtectPdf(const QByteArray& pdf, int permissions, QByteArray* out, QString* error) {
  // An owner password nobody knows: the restrictions cannot be lifted with it.
  QByteArray owner(24, Qt::Uninitialized);
  // Six random 32-bit words fill the 24 bytes; Base64 turns them into a 32-character password.
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(owner.data()), 6);
  owner = owner.toBase64();
  // The output is built apart and stored in *out only on success, so out may point at pdf itself,
  // as PdfBytes does.
  QByteArray result;
  try {
    QPDF in;
    in.setSuppressWarnings(true);
    in.processMemoryFile("documento.pdf", pdf.constData(), size_t(pdf.size()));
    QPDFWriter w(in);
    w.setOutputMemory();
    // Copying, annotating, modifying and printing follow the permission bits; the other flags are
    // passed as true, and printing is either full or none.
    w.setR6EncryptionParameters("", owner.constData(), true, permissions & ppCopy, true, permissions & ppAnnotate, true,
                                permissions & ppModify, (permissions & ppPrint) ? qpdf_r3p_full : qpdf_r3p_none, true);
    w.write();
    const std::shared_ptr<Buffer> buf = w.getBufferSharedPointer();
    result = QByteArray(reinterpret_cast<const char*>(buf->getBuffer()), qsizetype(buf->getSize()));
  } catch (const std::exception& e) {
    if (error) *error = QStringLiteral("no se ha podido proteger el documento (%1)").arg(QString::fromLocal8Bit(e.what()));
    return false;
  }
  *out = result;
  return true;
}

QString AskPdfFile(const QString& suggested, bool confirmOverwrite, QWidget* parent) {
  FileDialogRequest r =
      SaveRequest(QStringLiteral("Exportar a PDF"), suggested, QStringLiteral("Archivo PDF (*.pdf)"), confirmOverwrite);
  r.suffixFromFilter = true;
  const FileDialogAnswer a = AskFiles(parent, r);
  return a.files.isEmpty() ? QString() : a.files.constFirst();
}

ReportDialogs& Dialogs() {
  // Created on first use; tests may replace print, and an empty function makes PrintReport return
  // false.
  static ReportDialogs d{DefaultPrintDialog};
  return d;
}

bool PdfBytes(const PreparedReport& doc, const PdfInfo& info, QByteArray* out, QString* error) {
  auto fail = [&](const QString& why) {
    if (error) *error = why;
    return false;
  };
  if (doc.pages.empty()) return fail(QStringLiteral("el informe no tiene páginas"));
  QByteArray bytes;
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter w(&buffer);
    w.setTitle(info.title);
    w.setCreator(info.creator);
    // The first layout must be set before painting begins; later ones are set just before each
    // newPage so every page keeps its own size.
    w.setPageLayout(LayoutFor(doc.pages.front()));
    QPainter p;
    if (!p.begin(&w)) return fail({});
    for (size_t i = 0; i < doc.pages.size(); ++i) {
      if (i) {
        w.setPageLayout(LayoutFor(doc.pages[i]));
        w.newPage();
      }
      DrawPageOn(p, doc.pages[i], w.resolution());
    }
    if (!p.end()) return fail({});
  }
  // Order matters: the size patch keeps every byte offset, WithInfo appends an update relying on
  // those offsets, and encryption rewrites the whole file, so it comes last.
  ExactPageSizes(bytes, doc);
  bytes = WithInfo(bytes, info);
  // Any missing bit encrypts, e.g. ppPrint | ppCopy (5) differs from ppAll (15).
  if ((info.permissions & ppAll) != ppAll) {
    QString why;
    if (!ProtectPdf(bytes, info.permissions, &bytes, &why)) return fail(why);
  }
  *out = std::move(bytes);
  return true;
}

bool WritePdf(const PreparedReport& doc, const QString& path, const PdfInfo& info, QString* error) {
  auto fail = [&](const QString& why) {
    if (error) *error = QStringLiteral("No se ha podido crear el archivo PDF ") + path + (why.isEmpty() ? QString() : QStringLiteral(": ") + why);
    return false;
  };
  QByteArray bytes;
  QString why;
  if (!PdfBytes(doc, info, &bytes, &why)) return fail(why);
  QSaveFile out(path);
  // QSaveFile replaces path only at commit, so a failed write leaves any existing file as it was.
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) return fail(FileErrorText(out, FileAccess::Write));
  return true;
}

bool PrintOn(QPrinter& printer, const PreparedReport& doc, int fromPage, int toPage) {
  const int count = doc.PageCount();
  if (!count) return false;
  // Pages count from 1; a start below 1 means the first page and an end of 0 or less the last,
  // e.g. 3..10 on a 5-page report prints 3..5.
  const int from = std::max(1, fromPage), to = toPage > 0 ? std::min(toPage, count) : count;
  if (from > to) return false;
  // When the printer makes copies itself the range is drawn once; otherwise the whole range is
  // drawn copyCount times, one set after another.
  const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
  printer.setFullPage(true);
  printer.setPageLayout(LayoutFor(doc.pages[size_t(from - 1)]));
  QPainter p;
  if (!p.begin(&printer)) return false;
  bool first = true;
  for (int c = 0; c < copies; ++c) {
    for (int i = from; i <= to; ++i) {
      const PreparedPage& page = doc.pages[size_t(i - 1)];
      // first spans all copies, so each new copy also starts on a new sheet.
      if (!first) {
        printer.setPageLayout(LayoutFor(page));
        if (!printer.newPage()) return false;
      }
      first = false;
      DrawPageOn(p, page, printer.resolution());
    }
  }
  return p.end();
}

bool PrintReport(const PreparedReport& doc, const PrintOptions& options, QWidget* parent) {
  if (doc.pages.empty()) return false;
  QPrinter printer(QPrinter::HighResolution);
  bool ask = options.showDialog;
  // A name wins; otherwise an index into the system's list, and an index outside it forces the
  // dialog.
  if (!options.printerName.isEmpty()) {
    printer.setPrinterName(options.printerName);
  } else {
    const QStringList names = QPrinterInfo::availablePrinterNames();
    if (options.printerIndex >= 0 && options.printerIndex < names.size())
      printer.setPrinterName(names[options.printerIndex]);
    else
      ask = true;
  }
  printer.setCopyCount(std::max(1, options.copies));
  printer.setDocName(options.docName.isEmpty() ? doc.name : options.docName);
  printer.setFullPage(true);
  printer.setPageLayout(LayoutFor(doc.pages.front()));
  if (ask) {
    printer.setFromTo(0, 0);
    if (!Dialogs().print || !Dialogs().print(printer, parent)) return false;
  }
  int from = 0, to = 0;
  // Only an explicit page range limits PrintOn; 0, 0 means every page.
  if (printer.printRange() == QPrinter::PageRange) {
    from = printer.fromPage();
    to = printer.toPage();
  }
  return PrintOn(printer, doc, from, to);
}

}  // namespace report
