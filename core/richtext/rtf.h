#pragma once
// RTF, as the program stores report paragraphs, templates, forms and notes, to and from a
// QTextDocument. Text is Windows-1252 (\'hh) with \uN for anything else; pictures are kept in
// the document as data: URLs, so they survive copying between documents.
#include <QByteArray>
#include <QString>

class QTextDocument;

// Whether the bytes start (after blanks) with "{\rtf".
bool IsRtf(const QByteArray& data);

// Replaces the document's content. Bytes that are not RTF are read as Windows-1252 plain text.
// Returns false when the RTF breaks off before its groups close; the document then holds what
// could be read.
bool ReadRtf(const QByteArray& rtf, QTextDocument& doc);

// The document as RTF 1 (\ansicpg1252) that Windows rich edits, Word and LibreOffice read.
QByteArray WriteRtf(const QTextDocument& doc);

// The text ReadRtf gives, as QTextDocument::toPlainText would return it, without pictures.
// Much faster than loading a document: for checking whether a text is empty or searching it.
QString RtfPlainText(const QByteArray& rtf);
