#pragma once
// Shared pieces of the report tests: running the PDF tools, reading prepared pages, fixtures.
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTextLayout>
#include <gtest/gtest.h>

#include "core/report/prepared.h"
#include "core/report/reportmodel.h"
#include "tests/core/qtprint.h"

namespace rt {

// Standard output of a tool (poppler-utils, qpdf); empty when it does not run.
inline QString Tool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(60000)) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

inline QString PdfText(const QString& pdf) { return Tool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}); }
// Text of each page (pdftotext ends pages with a form feed).
inline QStringList PdfPages(const QString& pdf) {
  QStringList pages = Tool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).split(u'\f');
  if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
  return pages;
}
inline QString PdfInfoText(const QString& pdf) { return Tool(QStringLiteral("pdfinfo"), {pdf}); }
// One line of pdfinfo, such as "Author", without the label.
inline QString PdfInfoField(const QString& pdf, const QString& field) {
  for (const QString& line : PdfInfoText(pdf).split(u'\n'))
    if (line.startsWith(field + u':')) return line.mid(field.size() + 1).trimmed();
  return {};
}
inline QImage PdfPageImage(const QString& pdf, int page, int dpi, const QString& stem) {
  Tool(QStringLiteral("pdftoppm"), {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page),
                                    QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                                    pdf, stem});
  return QImage(stem + QStringLiteral(".png"));
}

// The plain texts placed on a prepared page, in the order they were placed.
inline QStringList PageTexts(const report::PreparedPage& page) {
  QStringList out;
  for (const report::PageItem& item : page.items)
    if (const auto* t = std::get_if<report::TextItem>(&item)) out << t->layout->text().replace(QChar::LineSeparator, u'\n');
  return out;
}

template <class T>
int CountItems(const report::PreparedPage& page) {
  int n = 0;
  for (const report::PageItem& item : page.items) n += std::holds_alternative<T>(item) ? 1 : 0;
  return n;
}

inline report::ReportObject Text(const QString& name, double left, double top, double width, double height, const QString& text) {
  report::ReportObject o;
  o.type = report::ObjectType::Text;
  o.name = name;
  o.left = left;
  o.top = top;
  o.width = width;
  o.height = height;
  o.text = text;
  return o;
}

inline report::ReportBand Band(report::BandType type, const QString& name, double height, std::vector<report::ReportObject> objects = {}) {
  report::ReportBand b;
  b.type = type;
  b.name = name;
  b.height = height;
  b.objects = std::move(objects);
  return b;
}

// An A4 template with the given bands.
inline report::ReportTemplate A4(std::vector<report::ReportBand> bands) {
  report::ReportTemplate t;
  t.name = QStringLiteral("Prueba");
  report::ReportPage p;
  p.name = QStringLiteral("Page1");
  p.bands = std::move(bands);
  t.pages.push_back(std::move(p));
  return t;
}

// A paragraph of the long document: a word in regular and bold type, another in italic and regular
// type, then n sentences.
inline QByteArray Paragraph(int index, int sentences) {
  QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\pard\\f0\\fs22 ";
  const QByteArray n = QByteArray::number(index);
  rtf += "P\\'e1rrafo " + n + ". Negrita " + n + " {\\b Negrita " + n + "} {\\i cursiva " + n + "} cursiva " + n + ". ";
  for (int s = 0; s < sentences; ++s)
    rtf += "El paciente refiere dolor abdominal de " + QByteArray::number(s + 1) +
           " d\\'edas de evoluci\\'f3n, sin fiebre ni otros s\\'edntomas acompa\\'f1antes. ";
  rtf += "Fin " + QByteArray::number(index) + ".\\par}";
  return rtf;
}

}  // namespace rt
