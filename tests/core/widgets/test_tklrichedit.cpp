// TklRichEdit, TklDBRichEdit and the editor window TfklEditor.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <functional>

#include "core/filedialogs.h"
#include "core/msgbox.h"
#include "core/qtprint.h"
#include "core/richtext/rtf.h"
#include "core/widgets/tfkleditor.h"
#include "core/widgets/tkldbrichedit.h"
#include "core/widgets/tklrichedit.h"
#include "datalinkfixture.h"
#include "widgettools.h"

namespace {

// Runs `body` on the editor window once the control's Editar has opened it.
void WhenEditorOpens(QWidget* control, std::function<void(TfklEditor*)> body) {
  // The zero-delay timer fires once an event loop runs, which is after Editar has shown the
  // editor. An ASSERT failing inside the lambda only leaves the lambda, so `body` is then skipped.
  QTimer::singleShot(0, control, [control, body] {
    auto* editor = control->findChild<TfklEditor*>();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->isVisible());
    body(editor);
  });
}

QString Rtf2Text(const QByteArray& rtf) { return RtfPlainText(rtf); }

// ---- The popup menu of both controls ----

TEST(TklRichEditMenu, ItemsNamesTagsAndCaptions) {
  TklRichEdit plain;
  TklDBRichEdit bound;
  // LbLong is already null once construction ends.
  EXPECT_EQ(plain.LbLong, nullptr);  // only used while building
  EXPECT_EQ(plain.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_FALSE(plain.tabChangesFocus());
  EXPECT_FALSE(plain.GuardadoCambios);
  EXPECT_EQ(plain.contextMenuPolicy(), Qt::CustomContextMenu);
  const char* names[] = {"miEditar", "miSelectAll", "miCopiar", "miPegar", "miCortar"};
  // Both the plain control and the data-aware one must carry the same popup menu.
  for (QTextEdit* edit : std::initializer_list<QTextEdit*>{&plain, &bound}) {
    auto* menu = edit->findChild<QMenu*>("lPopupMenu");
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 5);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(items[i]->objectName(), names[i]);
      // Each item's data tag is its one-based place in the menu.
      EXPECT_EQ(items[i]->data().toInt(), i + 1);
      // Widened with blanks only.
      EXPECT_EQ(items[i]->text().simplified(), QString::fromUtf8(kRichEditMenu[i]).simplified());
    }
    // The first caption has no shortcut and is not padded.
    EXPECT_EQ(items[0]->text(), "Editar");
  }
  EXPECT_EQ(plain.miCopiar->text(), bound.miCopiar->text());
}

// WidenMenuCaptions pads captions 1 to 4 with blanks. Every padded caption must be wider than the
// widest unpadded one, and they may differ by at most one space, so the shortcuts line up in any
// font.
TEST(TklRichEditMenu, ShortcutsEndAtTheSameEdgeForAnyMenuFont) {
  QStringList captions;
  for (const char* c : kRichEditMenu) captions << QString::fromUtf8(c);
  for (const QFont& font : {QFont("DejaVu Sans", 9), QFont("DejaVu Serif", 14), QFont("Liberation Sans", 11),
                            QFont("DejaVu Sans Mono", 10), QFont("DejaVu Sans", 24)}) {
    const QFontMetrics fm(font);
    int widest = 0;
    for (const QString& c : captions) widest = std::max(widest, fm.horizontalAdvance(c));
    const QStringList wide = WidenMenuCaptions(captions, fm);
    EXPECT_EQ(wide[0], captions[0]);
    int lo = INT_MAX, hi = 0;
    for (int i = 1; i < 5; ++i) {
      const int w = fm.horizontalAdvance(wide[i]);
      EXPECT_GT(w, widest);
      lo = std::min(lo, w);
      hi = std::max(hi, w);
    }
    // Padding grows in whole spaces, so one space width is the most the right edges can differ.
    EXPECT_LE(hi - lo, fm.horizontalAdvance(u' ')) << font.family().toStdString();
  }
}

TEST(TklRichEditMenu, ItemsSelectCopyPasteAndCut) {
  TklRichEdit e;
  e.setPlainText("uno dos");
  e.miSelectAll->trigger();
  EXPECT_EQ(e.textCursor().selectedText(), "uno dos");
  e.miCopiar->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), "uno dos");
  e.moveCursor(QTextCursor::End);
  e.miPegar->trigger();
  // The copied text is pasted at the end, so it appears twice.
  EXPECT_EQ(e.toPlainText(), "uno dosuno dos");
  e.miSelectAll->trigger();
  e.miCortar->trigger();
  EXPECT_EQ(e.toPlainText(), "");
  EXPECT_EQ(QApplication::clipboard()->text(), "uno dosuno dos");
}

// ---- Editing through the editor window ----

TEST(TklRichEditEditar, ClosingWithoutChangesAsksNothing) {
  TklRichEdit e;
  ReadRtf("{\\rtf1 {\\b Hola} mundo}", *e.document());
  // The modified flag is cleared so that only edits made in the editor could set it.
  e.document()->setModified(false);
  // This RTF is kept to show afterwards that the control's document came back unchanged.
  const QByteArray before = WriteRtf(*e.document());
  MessageRecorder rec;
  WhenEditorOpens(&e, [](TfklEditor* ed) {
    EXPECT_EQ(ed->windowTitle(), "Editor");
    EXPECT_EQ(ed->Editor->toPlainText(), "Hola mundo");
    ed->close();
  });
  e.miEditar->trigger();
  // An unchanged editor closes without asking anything.
  EXPECT_TRUE(rec.messages.empty());
  EXPECT_FALSE(e.GuardadoCambios);
  EXPECT_EQ(WriteRtf(*e.document()), before);
  EXPECT_FALSE(e.document()->isModified());
  // The editor window is a child of the control while open, and none is left once Editar returns.
  EXPECT_EQ(e.findChild<TfklEditor*>(), nullptr);  // freed
}

TEST(TklRichEditEditar, NoDiscardsAndYesBringsTheTextBack) {
  // The same edit runs twice: once answered No, once Yes.
  for (const bool save : {false, true}) {
    TklRichEdit e;
    e.setPlainText("inicio");
    MessageRecorder rec;
    rec.Answer(save ? mbYes : mbNo);
    WhenEditorOpens(&e, [](TfklEditor* ed) {
      ed->Editor->moveCursor(QTextCursor::End);
      QTest::keyClicks(ed->Editor, " y fin");
      ed->Editor->moveCursor(QTextCursor::End);
      // From the end, the selection runs back to the start of "fin", so only that word turns bold.
      ed->Editor->moveCursor(QTextCursor::StartOfWord, QTextCursor::KeepAnchor);
      ed->BoldButton->click();
      // Closing by the Exit command must ask the same question as closing the window.
      ed->FileExitCmd->trigger();
    });
    e.Editar();
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].text, "¿ Desea guardar los cambios ?");
    EXPECT_EQ(rec.messages[0].title, "Info");
    EXPECT_EQ(rec.messages[0].icon, MsgIcon::Question);
    EXPECT_EQ(rec.messages[0].buttons, mbYes | mbNo);
    EXPECT_EQ(e.GuardadoCambios, save);
    EXPECT_EQ(e.toPlainText(), save ? "inicio y fin" : "inicio");
    if (save) {
      const QTextBlock b = e.document()->begin();
      QTextCharFormat last;
      // The last fragment of the first block holds "fin", which should carry the bold weight.
      for (auto it = b.begin(); !it.atEnd(); ++it) last = it.fragment().charFormat();
      EXPECT_EQ(last.fontWeight(), QFont::Bold);
    }
  }
}

// ---- The editor window on its own ----

class TfklEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ed = std::make_unique<TfklEditor>();
    ed->show();
    // The window must be active before key clicks reach the editor and before focus checks can
    // pass.
    QApplication::setActiveWindow(ed.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(ed.get()));
  }
  void Type(const QString& text) { QTest::keyClicks(ed->Editor, text); }
  void Select(int from, int to) {
    QTextCursor c = ed->Editor->textCursor();
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    ed->Editor->setTextCursor(c);
  }
  // QTextCursor::charFormat gives the format of the character just before the position.
  // FormatAt(5) therefore reads the character at index 4.
  QTextCharFormat FormatAt(int pos) {
    QTextCursor c(ed->Editor->document());
    c.setPosition(pos);
    return c.charFormat();
  }
  std::unique_ptr<TfklEditor> ed;
};

TEST_F(TfklEditorTest, ControlsAndTexts) {
  EXPECT_EQ(ed->windowTitle(), "Editor");
  EXPECT_EQ(ed->Editor->objectName(), "Editor");
  EXPECT_EQ(ed->FontName->toolTip(), "Fuente");
  EXPECT_GT(ed->FontName->count(), 0);
  EXPECT_EQ(ed->FontSize->toolTip(), "Tamaño");
  EXPECT_EQ(ed->BoldButton->toolTip(), "Negrita");
  EXPECT_EQ(ed->ItalicButton->toolTip(), "Cursiva");
  EXPECT_EQ(ed->UnderlineButton->toolTip(), "Subrayado");
  EXPECT_EQ(ed->BulletsButton->toolTip(), "Bullets");
  EXPECT_EQ(ed->BulletsButton->statusTip(), "Enter bullet mode");
  EXPECT_EQ(ed->LeftAlign->toolTip(), "Alinear a la izquierda");
  EXPECT_EQ(ed->CenterAlign->toolTip(), "Centrar");
  EXPECT_EQ(ed->RightAlign->toolTip(), "Alinear a la derecha");
  const struct {
    QAction* a;
    const char *caption, *hint;
  } commands[] = {{ed->FileNewCmd, "&Nuevo", "Crear un documento en blanco"},
                  {ed->FileOpenCmd, "&Abrir", "Abrir un documento"},
                  {ed->FileSaveAsCmd, "&Guardar como", "Guardar el documento"},
                  {ed->FilePrintCmd, "&Imprimir", "Imprimir"},
                  {ed->FileExitCmd, "Salir", "Salir del editor"},
                  {ed->EditUndoCmd, "&Undo", "Deshacer"},
                  {ed->EditCutCmd, "Cu&t", "Cortar"},
                  {ed->EditCopyCmd, "&Copy", "Copiar"},
                  {ed->EditPasteCmd, "&Paste", "Pegar"},
                  {ed->EditFontCmd, "&Font...", ""}};
  for (const auto& c : commands) {
    EXPECT_EQ(c.a->text(), QString::fromUtf8(c.caption));
    // An empty hint means the tooltip is not checked, as for the font command.
    if (*c.hint) {
      EXPECT_EQ(c.a->toolTip(), QString::fromUtf8(c.hint));
    }
  }
  QStringList menus, editItems;
  for (QAction* m : ed->MainMenu->actions()) menus << m->text();
  EXPECT_EQ(menus, QStringList({"Archivo", "Editar"}));
  // The second top-level menu is "Editar"; separators are left out of the comparison.
  for (QAction* a : ed->MainMenu->actions()[1]->menu()->actions())
    if (!a->isSeparator()) editItems << a->text();
  EXPECT_EQ(editItems, QStringList({"Deshacer", "Cortar", "Copiar", "Pegar", "Fuente..."}));
  FileDialogRecorder dialogs;
  ed->FileOpenCmd->trigger();
  ed->FileSaveAsCmd->trigger();
  // The file dialogs are recorded rather than shown, so each trigger returns at once.
  ASSERT_EQ(dialogs.requests.size(), 2u);
  for (const FileDialogRequest& r : dialogs.requests)
    EXPECT_EQ(r.filters, QStringList({"Texto enriquecido (*.RTF)", "Texto (*.TXT)"}));
  EXPECT_EQ(dialogs.requests[0].kind, FileDialogKind::Open);
  EXPECT_EQ(dialogs.requests[1].kind, FileDialogKind::Save);
  // The save dialog does not ask about overwriting, because the editor asks itself.
  EXPECT_FALSE(dialogs.requests[1].confirmOverwrite);  // the editor asks in its own words
  EXPECT_EQ(ed->StatusPanel0->text(), "Linea   1   Col   1");
  EXPECT_EQ(ed->StatusPanel1->text(), "");
  EXPECT_TRUE(ed->Editor->hasFocus());
}

// The window opens wide enough for its whole tool bar: the last control (the colour box) shows.
TEST_F(TfklEditorTest, TheToolBarFitsTheWindow) {
  // Pending layout events are processed first, so the tool bar has its final size.
  QApplication::processEvents();
  EXPECT_GE(ed->ToolBar1->width(), ed->ToolBar1->sizeHint().width());
  EXPECT_LE(ed->ToolBar1->sizeHint().width(), ed->width());
  EXPECT_TRUE(ed->ColorBox1->isVisible());
  EXPECT_TRUE(ed->ToolBar1->rect().contains(ed->ColorBox1->geometry()));
  EXPECT_TRUE(ed->BulletsButton->isVisible());
}

TEST_F(TfklEditorTest, TypingUpdatesTheStatusBarAndTheCommands) {
  EXPECT_FALSE(ed->EditUndoCmd->isEnabled());
  EXPECT_FALSE(ed->EditCutCmd->isEnabled());
  Type("Hola");
  QTest::keyClick(ed->Editor, Qt::Key_Return);
  Type("mundo cruel");
  EXPECT_EQ(ed->StatusPanel0->text(), "Linea   2   Col  12");
  EXPECT_EQ(ed->StatusPanel1->text(), "Modificado");
  EXPECT_TRUE(ed->EditUndoCmd->isEnabled());
  auto* undoItem = ed->findChild<QAction*>("EditUndoItem");
  ASSERT_NE(undoItem, nullptr);
  EXPECT_TRUE(undoItem->isEnabled());
  EXPECT_FALSE(ed->EditCopyCmd->isEnabled());
  Select(0, 4);
  EXPECT_TRUE(ed->EditCutCmd->isEnabled());
  EXPECT_TRUE(ed->EditCopyCmd->isEnabled());
  ed->EditCopyCmd->trigger();
  // UpdateActions is called directly, so Paste is judged against the clipboard as it is at that
  // moment.
  ed->UpdateActions();
  EXPECT_TRUE(ed->EditPasteCmd->isEnabled());
  QApplication::clipboard()->clear();
  ed->UpdateActions();
  EXPECT_FALSE(ed->EditPasteCmd->isEnabled());
  ed->EditCutCmd->trigger();
  // Cutting the selection 0 to 4 removes "Hola" and leaves the line break.
  EXPECT_EQ(ed->Editor->toPlainText(), "\nmundo cruel");
  ed->EditUndoCmd->trigger();
  EXPECT_EQ(ed->Editor->toPlainText(), "Hola\nmundo cruel");

  ed->FileNewCmd->trigger();
  EXPECT_EQ(ed->Editor->toPlainText(), "");
  // New empties the text but still shows the document as modified.
  EXPECT_EQ(ed->StatusPanel1->text(), "Modificado");
}

TEST_F(TfklEditorTest, FormattingControlsApplyToTheSelectionAndShowIt) {
  Type("uno dos tres");
  Select(4, 7);  // "dos"
  ed->BoldButton->click();
  ed->ItalicButton->click();
  ed->UnderlineButton->click();
  ed->FontSize->setText("20");
  const int red = ed->ColorBox1->findText("Rojo");
  ed->ColorBox1->setCurrentIndex(red);
  // setCurrentIndex does not emit activated, so the test emits it to act like a user's pick.
  Q_EMIT ed->ColorBox1->activated(red);
  const int family = ed->FontName->findText("DejaVu Serif");
  ASSERT_GE(family, 0);
  ed->FontName->setCurrentIndex(family);
  Q_EMIT ed->FontName->activated(family);
  EXPECT_TRUE(ed->Editor->hasFocus());  // given back after the font and the colour

  // Position 5 lies inside "dos" and position 1 inside "uno".
  const QTextCharFormat dos = FormatAt(5), uno = FormatAt(1);
  EXPECT_EQ(dos.fontWeight(), QFont::Bold);
  EXPECT_TRUE(dos.fontItalic());
  EXPECT_TRUE(dos.fontUnderline());
  EXPECT_EQ(dos.fontPointSize(), 20);
  EXPECT_EQ(dos.foreground().color(), QColor(Qt::red));
  EXPECT_EQ(dos.fontFamilies().toStringList().value(0), "DejaVu Serif");
  EXPECT_NE(uno.fontWeight(), QFont::Bold);
  // The colour went only to the selection, so "uno" has no foreground property at all.
  EXPECT_FALSE(uno.hasProperty(QTextFormat::ForegroundBrush));

  // Moving the caret shows the attributes there, and showing them changes nothing.
  Select(1, 1);
  EXPECT_FALSE(ed->BoldButton->isChecked());
  EXPECT_FALSE(ed->ItalicButton->isChecked());
  Select(5, 5);
  EXPECT_TRUE(ed->BoldButton->isChecked());
  EXPECT_TRUE(ed->UnderlineButton->isChecked());
  EXPECT_EQ(ed->FontSize->text(), "20");
  EXPECT_EQ(ed->FontName->currentText(), "DejaVu Serif");
  // Moving through text with another size must not change the size of the text the caret passes.
  EXPECT_EQ(FormatAt(1).fontPointSize(), uno.fontPointSize());

  ed->CenterAlign->click();
  // The mask isolates the horizontal alignment from any vertical flags.
  EXPECT_EQ(ed->Editor->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  ed->RightAlign->click();
  EXPECT_TRUE(ed->Editor->alignment() & Qt::AlignRight);
  Select(0, 0);
  EXPECT_TRUE(ed->RightAlign->isChecked());
  ed->LeftAlign->click();
  EXPECT_TRUE(ed->Editor->alignment() & Qt::AlignLeft);

  ed->BulletsButton->click();
  ASSERT_NE(ed->Editor->textCursor().currentList(), nullptr);
  EXPECT_EQ(ed->Editor->textCursor().currentList()->format().style(), QTextListFormat::ListDisc);
  ed->BulletsButton->click();
  EXPECT_EQ(ed->Editor->textCursor().currentList(), nullptr);
  // A third click turns bullets back on, so the round trip below has a list to keep.
  ed->BulletsButton->click();
  Select(5, 5);
  EXPECT_TRUE(ed->BulletsButton->isChecked());

  // All of it survives as RTF.
  const auto back = std::make_unique<QTextDocument>();
  // The document is written as RTF and read into a fresh document to check what survives.
  ReadRtf(WriteRtf(*ed->Editor->document()), *back);
  EXPECT_NE(back->begin().textList(), nullptr);
  QTextCursor c(back.get());
  c.setPosition(5);
  EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);
  EXPECT_EQ(c.charFormat().foreground().color(), QColor(Qt::red));
}

TEST_F(TfklEditorTest, ASizeThatIsNoNumberIsAnErrorAndKeepsTheSize) {
  Type("texto");
  Select(0, 5);
  ed->FontSize->setText("14");
  MessageRecorder rec;
  // "14x" is not an integer. It raises one error box, and the selection keeps size 14.
  ed->FontSize->setText("14x");
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].text, "'14x' no es un valor entero válido");
  EXPECT_EQ(rec.messages[0].icon, MsgIcon::Error);
  // FormatAt(2) reads the character at index 1, inside the selected word.
  EXPECT_EQ(FormatAt(2).fontPointSize(), 14);
  // Showing the attributes of the selection sets no size.
  Select(1, 1);
  EXPECT_EQ(rec.messages.size(), 1u);
}

TEST_F(TfklEditorTest, OpenAndSaveAsWithTheOverwriteQuestion) {
  FileDialogRecorder dialogs;
  QTemporaryDir dir;
  const QString file = dir.filePath("nota.rtf");
  const QString txt = dir.filePath("nota.txt");
  QFile t(txt);
  ASSERT_TRUE(t.open(QIODevice::WriteOnly));
  // The text file uses a single-byte accented character and CRLF line ends. Opening it must give
  // "línea" and plain line breaks.
  t.write("l\xednea uno\r\nl\xednea dos");
  t.close();
  Type("guardado");
  Select(0, 3);
  ed->BoldButton->click();
  dialogs.Answer(file);
  MessageRecorder rec;
  ed->FileSaveAsCmd->trigger();
  // The file does not exist yet, so saving asks nothing.
  EXPECT_TRUE(rec.messages.empty());  // a new file: no question
  EXPECT_FALSE(ed->Editor->document()->isModified());
  EXPECT_EQ(ed->StatusPanel1->text(), "");
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray saved = f.readAll();
  f.close();
  EXPECT_TRUE(IsRtf(saved));
  EXPECT_EQ(Rtf2Text(saved), "guardado");

  // Each round types " otra vez" again. After No the file still holds "guardado". After Yes it
  // holds both typed runs.
  for (const int answer : {mbNo, mbYes}) {
    ed->Editor->moveCursor(QTextCursor::End);
    Type(" otra vez");
    dialogs.Answer(file);
    rec.messages.clear();
    rec.Answer(answer);
    ed->FileSaveAsCmd->trigger();
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].text, "¿ Seguro que quiere sobreescribir " + file + " ?");
    EXPECT_EQ(rec.messages[0].title, "Info");
    EXPECT_EQ(rec.messages[0].buttons, mbYes | mbNo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(Rtf2Text(f.readAll()), answer == mbNo ? "guardado" : "guardado otra vez otra vez");
    f.close();
  }

  {  // a full disk: the file keeps what it held
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    ed->Editor->textCursor().insertText(QString(20000, 'y'));
    dialogs.Answer(file);
    rec.messages.clear();
    rec.Answer(mbYes);
    {
      // FileSizeLimit caps writes to 100 bytes over the old size, and the 20000 added characters
      // exceed that, so the save fails.
      FileSizeLimit full(before.size() + 100);
      ed->FileSaveAsCmd->trigger();
    }
    // The first message is the overwrite question; the second reports the failed save.
    ASSERT_EQ(rec.messages.size(), 2u);
    EXPECT_TRUE(rec.messages[1].text.startsWith("No se ha podido guardar el archivo \"" + file + "\".\n\n"));
    EXPECT_TRUE(ed->Editor->document()->isModified());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A failed save leaves the earlier file contents in place.
    EXPECT_EQ(f.readAll(), before);
    f.close();
    // Undo removes the added characters so the editor text matches the file again.
    ed->Editor->undo();
  }

  ed->FileNewCmd->trigger();
  dialogs.Answer(file);
  ed->FileOpenCmd->trigger();
  EXPECT_EQ(ed->Editor->toPlainText(), "guardado otra vez otra vez");
  EXPECT_EQ(FormatAt(1).fontWeight(), QFont::Bold);
  // A document just opened from a file counts as modified.
  EXPECT_TRUE(ed->Editor->document()->isModified());
  EXPECT_EQ(ed->focusWidget(), ed->Editor);

  // A plain text file opens as text.
  dialogs.Answer(txt, "Texto (*.TXT)");
  ed->FileOpenCmd->trigger();
  EXPECT_EQ(ed->Editor->toPlainText(), "línea uno\nlínea dos");
}

TEST_F(TfklEditorTest, ClosingAsksOnlyWhenModified) {
  MessageRecorder rec;
  ed->close();
  EXPECT_TRUE(rec.messages.empty());
  // GuardarCambios reports false when the window closed with nothing changed.
  EXPECT_FALSE(ed->GuardarCambios());

  ed->show();
  Type("x");
  rec.Answer(mbYes);
  // Esc goes through the same close path, including the question.
  QTest::keyClick(ed.get(), Qt::Key_Escape);  // Esc closes the same way
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_TRUE(ed->GuardarCambios());
  EXPECT_FALSE(ed->isVisible());
}

TEST_F(TfklEditorTest, ChangesSavedToAFileAreStillAskedForOnClosing) {
  FileDialogRecorder dialogs;
  QTemporaryDir dir;
  const QString file = dir.filePath("copia.rtf");
  MessageRecorder rec;
  Type("cambiado");
  dialogs.Answer(file);
  // Saving to a file clears the document's modified flag.
  ed->FileSaveAsCmd->trigger();
  ASSERT_TRUE(QFile::exists(file));
  EXPECT_FALSE(ed->Editor->document()->isModified());
  rec.Answer(mbYes);
  ed->close();
  // Closing still asks, because what counts is the change since the window was shown, not the file
  // save.
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].text, "¿ Desea guardar los cambios ?");
  EXPECT_TRUE(ed->GuardarCambios());

  // Shown again for another text: only what is typed from then on counts.
  rec.messages.clear();
  // Showing the window again starts a new count of changes.
  ed->show();
  ed->close();
  EXPECT_TRUE(rec.messages.empty());
  EXPECT_FALSE(ed->GuardarCambios());
}

// ---- The data-aware rich edit over PARRAFOS.MEMO ----

class TklDBRichEditTest : public DataLinkFixture {
 protected:
  void SetUp() override {
    DataLinkFixture::SetUp();
    // Row 9001 holds RTF with a bold word. Row 9002 leaves MEMO NULL, to test the empty case.
    Exec("insert into PARRAFOS (ID, NOMBRE, MEMO) values (?, ?, ?)",
         {9001, "Antecedentes", QByteArray("{\\rtf1\\ansi {\\b Al\\'e9rgico} a la penicilina.\\par}")});
    Exec("insert into PARRAFOS (ID, NOMBRE) values (?, ?)", {9002, "Vacio"});
    // The dataset reads only the two rows inserted here, ordered by ID.
    ds_ = std::make_unique<db::DataSet>(*tr_, "PARRAFOS", "ID");
    ds_->Open("select ID, NOMBRE, MEMO from PARRAFOS where ID > 9000 order by ID");
    edit_ = Add(new TklDBRichEdit);
    edit_->SetDataSource(ds_.get());
    edit_->SetDataField("MEMO");
  }
  // Teardown runs in reverse order of setup: the control pointer and window first, then the
  // dataset, then the fixture.
  void TearDown() override {
    edit_ = nullptr;
    window_.reset();
    ds_.reset();
    DataLinkFixture::TearDown();
  }
  QString StoredText(int id) {
    return RtfPlainText(Value("select MEMO from PARRAFOS where ID = ?", {id}).toByteArray());
  }
  std::unique_ptr<db::DataSet> ds_;
  TklDBRichEdit* edit_ = nullptr;
};

TEST_F(TklDBRichEditTest, ShowsTheBlobAndWritesTypedText) {
  EXPECT_EQ(edit_->toPlainText(), "Alérgico a la penicilina.");
  EXPECT_EQ(edit_->document()->begin().begin().fragment().charFormat().fontWeight(), QFont::Bold);
  // Showing the blob does not put the dataset into Edit.
  EXPECT_EQ(ds_->State(), db::DsState::Browse);
  ds_->Next();
  // The second row has a NULL blob, which shows as empty text.
  EXPECT_EQ(edit_->toPlainText(), "");  // a NULL blob
  ds_->First();

  Focus(edit_);
  edit_->moveCursor(QTextCursor::End);
  QTest::keyClicks(edit_, " Y al polen.");
  // Typing into the control puts the dataset into Edit.
  EXPECT_EQ(ds_->State(), db::DsState::Edit);
  ds_->Post();
  EXPECT_EQ(StoredText(9001), "Alérgico a la penicilina. Y al polen.");
  // The stored RTF keeps the formatting.
  QTextDocument doc;
  // The stored bytes are read back as RTF to check that the bold run was kept.
  ReadRtf(Value("select MEMO from PARRAFOS where ID = 9001").toByteArray(), doc);
  EXPECT_EQ(doc.begin().begin().fragment().charFormat().fontWeight(), QFont::Bold);
}

TEST_F(TklDBRichEditTest, EditingAReadOnlyControlShowsTheBoxAndNoEditor) {
  edit_->SetReadOnly(true);
  ASSERT_TRUE(edit_->isReadOnly());
  MessageRecorder rec;
  bool opened = false;
  // If an editor did appear, this callback closes it, so the test cannot hang in it.
  QTimer::singleShot(0, edit_, [&] {
    if (auto* ed = edit_->findChild<TfklEditor*>()) {
      opened = true;
      ed->close();
    }
  });
  edit_->Editar();
  QApplication::processEvents();
  EXPECT_FALSE(opened);
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].text, "Este documento no se puede editar.");
  EXPECT_EQ(rec.messages[0].title, "Information");
  EXPECT_EQ(rec.messages[0].icon, MsgIcon::Information);
  EXPECT_EQ(rec.messages[0].buttons, mbOk);

  edit_->SetReadOnly(false);
  // A disabled control gets the same box as a read-only one.
  edit_->setEnabled(false);
  rec.messages.clear();
  edit_->Editar();
  EXPECT_EQ(rec.messages.size(), 1u);
}

TEST_F(TklDBRichEditTest, EditorAnswersDecideWhatReachesTheField) {
  MessageRecorder rec;
  // Closing without changes: nothing asked, nothing touched.
  WhenEditorOpens(edit_, [](TfklEditor* ed) {
    EXPECT_EQ(ed->Editor->toPlainText(), "Alérgico a la penicilina.");
    ed->close();
  });
  edit_->miEditar->trigger();
  EXPECT_TRUE(rec.messages.empty());
  EXPECT_FALSE(edit_->GuardadoCambios);
  // Closing an unchanged editor leaves the dataset in Browse.
  EXPECT_EQ(ds_->State(), db::DsState::Browse);

  for (const bool save : {false, true}) {
    rec.Answer(save ? mbYes : mbNo);
    WhenEditorOpens(edit_, [](TfklEditor* ed) {
      ed->Editor->moveCursor(QTextCursor::End);
      QTest::keyClicks(ed->Editor, " Cambiado.");
      ed->close();
    });
    edit_->Editar();
    EXPECT_EQ(edit_->GuardadoCambios, save);
    // Yes writes the text to the field and puts the dataset into Edit. No leaves both as they
    // were.
    EXPECT_EQ(ds_->State(), save ? db::DsState::Edit : db::DsState::Browse);
    EXPECT_EQ(edit_->toPlainText(), save ? "Alérgico a la penicilina. Cambiado." : "Alérgico a la penicilina.");
    EXPECT_EQ(RtfPlainText(ds_->FieldByName("MEMO").AsBytes()), edit_->toPlainText());
    // The field changes in memory only; the table keeps its text until Post.
    EXPECT_EQ(StoredText(9001), "Alérgico a la penicilina.");  // not posted
  }
  ds_->Post();
  EXPECT_EQ(StoredText(9001), "Alérgico a la penicilina. Cambiado.");
}

// The dataset refuses to go into Edit (another workstation deleted or holds the row): the editor's
// answer ends in an error box instead of an exception out of the menu, and the field stays as it was.
TEST_F(TklDBRichEditTest, ARowThatCannotBeEditedShowsWhyAndKeepsTheField) {
  // The BeforeEdit hook throws, so every attempt to enter Edit fails with a conflict.
  ds_->BeforeEdit = [](db::DataSet&) { throw db::ConflictError(); };
  MessageRecorder rec;
  rec.Answer(mbYes);
  WhenEditorOpens(edit_, [](TfklEditor* ed) {
    ed->Editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(ed->Editor, " Cambiado.");
    ed->close();
  });
  EXPECT_NO_THROW(edit_->miEditar->trigger());
  // One message is the save question, and the other reports the failed edit.
  ASSERT_EQ(rec.messages.size(), 2u) << rec.Texts().join("|").toStdString();
  EXPECT_EQ(rec.messages[1].icon, MsgIcon::Error);
  EXPECT_TRUE(rec.messages[1].text.contains("El registro ha sido modificado o borrado por otro usuario."))
      << rec.messages[1].text.toStdString();
  EXPECT_FALSE(edit_->GuardadoCambios);
  EXPECT_EQ(ds_->State(), db::DsState::Browse);
  EXPECT_EQ(RtfPlainText(ds_->FieldByName("MEMO").AsBytes()), "Alérgico a la penicilina.");
  // The editor is gone even though the save failed.
  EXPECT_EQ(edit_->findChildren<TfklEditor*>().size(), 0);
}

}  // namespace
