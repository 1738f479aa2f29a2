#pragma once
// The read-only lists and text panes of the appointment book's smaller windows.
#include <QString>
#include <QStringList>

class QGroupBox;
class QPlainTextEdit;
class QTableWidget;
class QWidget;

// A grid of whole rows, one selected at a time, not editable, without row titles.
QTableWidget* RejillaLectura(QWidget* parent, const char* nombre, const QStringList& titulos);
// A titled frame holding a read-only text pane (*editor).
QGroupBox* PanelTexto(QWidget* parent, const char* nombre, const QString& titulo, QPlainTextEdit** editor);
