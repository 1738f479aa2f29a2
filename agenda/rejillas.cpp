/*
 * Builds the read-only table and text-pane widgets of the book's smaller windows, passing each
 * through Named with the name given.
 */
#include "agenda/rejillas.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/controlhelpers.h"

QTableWidget* RejillaLectura(QWidget* parent, const char* nombre, const QStringList& titulos) {
  // Starts with no rows and one column per title; callers add the rows.
  auto* g = Named(new QTableWidget(0, int(titulos.size()), parent), nombre);
  g->setHorizontalHeaderLabels(titulos);
  g->verticalHeader()->hide();
  g->setSelectionBehavior(QAbstractItemView::SelectRows);
  g->setSelectionMode(QAbstractItemView::SingleSelection);
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  return g;
}

QGroupBox* PanelTexto(QWidget* parent, const char* nombre, const QString& titulo, QPlainTextEdit** editor) {
  // The editor comes back through *editor, so editor must point to writable storage; the group box
  // owns the layout.
  auto* g = new QGroupBox(titulo, parent);
  *editor = Named(new QPlainTextEdit(g), nombre);
  (*editor)->setReadOnly(true);
  (new QVBoxLayout(g))->addWidget(*editor);
  return g;
}
