/*
 * Builds the shared right-click menu of the rich edits from the kRichEditMenu captions and tags
 * each action 1 to 5, so PopupClick can send it to the matching call. TklRichEdit measures the
 * captions in the menu font while it is being built. It implements Editar as a round trip of the
 * text through TfklEditor.
 */
#include "core/widgets/tklrichedit.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>

#include "core/richtext/rtf.h"
#include "core/widgets/tfkleditor.h"

QStringList WidenMenuCaptions(const QStringList& captions, const QFontMetrics& fm) {
  int widest = 0;
  for (const QString& c : captions) widest = std::max(widest, fm.horizontalAdvance(c));
  QStringList out;
  // Each caption is a copy, and one without a blank, such as "Editar", passes unchanged. The loop
  // runs while the width is <= widest, so even the widest caption gains at least one blank.
  for (QString c : captions) {
    const qsizetype blank = c.indexOf(u' ');
    if (blank >= 0)
      while (fm.horizontalAdvance(c) <= widest) c.insert(blank, u' ');
    out << c;
  }
  return out;
}

TklRichEditBase::TklRichEditBase(QWidget* parent) : QTextEdit(parent) {
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setTabChangesFocus(false);
}

void TklRichEditBase::CreaMenu(const QFontMetrics& measure) {
  static const char* const names[] = {"miEditar", "miSelectAll", "miCopiar", "miPegar", "miCortar"};
  QStringList captions;
  for (const char* c : kRichEditMenu) captions << QString::fromUtf8(c);
  captions = WidenMenuCaptions(captions, measure);
  lPopupMenu = new QMenu(this);
  lPopupMenu->setObjectName("lPopupMenu");
  QAction** items[] = {&miEditar, &miSelectAll, &miCopiar, &miPegar, &miCortar};
  for (int i = 0; i < 5; ++i) {
    QAction* a = new QAction(captions[i], this);
    a->setObjectName(names[i]);
    // The tag is the index plus one, matching the cases of PopupClick.
    a->setData(i + 1);
    connect(a, &QAction::triggered, this, [this, a] { PopupClick(a); });
    lPopupMenu->addAction(a);
    *items[i] = a;
  }
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, lPopupMenu,
          [this](const QPoint& at) { lPopupMenu->popup(viewport()->mapToGlobal(at)); });
}

TklRichEditBase::~TklRichEditBase() {
  setContextMenuPolicy(Qt::DefaultContextMenu);
  // The actions are disconnected, deleted and their pointers nulled before the menu goes, so no
  // click reaches PopupClick once destruction has begun.
  for (QAction** a : {&miEditar, &miSelectAll, &miCopiar, &miPegar, &miCortar}) {
    if (!*a) continue;
    disconnect(*a, &QAction::triggered, nullptr, nullptr);
    delete *a;
    *a = nullptr;
  }
  delete lPopupMenu;
  lPopupMenu = nullptr;
}

void TklRichEditBase::PopupClick(const QAction* item) {
  switch (item->data().toInt()) {
    case 1: Editar(); break;
    case 2: SeleccionarTodo(); break;
    case 3: Copiar(); break;
    case 4: Pegar(); break;
    case 5: Cortar(); break;
    default: break;
  }
}

TklRichEdit::TklRichEdit(QWidget* parent) : TklRichEditBase(parent) {
  LbLong = new QLabel(this);
  LbLong->setObjectName("LbLong");
  LbLong->hide();
  LbLong->setFont(QApplication::font("QMenu"));
  CreaMenu(LbLong->fontMetrics());
  delete LbLong;
  LbLong = nullptr;
}

void TklRichEdit::Editar() {
  GuardadoCambios = false;
  auto* editor = new TfklEditor(this);
  editor->Editor->clear();
  // The text travels as RTF both ways, so the editor works on its own copy and the control's text
  // changes only when the user saves.
  ReadRtf(WriteRtf(*document()), *editor->Editor->document());
  editor->Editor->moveCursor(QTextCursor::Start);
  editor->exec();
  if (editor->GuardarCambios()) {
    GuardadoCambios = true;
    ReadRtf(WriteRtf(*editor->Editor->document()), *document());
    moveCursor(QTextCursor::Start);
    // Marked as modified so the text taken back counts as a change of the document.
    document()->setModified(true);
  }
  delete editor;
}
