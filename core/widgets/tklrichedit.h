#pragma once
#include <QAction>
// The rich edit of the program: a QTextEdit with a right-click menu ("Editar" opens the text in
// TfklEditor, then select all, copy, paste, cut).
#include <QStringList>
#include <QTextEdit>
#include <functional>

class QAction;
class QFontMetrics;
class QLabel;
class QMenu;

class TklRichEdit : public QTextEdit {
  Q_OBJECT
 public:
  explicit TklRichEdit(QWidget* parent = nullptr);
  ~TklRichEdit() override;

  // Edits the text in TfklEditor; it comes back when the user saves on closing.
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
  QLabel* LbLong = nullptr;      // measures the captions while the control is built
  bool GuardadoCambios = false;  // the last edit was taken back

 private:
  void PopupClick(QAction* item);
};

// The captions and tags of the popup menu of both rich edits.
inline const char* const kRichEditMenu[] = {"Editar", "Seleccionar todo   Ctrl-A", "Copiar   Ctrl-C",
                                            "Pegar   Ctrl-V", "Cortar   Ctrl-X"};

// Runs the popup item of either rich edit (tags 1 to 5 in the order of kRichEditMenu).
template <class Edit>
void RichEditMenuClick(Edit& edit, const QAction* item) {
  switch (item->data().toInt()) {
    case 1: edit.Editar(); break;
    case 2: edit.SeleccionarTodo(); break;
    case 3: edit.Copiar(); break;
    case 4: edit.Pegar(); break;
    case 5: edit.Cortar(); break;
    default: break;
  }
}

// Widens each caption that holds a blank, one blank more at its first blank at a time, until it
// is wider than the widest caption: the key names end at a common right edge.
QStringList WidenMenuCaptions(const QStringList& captions, const QFontMetrics& fm);

// Builds the popup menu of a rich edit (items owned by the control, tags 1 to 5) and attaches it.
// `measure` gives the font metrics; `click` serves all five items.
QMenu* CreateRichEditMenu(QTextEdit* edit, const QFontMetrics& measure, QAction* items[5],
                          const std::function<void(QAction*)>& click);
// Detaches and frees what CreateRichEditMenu made.
void FreeRichEditMenu(QTextEdit* edit, QMenu*& menu, QAction* items[5]);
