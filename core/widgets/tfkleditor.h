#pragma once
// A small word processor for the rich edits' "Editar": fonts, sizes, styles, alignment,
// bullets and colour, open/save/print. On closing it asks whether to keep the changes.
#include <QDialog>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QSpinBox;
class QStatusBar;
class QTextCharFormat;
class QTextEdit;
class QToolBar;
class QToolButton;

class TfklEditor : public QDialog {
  Q_OBJECT
 public:
  explicit TfklEditor(QWidget* parent = nullptr);

  // Whether the user answered Yes to saving when the window closed.
  bool GuardarCambios() const { return swGuardarCambios; }

  // The enabled state of undo, cut, copy and paste (also kept up to date as things change).
  void UpdateActions();

  QTextEdit* Editor;
  QMenuBar* MainMenu;
  QToolBar* ToolBar1;
  QComboBox* FontName;   // "Fuente"
  QLineEdit* FontSize;   // "Tamaño"
  QSpinBox* UpDown1;     // the size's up-down arrows
  QToolButton* BoldButton;
  QToolButton* ItalicButton;
  QToolButton* UnderlineButton;
  QToolButton* BulletsButton;
  QToolButton* LeftAlign;
  QToolButton* CenterAlign;
  QToolButton* RightAlign;
  QComboBox* ColorBox1;
  QStatusBar* StatusBar;
  QLabel* StatusPanel0;  // caret
  QLabel* StatusPanel1;  // "Modificado"

  QAction* FileNewCmd;
  QAction* FileOpenCmd;
  QAction* FileSaveAsCmd;
  QAction* FilePrintCmd;
  QAction* FileExitCmd;
  QAction* EditUndoCmd;
  QAction* EditCutCmd;
  QAction* EditCopyCmd;
  QAction* EditPasteCmd;
  QAction* EditFontCmd;

  bool FUpdating = false;
  bool swGuardarCambios = false;

 public Q_SLOTS:
  void reject() override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void SelectionChange();
  void UpdateCursorPos();
  void UpdateModified();
  void ApplyCharFormat(const QTextCharFormat& f);
  void FontSizeChange();
  void SetBullets(bool on);
  void FileNew();
  void FileOpen();
  void FileSaveAs();
  void FilePrint();
  void EditFont();
  bool sizeHandler_ = false;
  bool guardadoEnFichero_ = false;  // changes saved to a file are still changes to the caller's text
};
