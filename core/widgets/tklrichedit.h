#pragma once
// The rich edit of the program: a QTextEdit with a right-click menu ("Editar" opens the text in
// TfklEditor, then select all, copy, paste, cut).
#include <QStringList>
#include <QTextEdit>

class QAction;
class QFontMetrics;
class QLabel;
class QMenu;

// What both rich edits share: a QTextEdit with the vertical scroll bar always shown, Tab typed into
// the text, and the right-click menu ("Editar", then select all, copy, paste, cut).
class TklRichEditBase : public QTextEdit {
  Q_OBJECT
 public:
  ~TklRichEditBase() override;

  virtual void Editar() = 0;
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
  bool GuardadoCambios = false;  // the last edit was taken back

 protected:
  explicit TklRichEditBase(QWidget* parent);
  // Builds the menu (items owned by the control, tags 1 to 5), its captions measured by `measure`.
  void CreaMenu(const QFontMetrics& measure);

 private:
  void PopupClick(const QAction* item);
};

class TklRichEdit : public TklRichEditBase {
  Q_OBJECT
 public:
  explicit TklRichEdit(QWidget* parent = nullptr);

  // Edits the text in TfklEditor; it comes back when the user saves on closing.
  void Editar() override;

  QLabel* LbLong = nullptr;  // measures the captions while the control is built
};

// The captions and tags of the popup menu of both rich edits.
inline const char* const kRichEditMenu[] = {"Editar", "Seleccionar todo   Ctrl-A", "Copiar   Ctrl-C", "Pegar   Ctrl-V",
                                            "Cortar   Ctrl-X"};

// Widens each caption that holds a blank, one blank more at its first blank at a time, until it
// is wider than the widest caption: the key names end at a common right edge.
QStringList WidenMenuCaptions(const QStringList& captions, const QFontMetrics& fm);
