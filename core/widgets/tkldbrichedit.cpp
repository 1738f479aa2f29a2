#include "core/widgets/tkldbrichedit.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QMenu>

#include "core/guard.h"
#include "core/msgbox.h"
#include "core/richtext/rtf.h"
#include "core/widgets/tfkleditor.h"
#include "core/widgets/tklrichedit.h"

TklDBRichEdit::TklDBRichEdit(QWidget* parent) : QTextEdit(parent), TklDBControl(this) {
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setTabChangesFocus(false);
  GuardadoCambios = false;
  QAction* items[5];
  lPopupMenu = CreateRichEditMenu(this, QFontMetrics(QApplication::font("QMenu")), items,
                                  [this](QAction* a) { PopupClick(a); });
  miEditar = items[0];
  miSelectAll = items[1];
  miCopiar = items[2];
  miPegar = items[3];
  miCortar = items[4];
  link_.OnDataChange = [this] { ShowField(); };
  link_.OnUpdateData = [this] { WriteField(); };
  // With no dataset the control edits its own text (a window's copy); only its own flag locks it.
  link_.OnReadOnlyChange = [this](bool ro) { setReadOnly(link_.DataSet() ? ro : link_.ReadOnly()); };
  SetReadOnly(false);
  connect(this, &QTextEdit::textChanged, this, [this] { link_.Modified(); });
}

TklDBRichEdit::~TklDBRichEdit() {
  QAction* items[5] = {miEditar, miSelectAll, miCopiar, miPegar, miCortar};
  FreeRichEditMenu(this, lPopupMenu, items);
}

void TklDBRichEdit::ShowField() {
  if (link_.HasField()) {
    ReadRtf(link_.Field().AsBytes(), *document());
    moveCursor(QTextCursor::Start);
  } else {
    clear();
  }
}

void TklDBRichEdit::WriteField() { link_.Field().SetBytes(WriteRtf(*document())); }

void TklDBRichEdit::PopupClick(QAction* item) {
  RichEditMenuClick(*this, item);
}

void TklDBRichEdit::Editar() {
  if (isReadOnly() || !isEnabled()) {
    ShowMessage(QStringLiteral("Este documento no se puede editar."), QStringLiteral("Information"),
                MsgIcon::Information, mbOk);
    return;
  }
  GuardadoCambios = false;
  auto* editor = new TfklEditor(this);
  ReadRtf(WriteRtf(*document()), *editor->Editor->document());
  editor->Editor->moveCursor(QTextCursor::Start);
  editor->exec();
  const bool guardar = editor->GuardarCambios();
  const QByteArray rtf = guardar ? WriteRtf(*editor->Editor->document()) : QByteArray();
  delete editor;
  if (!guardar) return;
  if (!link_.HasField()) {
    ReadRtf(rtf, *document());
    GuardadoCambios = true;
    return;
  }
  // The row may be gone or held by another workstation.
  GuardadoCambios = Guarded([this, &rtf] {
    db::DataSet* ds = link_.DataSet();
    if (ds->State() != db::DsState::Edit && ds->State() != db::DsState::Insert) ds->Edit();
    link_.Field().SetBytes(rtf);
  });
}
