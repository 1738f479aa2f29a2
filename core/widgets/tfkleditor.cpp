/*
 * Builds a rich-text editing dialog around one QTextEdit. The constructor creates the commands,
 * menus, tool bar and status bar and wires their signals, and each tool bar control writes into
 * the document through ApplyCharFormat, SetBullets or setAlignment. Changes in the editor flow
 * back the other way through SelectionChange, which refreshes the controls with FUpdating set so
 * the refresh does not write the same values back. showEvent resets the modified state each time
 * the dialog opens. reject asks whether to keep the changes and records the answer in
 * swGuardarCambios for the caller, and files are read and written as RTF through ReadRtf and
 * WriteRtf.
 */
#include "core/widgets/tfkleditor.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextList>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/filedialogs.h"
#include "core/filehelpers.h"
#include "core/msgbox.h"
#include "core/richtext/rtf.h"
#include "core/widgets/widgetsresources.h"

namespace {

// Filter string passed to both the open and the save file dialogs.
const QString kFilter = QStringLiteral("Texto enriquecido (*.RTF);;Texto (*.TXT)");

// Looks up an icon by name among the widgets' SVG resources; the constructor calls
// InitWidgetsResources before its first use.
QIcon EditorIcon(const char* name) { return QIcon(QStringLiteral(":/widgets/icons/%1.svg").arg(QLatin1String(name))); }

// Makes a checkable, flat tool button whose checked state mirrors a text property; the caller's
// toggled or clicked handler turns a user's click into an edit.
QToolButton* StyleButton(const char* name, const QString& hint, const QIcon& icon, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setToolTip(hint);
  b->setIcon(icon);
  b->setCheckable(true);
  b->setAutoRaise(true);
  return b;
}

// The hint serves as both tool tip and status tip; SP_CustomBase stands for "no standard icon", so
// callers that pass nothing get an iconless action and may set a resource icon afterwards.
QAction* Command(const char* name, const QString& caption, const QString& hint, QWidget* owner,
                 QStyle::StandardPixmap icon = QStyle::SP_CustomBase) {
  auto* a = new QAction(caption, owner);
  a->setObjectName(name);
  a->setToolTip(hint);
  a->setStatusTip(hint);
  if (icon != QStyle::SP_CustomBase) a->setIcon(owner->style()->standardIcon(icon));
  return a;
}

// A menu item with its own caption that runs a command and follows its enabled state.
QAction* MenuItem(const char* name, const QString& caption, QAction* command, QMenu* menu) {
  QAction* item = menu->addAction(caption);
  item->setObjectName(name);
  item->setStatusTip(command->statusTip());
  item->setEnabled(command->isEnabled());
  // Triggering the item triggers the command, so the command's single handler runs whichever way
  // it is invoked.
  QObject::connect(item, &QAction::triggered, command, &QAction::trigger);
  // The command emits changed on setEnabled, which keeps the item greyed in step as UpdateActions
  // enables and disables the command.
  QObject::connect(command, &QAction::changed, item, [item, command] { item->setEnabled(command->isEnabled()); });
  return item;
}

}  // namespace

TfklEditor::TfklEditor(QWidget* parent) : QDialog(parent) {
  setObjectName("TfklEditor");
  setWindowTitle("Editor");
  resize(640, 440);
  // Loads the icon resources before EditorIcon looks any of them up below.
  InitWidgetsResources();

  Editor = new QTextEdit(this);
  Editor->setObjectName("Editor");
  // Tab inserts a tab character into the text instead of moving focus to the next control.
  Editor->setTabChangesFocus(false);

  FileNewCmd = Command("FileNewCmd", "&Nuevo", "Crear un documento en blanco", this, QStyle::SP_FileIcon);
  FileOpenCmd = Command("FileOpenCmd", "&Abrir", "Abrir un documento", this, QStyle::SP_DialogOpenButton);
  FileSaveAsCmd = Command("FileSaveAsCmd", "&Guardar como", "Guardar el documento", this, QStyle::SP_DialogSaveButton);
  FilePrintCmd = Command("FilePrintCmd", "&Imprimir", "Imprimir", this);
  FileExitCmd = Command("FileExitCmd", "Salir", "Salir del editor", this, QStyle::SP_DialogCloseButton);
  EditUndoCmd = Command("EditUndoCmd", "&Undo", "Deshacer", this, QStyle::SP_ArrowBack);
  EditCutCmd = Command("EditCutCmd", "Cu&t", "Cortar", this);
  EditCopyCmd = Command("EditCopyCmd", "&Copy", "Copiar", this);
  EditPasteCmd = Command("EditPasteCmd", "&Paste", "Pegar", this);
  EditFontCmd = Command("EditFontCmd", "&Font...", QString(), this);
  // These four commands have no standard pixmap, so they take their icons from the resources.
  FilePrintCmd->setIcon(EditorIcon("print"));
  EditCutCmd->setIcon(EditorIcon("cut"));
  EditCopyCmd->setIcon(EditorIcon("copy"));
  EditPasteCmd->setIcon(EditorIcon("paste"));

  MainMenu = new QMenuBar(this);
  MainMenu->setObjectName("MainMenu");
  QMenu* file = MainMenu->addMenu("Archivo");
  file->setObjectName("FileMenu");
  file->addAction(FileNewCmd);
  file->addAction(FileOpenCmd);
  file->addAction(FileSaveAsCmd);
  file->addAction(FilePrintCmd);
  file->addSeparator();
  file->addAction(FileExitCmd);
  QMenu* edit = MainMenu->addMenu("Editar");
  edit->setObjectName("EditMenu");
  // The Edit menu shows its own Spanish captions while the tool bar shows the commands themselves;
  // MenuItem keeps both enabled alike.
  MenuItem("EditUndoItem", "Deshacer", EditUndoCmd, edit);
  edit->addSeparator();
  MenuItem("EditCutItem", "Cortar", EditCutCmd, edit);
  MenuItem("EditCopyItem", "Copiar", EditCopyCmd, edit);
  MenuItem("EditPasteItem", "Pegar", EditPasteCmd, edit);
  edit->addSeparator();
  MenuItem("EditFontItem", "Fuente...", EditFontCmd, edit);

  ToolBar1 = new QToolBar(this);
  ToolBar1->setObjectName("ToolBar1");
  ToolBar1->setIconSize(QSize(16, 16));
  for (QAction* a : {FileNewCmd, FileOpenCmd, FileSaveAsCmd, FilePrintCmd}) ToolBar1->addAction(a);
  ToolBar1->addSeparator();
  for (QAction* a : {EditCutCmd, EditCopyCmd, EditPasteCmd, EditUndoCmd}) ToolBar1->addAction(a);
  ToolBar1->addSeparator();

  FontName = new QComboBox(this);
  FontName->setObjectName("FontName");
  FontName->setToolTip("Fuente");
  // Only installed families are listed, so a family named in an opened file but not installed
  // cannot be selected here.
  FontName->addItems(QFontDatabase::families());
  FontName->setMinimumContentsLength(16);
  ToolBar1->addWidget(FontName);
  FontSize = new QLineEdit(this);
  FontSize->setObjectName("FontSize");
  FontSize->setToolTip("Tamaño");
  // Wide enough for four digits plus a small margin.
  FontSize->setFixedWidth(FontSize->fontMetrics().horizontalAdvance("0000") + 10);
  ToolBar1->addWidget(FontSize);
  UpDown1 = new QSpinBox(this);  // only its arrows show
  UpDown1->setObjectName("UpDown1");
  // Bounds only the arrows; text typed into FontSize is checked by FontSizeChange instead.
  UpDown1->setRange(1, 1638);
  UpDown1->setFixedWidth(18);
  // NoFocus keeps the caret in the editor while the arrows are clicked.
  UpDown1->setFocusPolicy(Qt::NoFocus);
  ToolBar1->addWidget(UpDown1);
  ToolBar1->addSeparator();

  BoldButton = StyleButton("BoldButton", "Negrita", EditorIcon("bold"), this);
  ItalicButton = StyleButton("ItalicButton", "Cursiva", EditorIcon("italic"), this);
  UnderlineButton =
      StyleButton("UnderlineButton", "Subrayado", EditorIcon("underline"), this);
  for (QToolButton* b : {BoldButton, ItalicButton, UnderlineButton}) ToolBar1->addWidget(b);
  ToolBar1->addSeparator();
  LeftAlign = StyleButton("LeftAlign", "Alinear a la izquierda", EditorIcon("align-left"), this);
  CenterAlign = StyleButton("CenterAlign", "Centrar", EditorIcon("align-center"), this);
  RightAlign = StyleButton("RightAlign", "Alinear a la derecha", EditorIcon("align-right"), this);
  for (QToolButton* b : {LeftAlign, CenterAlign, RightAlign}) {
    // Checking one alignment button unchecks the other two, since a paragraph has one alignment.
    b->setAutoExclusive(true);
    ToolBar1->addWidget(b);
  }
  ToolBar1->addSeparator();
  BulletsButton = StyleButton("BulletsButton", "Bullets", EditorIcon("bullets"), this);
  BulletsButton->setStatusTip("Enter bullet mode");
  ToolBar1->addWidget(BulletsButton);
  ToolBar1->addSeparator();

  ColorBox1 = new QComboBox(this);
  ColorBox1->setObjectName("ColorBox1");
  // Each entry becomes an item with a 12 by 12 swatch icon and its QColor as item data, which the
  // activated handler reads back.
  static const std::pair<const char*, QRgb> colours[] = {
      {"Negro", 0x000000},  {"Granate", 0x800000}, {"Verde", 0x008000},  {"Oliva", 0x808000},
      {"Azul marino", 0x000080}, {"Púrpura", 0x800080}, {"Verde azulado", 0x008080}, {"Gris", 0x808080},
      {"Plata", 0xC0C0C0},  {"Rojo", 0xFF0000},    {"Lima", 0x00FF00},   {"Amarillo", 0xFFFF00},
      {"Azul", 0x0000FF},   {"Fucsia", 0xFF00FF},  {"Aguamarina", 0x00FFFF}, {"Blanco", 0xFFFFFF}};
  for (const auto& [name, rgb] : colours) {
    QPixmap swatch(12, 12);
    swatch.fill(QColor(rgb));
    ColorBox1->addItem(QIcon(swatch), QString::fromUtf8(name), QColor(rgb));
  }
  ToolBar1->addWidget(ColorBox1);

  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName("StatusBar");
  StatusBar->setSizeGripEnabled(false);
  StatusPanel0 = new QLabel(this);
  StatusPanel0->setObjectName("StatusPanel0");
  // Reserves room for the widest expected caret text so the panel does not jump as the numbers
  // grow.
  StatusPanel0->setMinimumWidth(StatusPanel0->fontMetrics().horizontalAdvance("Linea 0000   Col 0000  "));
  StatusPanel1 = new QLabel(this);
  StatusPanel1->setObjectName("StatusPanel1");
  StatusBar->addWidget(StatusPanel0);
  StatusBar->addWidget(StatusPanel1, 1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // setMenuBar places the menu bar at the top of the dialog, above the tool bar.
  layout->setMenuBar(MainMenu);
  layout->addWidget(ToolBar1);
  layout->addWidget(Editor, 1);
  layout->addWidget(StatusBar);
  // Wide enough for the whole tool bar.
  ToolBar1->setMinimumWidth(ToolBar1->sizeHint().width());
  // Widens the starting size when the tool bar needs more room, keeping the height.
  resize(std::max(width(), ToolBar1->sizeHint().width()), height());

  // Both caret moves and format changes at the caret refresh the tool bar and the caret position.
  connect(Editor, &QTextEdit::currentCharFormatChanged, this, [this] { SelectionChange(); });
  connect(Editor, &QTextEdit::cursorPositionChanged, this, [this] { SelectionChange(); });
  // setModified(false) after a save emits only modificationChanged, so that signal is watched too
  // to clear "Modificado".
  connect(Editor->document(), &QTextDocument::contentsChanged, this, [this] { UpdateModified(); });
  connect(Editor->document(), &QTextDocument::modificationChanged, this, [this] { UpdateModified(); });
  // The edit commands are re-evaluated when a selection appears or disappears, the undo stack
  // changes, or the clipboard gets new data.
  connect(Editor, &QTextEdit::copyAvailable, this, [this] { UpdateActions(); });
  connect(Editor->document(), &QTextDocument::undoAvailable, this, [this] { UpdateActions(); });
  connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] { UpdateActions(); });

  // Connects a style button's toggled signal to a lambda that fills an empty format with one
  // property, so merging it leaves the text's other properties untouched.
  auto style = [this](QToolButton* b, auto apply) {
    connect(b, &QToolButton::toggled, this, [this, apply](bool on) {
      // SelectionChange checks these buttons while FUpdating is set; without this return, moving
      // the caret would re-apply the format it just read.
      if (FUpdating) return;
      QTextCharFormat f;
      apply(f, on);
      ApplyCharFormat(f);
    });
  };
  // Checked maps to QFont::Bold and unchecked to QFont::Normal; SelectionChange shows any weight
  // from Bold upward as checked.
  style(BoldButton, [](QTextCharFormat& f, bool on) { f.setFontWeight(on ? QFont::Bold : QFont::Normal); });
  style(ItalicButton, [](QTextCharFormat& f, bool on) { f.setFontItalic(on); });
  style(UnderlineButton, [](QTextCharFormat& f, bool on) { f.setFontUnderline(on); });
  connect(BulletsButton, &QToolButton::toggled, this, [this](bool on) {
    if (!FUpdating) SetBullets(on);
  });
  // AlignAbsolute keeps left and right literal in a right-to-left layout instead of swapping them.
  const std::pair<QToolButton*, Qt::Alignment> aligns[] = {
      {LeftAlign, Qt::AlignLeft | Qt::AlignAbsolute}, {CenterAlign, Qt::AlignHCenter}, {RightAlign, Qt::AlignRight | Qt::AlignAbsolute}};
  for (const auto& [button, align] : aligns)
    connect(button, &QToolButton::clicked, this, [this, a = align] {
      if (!FUpdating) Editor->setAlignment(a);
    });
  // Stepping the arrows only rewrites the text; the size reaches the document through FontSize's
  // textChanged handler, which showEvent connects.
  connect(UpDown1, &QSpinBox::valueChanged, this, [this](int v) {
    if (!FUpdating) FontSize->setText(QString::number(v));
  });
  // activated fires only on a user's choice, not when SelectionChange sets the current text; focus
  // returns to the editor so typing continues in the new font.
  connect(FontName, &QComboBox::activated, this, [this] {
    if (FUpdating) return;
    QTextCharFormat f;
    f.setFontFamilies({FontName->currentText()});
    ApplyCharFormat(f);
    Editor->setFocus();
  });
  // The colour comes from the item's data, not its caption.
  connect(ColorBox1, &QComboBox::activated, this, [this] {
    if (FUpdating) return;
    QTextCharFormat f;
    f.setForeground(ColorBox1->currentData().value<QColor>());
    ApplyCharFormat(f);
    Editor->setFocus();
  });

  connect(FileNewCmd, &QAction::triggered, this, [this] { FileNew(); });
  connect(FileOpenCmd, &QAction::triggered, this, [this] { FileOpen(); });
  connect(FileSaveAsCmd, &QAction::triggered, this, [this] { FileSaveAs(); });
  connect(FilePrintCmd, &QAction::triggered, this, [this] { FilePrint(); });
  connect(FileExitCmd, &QAction::triggered, this, &QDialog::close);
  connect(EditUndoCmd, &QAction::triggered, Editor, &QTextEdit::undo);
  connect(EditCutCmd, &QAction::triggered, Editor, &QTextEdit::cut);
  connect(EditCopyCmd, &QAction::triggered, Editor, &QTextEdit::copy);
  connect(EditPasteCmd, &QAction::triggered, Editor, &QTextEdit::paste);
  connect(EditFontCmd, &QAction::triggered, this, [this] { EditFont(); });
  // Sets the starting state of undo, cut, copy and paste before any signal has fired.
  UpdateActions();
}

// Runs on every show: refreshes the caret position and the controls from the current text, then
// clears the modified and saved-to-file flags so text the caller loaded before showing does not
// count as a change.
void TfklEditor::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  UpdateCursorPos();
  Editor->setFocus();
  SelectionChange();
  StatusPanel1->clear();
  Editor->document()->setModified(false);
  guardadoEnFichero_ = false;
  if (!sizeHandler_) {  // only now, so showing the size does not set it
    sizeHandler_ = true;
    connect(FontSize, &QLineEdit::textChanged, this, [this] { FontSizeChange(); });
  }
}

void TfklEditor::reject() {
  // Every way of closing comes through here: Salir, the window's close button, Esc.
  swGuardarCambios = false;
  // Also asks when a save has cleared the modified flag, since guardadoEnFichero_ remembers it;
  // e.g. type, Guardar como, then Salir: isModified is false but the question still appears.
  if (Editor->document()->isModified() || guardadoEnFichero_)
    swGuardarCambios = ShowMessage(QStringLiteral("¿ Desea guardar los cambios ?"), QStringLiteral("Info"),
                                   MsgIcon::Question, mbYes | mbNo) == mbYes;
  // The answer is stored before the dialog closes, so GuardarCambios can be read once exec
  // returns.
  QDialog::reject();
}

// Reads the character format at the caret and copies it into every tool bar control, with
// FUpdating set so none of the controls' handlers write back into the document.
void TfklEditor::SelectionChange() {
  FUpdating = true;
  const QTextCharFormat f = Editor->currentCharFormat();
  BoldButton->setChecked(f.fontWeight() >= QFont::Bold);
  ItalicButton->setChecked(f.fontItalic());
  UnderlineButton->setChecked(f.fontUnderline());
  BulletsButton->setChecked(Editor->textCursor().currentList() != nullptr);
  const QFont font = f.font();
  // A format with no explicit size reports 0, so the document's default size is shown instead;
  // e.g. 10.5 points rounds to 11.
  const int size = qRound(f.fontPointSize() > 0 ? f.fontPointSize() : Editor->document()->defaultFont().pointSizeF());
  FontSize->setText(QString::number(size));
  UpDown1->setValue(size);
  const QStringList families = f.fontFamilies().toStringList();
  // Falls back to the default family when the format names none; a family missing from the
  // non-editable combo leaves the previous selection in place.
  FontName->setCurrentText(families.value(0, Editor->document()->defaultFont().family()));
  // Only the horizontal bits count; anything neither centred nor right, justified included, checks
  // the left button.
  const Qt::Alignment align = Editor->alignment() & Qt::AlignHorizontal_Mask;
  if (align & Qt::AlignHCenter)
    CenterAlign->setChecked(true);
  else if (align & Qt::AlignRight)
    RightAlign->setChecked(true);
  else
    LeftAlign->setChecked(true);
  FUpdating = false;
  UpdateCursorPos();
}

void TfklEditor::UpdateCursorPos() {
  // Lines as the edit shows them, wrapped lines counted.
  const QTextCursor c = Editor->textCursor();
  const QTextBlock block = c.block();
  int line = 0;
  for (QTextBlock b = Editor->document()->begin(); b.isValid() && b != block; b = b.next())
    line += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
  const int inBlock = c.position() - block.position();
  int col = inBlock;
  // Without a layout the column is the offset in the paragraph and the line is the paragraph's
  // first.
  if (QTextLayout* lay = block.layout(); lay && lay->lineCount() > 0) {
    const QTextLine l = lay->lineForTextPosition(inBlock);
    if (l.isValid()) {
      line += l.lineNumber();
      // The column restarts on each wrapped line, counted from that line's first character.
      col = inBlock - l.textStart();
    }
  }
  // Both numbers are shown 1-based and padded to three places.
  StatusPanel0->setText(QString::asprintf("Linea %3d   Col %3d", line + 1, col + 1));
}

void TfklEditor::UpdateModified() {
  StatusPanel1->setText(Editor->document()->isModified() ? QStringLiteral("Modificado") : QString());
}

void TfklEditor::UpdateActions() {
  // Copy follows cut since both need a selection; paste asks the editor whether the clipboard
  // holds something it can insert.
  EditUndoCmd->setEnabled(Editor->document()->isUndoAvailable());
  EditCutCmd->setEnabled(Editor->textCursor().hasSelection());
  EditCopyCmd->setEnabled(EditCutCmd->isEnabled());
  EditPasteCmd->setEnabled(Editor->canPaste());
}

// mergeCurrentCharFormat changes only the properties set in f, so each handler passes a format
// carrying just its own property.
void TfklEditor::ApplyCharFormat(const QTextCharFormat& f) { Editor->mergeCurrentCharFormat(f); }

// Runs on every text change of FontSize once showEvent has connected it, including the changes
// UpDown1 makes.
void TfklEditor::FontSizeChange() {
  if (FUpdating) return;
  bool ok = false;
  // Surrounding spaces are ignored: " 14 " applies 14 points, while "14pt" fails and shows the
  // message.
  const int size = FontSize->text().trimmed().toInt(&ok);
  if (!ok) {
    ShowMessage(QStringLiteral("'%1' no es un valor entero válido").arg(FontSize->text()),
                QApplication::applicationDisplayName(), MsgIcon::Error);
    return;
  }
  // Zero and negative sizes are ignored without a message.
  if (size <= 0) return;
  QTextCharFormat f;
  f.setFontPointSize(size);
  ApplyCharFormat(f);
}

void TfklEditor::SetBullets(bool on) {
  QTextCursor c = Editor->textCursor();
  // The whole change becomes one undo step.
  c.beginEditBlock();
  if (on) {
    // A new disc list is made only when the caret's paragraph is not already in a list, and it
    // takes in every paragraph the selection touches.
    if (!c.currentList()) c.createList(QTextListFormat::ListDisc);
  } else {
    // Turning bullets off walks each paragraph from the selection's start through the one holding
    // its end, taking it out of its list and zeroing its indent so it returns to the margin.
    const QTextBlock last = Editor->document()->findBlock(c.selectionEnd());
    for (QTextBlock b = Editor->document()->findBlock(c.selectionStart()); b.isValid(); b = b.next()) {
      if (QTextList* list = b.textList()) {
        list->remove(b);
        QTextCursor bc(b);
        QTextBlockFormat bf = b.blockFormat();
        bf.setIndent(0);
        bc.setBlockFormat(bf);
      }
      // With no selection, start and end fall in the same paragraph, so only the caret's paragraph
      // changes.
      if (b == last) break;
    }
  }
  c.endEditBlock();
}

void TfklEditor::FileNew() {
  Editor->clear();
  // Clearing counts as a change, so closing afterwards asks whether to keep the empty text.
  Editor->document()->setModified(true);
}

void TfklEditor::FileOpen() {
  const QString name = AskOpenFile(this, QStringLiteral("Abrir"), kFilter);
  if (name.isEmpty()) return;
  QFile f(name);
  if (!f.open(QIODevice::ReadOnly)) {
    ShowMessage(QStringLiteral("No se ha podido abrir el archivo \"%1\".").arg(QDir::toNativeSeparators(name)),
                QApplication::applicationDisplayName(), MsgIcon::Error);
    return;
  }
  // The file's contents replace the document and are counted as modified, so closing asks whether
  // to keep them.
  ReadRtf(f.readAll(), *Editor->document());
  Editor->moveCursor(QTextCursor::Start);
  Editor->setFocus();
  Editor->document()->setModified(true);
}

void TfklEditor::FileSaveAs() {
  // Asked below, in the editor's own words.
  const QString name = AskSaveFile(this, QStringLiteral("Guardar como"), QString(), kFilter, false);
  if (name.isEmpty()) return;
  // Overwriting an existing file needs an explicit Yes; any other answer returns without writing.
  if (QFileInfo::exists(name) &&
      ShowMessage(QStringLiteral("¿ Seguro que quiere sobreescribir %1 ?").arg(name), QStringLiteral("Info"),
                  MsgIcon::Question, mbYes | mbNo) != mbYes)
    return;
  QString error;
  // On a failed write the modified and saved flags stay as they were, and the error text from
  // WriteWholeFile is shown under the file name.
  if (!WriteWholeFile(name, WriteRtf(*Editor->document()), &error)) {
    ShowMessage(QStringLiteral("No se ha podido guardar el archivo \"%1\".\n\n%2").arg(QDir::toNativeSeparators(name), error),
                QApplication::applicationDisplayName(), MsgIcon::Error);
    return;
  }
  // Once a save has written unsaved changes this stays true, so reject still asks after the
  // modified flag is cleared on the next line.
  guardadoEnFichero_ = guardadoEnFichero_ || Editor->document()->isModified();
  Editor->document()->setModified(false);
}

void TfklEditor::FilePrint() {
  QPrinter printer;
  QPrintDialog dialog(&printer, this);
  dialog.setObjectName("PrintDialog");
  // Cancelling the print dialog prints nothing.
  if (dialog.exec() != QDialog::Accepted) return;
  printer.setDocName("Editor");
  Editor->print(&printer);
}

void TfklEditor::EditFont() {
  // Starts from the font at the caret; the non-native dialog is used on every platform.
  QFontDialog dialog(Editor->currentCharFormat().font(), this);
  dialog.setObjectName("FontDialog1");
  dialog.setOption(QFontDialog::DontUseNativeDialog);
  if (dialog.exec() == QDialog::Accepted) {
    QTextCharFormat f;
    // FontPropertiesSpecifiedOnly copies only the properties the chosen font sets, leaving the
    // text's other properties as they were.
    f.setFont(dialog.selectedFont(), QTextCharFormat::FontPropertiesSpecifiedOnly);
    ApplyCharFormat(f);
  }
  // Runs whether or not the dialog was accepted, so the tool bar shows whatever font is now at the
  // caret.
  SelectionChange();
  Editor->setFocus();
}
