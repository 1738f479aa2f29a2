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
  for (QString c : captions) {
    const qsizetype blank = c.indexOf(u' ');
    if (blank >= 0)
      while (fm.horizontalAdvance(c) <= widest) c.insert(blank, u' ');
    out << c;
  }
  return out;
}

QMenu* CreateRichEditMenu(QTextEdit* edit, const QFontMetrics& measure, QAction* items[5],
                          const std::function<void(QAction*)>& click) {
  static const char* const names[] = {"miEditar", "miSelectAll", "miCopiar", "miPegar", "miCortar"};
  QStringList captions;
  for (const char* c : kRichEditMenu) captions << QString::fromUtf8(c);
  captions = WidenMenuCaptions(captions, measure);
  auto* menu = new QMenu(edit);
  menu->setObjectName("lPopupMenu");
  for (int i = 0; i < 5; ++i) {
    QAction* a = new QAction(captions[i], edit);
    a->setObjectName(names[i]);
    a->setData(i + 1);
    QObject::connect(a, &QAction::triggered, edit, [click, a] { click(a); });
    menu->addAction(a);
    items[i] = a;
  }
  edit->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(edit, &QWidget::customContextMenuRequested, menu,
                   [edit, menu](const QPoint& at) { menu->popup(edit->viewport()->mapToGlobal(at)); });
  return menu;
}

void FreeRichEditMenu(QTextEdit* edit, QMenu*& menu, QAction* items[5]) {
  edit->setContextMenuPolicy(Qt::DefaultContextMenu);
  for (int i = 0; i < 5; ++i) {
    if (!items[i]) continue;
    QObject::disconnect(items[i], &QAction::triggered, nullptr, nullptr);
    delete items[i];
    items[i] = nullptr;
  }
  delete menu;
  menu = nullptr;
}

TklRichEdit::TklRichEdit(QWidget* parent) : QTextEdit(parent) {
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setTabChangesFocus(false);
  GuardadoCambios = false;
  LbLong = new QLabel(this);
  LbLong->setObjectName("LbLong");
  LbLong->hide();
  LbLong->setFont(QApplication::font("QMenu"));
  QAction* items[5];
  lPopupMenu = CreateRichEditMenu(this, LbLong->fontMetrics(), items, [this](QAction* a) { PopupClick(a); });
  miEditar = items[0];
  miSelectAll = items[1];
  miCopiar = items[2];
  miPegar = items[3];
  miCortar = items[4];
  delete LbLong;
  LbLong = nullptr;
}

TklRichEdit::~TklRichEdit() {
  QAction* items[5] = {miEditar, miSelectAll, miCopiar, miPegar, miCortar};
  FreeRichEditMenu(this, lPopupMenu, items);
}

void TklRichEdit::PopupClick(QAction* item) {
  RichEditMenuClick(*this, item);
}

void TklRichEdit::Editar() {
  GuardadoCambios = false;
  auto* editor = new TfklEditor(this);
  editor->Editor->clear();
  ReadRtf(WriteRtf(*document()), *editor->Editor->document());
  editor->Editor->moveCursor(QTextCursor::Start);
  editor->exec();
  if (editor->GuardarCambios()) {
    GuardadoCambios = true;
    ReadRtf(WriteRtf(*editor->Editor->document()), *document());
    moveCursor(QTextCursor::Start);
    document()->setModified(true);
  }
  delete editor;
}
