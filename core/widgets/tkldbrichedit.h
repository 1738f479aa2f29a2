#pragma once
// The data-aware rich edit: TklRichEdit over an RTF blob field of a DataSet. The edit's text is
// written back when it loses the focus or the dataset posts; "Editar" puts the edited text
// straight into the field (the dataset is left editing, for its window to post). Without a dataset it
// edits its own text like TklRichEdit.
#include "core/widgets/tkldatalink.h"
#include "core/widgets/tklrichedit.h"

class TklDBRichEdit : public TklRichEditBase, public TklDBControl {
  Q_OBJECT
 public:
  explicit TklDBRichEdit(QWidget* parent = nullptr);

  // Edits the text in TfklEditor; a read-only or disabled control says so and opens nothing.
  void Editar() override;

 private:
  void ShowField();
  void WriteField();
};
