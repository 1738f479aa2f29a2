// RTF reader: one pass over the bytes builds a small model (paragraphs of runs, tables,
// pictures); a second step turns the model into a QTextDocument, or into plain text.
#include <QTextDocument>

#include "core/db/cp1252.h"
#include "core/richtext/rtf.h"
#include "core/richtext/rtfbuilder.h"
#include "core/richtext/rtfparser.h"

namespace {

QString PlainFromBytes(const QByteArray& data) {
  QString s = db::FromCp1252(data);
  s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  s.replace(u'\r', u'\n');
  return s;
}

}  // namespace

bool IsRtf(const QByteArray& data) {
  qsizetype i = 0;
  while (i < data.size() && (data[i] == ' ' || data[i] == '\r' || data[i] == '\n' || data[i] == '\t')) ++i;
  return data.mid(i, 5) == "{\\rtf";
}

bool ReadRtf(const QByteArray& rtf, QTextDocument& doc) {
  const bool undo = doc.isUndoRedoEnabled();
  doc.setUndoRedoEnabled(false);
  doc.clear();
  bool ok = true;
  if (!IsRtf(rtf)) {
    doc.setPlainText(PlainFromBytes(rtf));
  } else {
    rtf::Model m;
    ok = rtf::Parse(rtf, true, m);
    rtf::BuildDocument(m, doc);
  }
  doc.setUndoRedoEnabled(undo);
  doc.setModified(false);
  return ok;
}

QString RtfPlainText(const QByteArray& rtf) {
  if (!IsRtf(rtf)) return PlainFromBytes(rtf);
  rtf::Model m;
  rtf::Parse(rtf, false, m);
  return rtf::PlainText(m);
}
