#pragma once
// Pictures in labels and blob fields, and rich text between edits and blob fields.
#include <QByteArray>
#include <QSize>
#include <QString>

class QImage;
class QLabel;
class QTextDocument;
class QTextEdit;

namespace db {
class DsField;
}

// Pictures are kept as JPEG, fitted into this box.
inline constexpr int kImageBoxWidth = 669;
inline constexpr int kImageBoxHeight = 373;

// The size a picture is scaled to: the full box width or height, the other side keeping the
// aspect ratio (rounded half to even).
QSize FitImageSize(const QSize& size);
// Bilinear scaling in 16.16 fixed point into a 24-bit picture (copied as it is when the size is
// the same).
QImage ResizeBilinear(const QImage& source, const QSize& size);

// Reads a .bmp, .png, .jpg or .jpeg file (by its name), fits it into the box and shows it in the
// label as JPEG. Any failure shows "Ha ocurrido un error al cargar la imagen." and leaves the
// label as it was.
bool LoadImageFile(QLabel* picture, const QString& fileName);
// Stores the label's picture in the format it was loaded in (JPEG for anything else). The
// dataset must be in edit or insert state; any failure shows "Ha ocurrido un error al guardar
// la imagen.".
bool SaveImageToBlob(const QLabel* picture, db::DsField field);
// Shows the JPEG stored in the field; an empty field clears the label. Throws
// std::runtime_error when the bytes are no picture (the label keeps its picture).
void LoadJpegFromBlob(QLabel* picture, db::DsField field);

// Rich text is stored as RTF. These two convert between the stored bytes and an edit's
// document (core/richtext); every transfer below goes through them.
bool RtfToDocument(const QByteArray& rtf, QTextDocument* document);
QByteArray DocumentToRtf(const QTextDocument* document);

// Appends the source's rich text at the end of the target, as one undo step, leaving the caret
// after it. Throws std::runtime_error("Error appending RTF data.") when the text cannot be read.
void AppendRichText(const QTextEdit* source, QTextEdit* target);
// Replaces the edit's content with the rich text stored in the field.
void DbRichEditToRichEdit(db::DsField source, QTextEdit* target);
// Stores the edit's rich text into the field (in edit or insert state).
void RichEditToDbRichEdit(const QTextEdit* source, db::DsField target);
// Appends the rich text stored in the field at the end of the edit.
void AppendDbRichText(db::DsField source, QTextEdit* target);
// Appends the rich text of one field to that of another (in edit or insert state).
void AppendDbRichTextToDb(db::DsField source, db::DsField target);
// Removes the trailing lines that are empty or blank.
void TrimRichEditTail(QTextEdit* edit);
void TrimDocumentTail(QTextDocument* doc);
