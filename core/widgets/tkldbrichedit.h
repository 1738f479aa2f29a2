#pragma once
// The data-aware rich edit: TklRichEdit over an RTF blob field of a DataSet. The edit's text is
// written back when it loses the focus or the dataset posts; "Editar" puts the edited text
// straight into the field (the dataset is left editing, for its window to post). Without a dataset it
// edits its own text like TklRichEdit.
#include <QTextEdit>

#include "core/widgets/tkldatalink.h"

class QAction;
class QMenu;

class TklDBRichEdit : public QTextEdit {
  Q_OBJECT
 public:
  explicit TklDBRichEdit(QWidget* parent = nullptr);
  ~TklDBRichEdit() override;

  void SetDataSource(db::DataSet* ds) { link_.SetDataSet(ds); }
  db::DataSet* DataSource() const { return link_.DataSet(); }
  void SetDataField(const QString& name) { link_.SetDataField(name); }
  const QString& DataField() const { return link_.DataField(); }
  void SetReadOnly(bool v) { link_.SetReadOnly(v); }
  bool ReadOnly() const { return link_.ReadOnly(); }
  TklDataLink& DataLink() { return link_; }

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
  TklDataLink link_{this};
};
