#pragma once
// Turns what the RTF parser read into a QTextDocument or into plain text.
#include <QString>

#include "core/richtext/rtfmodel.h"

class QTextDocument;

namespace rtf {

// Adds the model's paragraphs and tables to an empty document.
void BuildDocument(const Model& m, QTextDocument& doc);
// The text of the document BuildDocument makes, as QTextDocument::toPlainText gives it, without pictures.
QString PlainText(const Model& m);

}  // namespace rtf
