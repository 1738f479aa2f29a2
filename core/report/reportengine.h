#pragma once
// Lays a template out into pages: bands in page order, master bands once per row of their
// dataset, groups, child bands, page headers and footers, stretching and splitting rich text.
// Two passes when a text asks for [TotalPages] (or the template says so).
#include <QHash>
#include <QImage>
#include <QString>
#include <QVariant>
#include <functional>

#include "core/report/prepared.h"
#include "core/report/reportdata.h"
#include "core/report/reportmodel.h"

class QPainter;

namespace report {

// Draws a Chart object: the painter's unit is 1/96 inch and rect is the object's box.
using DrawFn = std::function<void(QPainter& p, const QRectF& rect)>;

struct ReportBindings {
  QHash<QString, QVariant> variables;      // by lower-case name
  QHash<QString, ReportData*> dataSets;    // by lower-case name
  QHash<QString, QImage> pictures;         // Picture objects without a source, by lower-case name
  QHash<QString, DrawFn> drawings;         // Chart objects, by lower-case name
};

// Built-in variables: Page, TotalPages (also "Page#", "TotalPages#"), Date, Time and Line (the
// row of the master band, from 1). Page numbers count from the run's first page.
void RunReport(const ReportTemplate& tpl, const ReportBindings& bindings, PreparedReport& out);

}  // namespace report
