#pragma once
// The data-aware rich edit: TklRichEdit over an RTF blob field of a DataSet. The edit's text is
// written back when it loses the focus or the dataset posts; "Editar" puts the edited text
// straight into the field (the dataset is left editing, for its window to post). Without a dataset it
// edits its own text like TklRichEdit.
#include <QTextEdit>

#include "core/widgets/tkldatalink.h"

class QAction;
class QMenu;

class TklDBRichEdit : public QTextEdit, public TklDBControl {
  Q_OBJECT
 public:
  explicit TklDBRichEdit(QWidget* parent = nullptr);
  ~TklDBRichEdit() override;

  // Edits the text in TfklEditor; a read-only or disabled control says so and opens nothing.
  void Editar();
  void SeleccionarTodo() { selectAll(); }
  void Copiar() { copy(); }
  void Pegar() { paste(); }
  void Cortar() { cut(); }

  QMenu* lPopupMenu = nullptr;
  QAction* miEditar = nullptr;
  QAction* miSelectAll = nullptr;
  QAction* miCopiar = nullptr;
  QAction* miPegar = nullptr;
  QAction* miCortar = nullptr;
  bool GuardadoCambios = false;

 private:
  void PopupClick(QAction* item);
  void ShowField();
  void WriteField();
};
