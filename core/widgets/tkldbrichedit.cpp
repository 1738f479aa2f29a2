/*
 * Binds a rich text edit to a dataset field through link_. A data change loads the field's RTF
 * bytes into the document, an update writes the document back as RTF, and each text change is
 * reported to the link. Editar works on an RTF copy in a modal TfklEditor and stores the result
 * either in the field or, with no field, in the control's own document.
 */
#include "core/widgets/tkldbrichedit.h"

#include <QApplication>
#include <QFontMetrics>

#include "core/guard.h"
#include "core/msgbox.h"
#include "core/richtext/rtf.h"
#include "core/widgets/tfkleditor.h"

TklDBRichEdit::TklDBRichEdit(QWidget* parent) : TklRichEditBase(parent), TklDBControl(this) {
  CreaMenu(QFontMetrics(QApplication::font("QMenu")));
  link_.OnDataChange = [this] { ShowField(); };
  link_.OnUpdateData = [this] { WriteField(); };
  // With no dataset the control edits its own text (a window's copy); only its own flag locks it.
  link_.OnReadOnlyChange = [this](bool ro) { setReadOnly(link_.DataSet() ? ro : link_.ReadOnly()); };
  SetReadOnly(false);
  connect(this, &QTextEdit::textChanged, this, [this] { link_.Modified(); });
}

void TklDBRichEdit::ShowField() {
  if (link_.HasField()) {
    ReadRtf(link_.Field().AsBytes(), *document());
    // The caret goes to the start so the view opens at the top of the loaded text.
    moveCursor(QTextCursor::Start);
  } else {
    clear();
  }
}

void TklDBRichEdit::WriteField() { link_.Field().SetBytes(WriteRtf(*document())); }

void TklDBRichEdit::Editar() {
  if (isReadOnly() || !isEnabled()) {
    ShowMessage(QStringLiteral("Este documento no se puede editar."), QStringLiteral("Information"),
                MsgIcon::Information, mbOk);
    return;
  }
  GuardadoCambios = false;
  auto* editor = new TfklEditor(this);
  // The editor gets a copy through an RTF round trip, so cancelling leaves this document
  // untouched.
  ReadRtf(WriteRtf(*document()), *editor->Editor->document());
  editor->Editor->moveCursor(QTextCursor::Start);
  editor->exec();
  const bool guardar = editor->GuardarCambios();
  // The RTF is taken before delete, since the editor owns the document it comes from.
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
    // GuardadoCambios takes Guarded's result; the dataset is put into Edit only when it is neither
    // editing nor inserting already.
    db::DataSet* ds = link_.DataSet();
    if (ds->State() != db::DsState::Edit && ds->State() != db::DsState::Insert) ds->Edit();
    link_.Field().SetBytes(rtf);
  });
}
