/*
 * The link observes its dataset and, on resets, row moves, state changes and changes to its own
 * field, refreshes the control through ShowField and OnDataChange. The control's edits call
 * Modified, which puts the dataset into Edit. UpdateRecord then writes the pending value through
 * OnUpdateData, either on focus loss or when the dataset calls it. The flags filling_, starting_
 * and writing_ keep these paths from re-entering each other.
 */
#include "core/widgets/tkldatalink.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "core/msgbox.h"

TklDataLink::TklDataLink(QWidget* control) : control_(control) {
  control->installEventFilter(this);
  UpdateReadOnly();
}

TklDataLink::~TklDataLink() {
  if (ds_) ds_->RemoveObserver(this);
}

void TklDataLink::SetDataSet(db::DataSet* ds) {
  if (ds == ds_) return;
  if (ds_) ds_->RemoveObserver(this);
  ds_ = ds;
  if (ds_) ds_->AddObserver(this);
  ShowField();
  UpdateReadOnly();
  UpdateMaxLength();
}

void TklDataLink::SetDataField(const QString& name) {
  field_ = name;
  ShowField();
  UpdateReadOnly();
  UpdateMaxLength();
}

void TklDataLink::SetReadOnly(bool v) {
  readOnly_ = v;
  UpdateReadOnly();
}

bool TklDataLink::HasField() const { return Active() && !field_.isEmpty() && ds_->FieldIndex(field_) >= 0; }

db::DsField TklDataLink::Field() const { return ds_->FieldByName(field_); }

bool TklDataLink::CanModify() const { return !readOnly_ && HasField() && !Field().IsCalculated(); }

bool TklDataLink::Editing() const {
  return Active() && (ds_->State() == db::DsState::Edit || ds_->State() == db::DsState::Insert);
}

bool TklDataLink::Modified() {
  // Changes made while OnDataChange fills the control, or while this call is itself starting Edit,
  // are not the user's.
  if (filling_ || starting_ || !CanModify()) return false;
  if (!Editing()) {
    starting_ = true;
    try {
      ds_->Edit();
    } catch (const std::exception& e) {
      starting_ = false;
      // A failed Edit leaves nothing pending; the control goes back to the stored value before the
      // error is shown.
      Reset();
      MsgError(QString::fromUtf8(e.what()));
      return false;
    }
    starting_ = false;
  }
  modified_ = true;
  return true;
}

void TklDataLink::UpdateRecord() {
  // writing_ stops a nested call while OnUpdateData is still running.
  if (!modified_ || writing_ || !Editing() || !HasField()) return;
  writing_ = true;
  try {
    if (OnUpdateData) OnUpdateData();
  } catch (...) {
    writing_ = false;
    throw;
  }
  writing_ = false;
  modified_ = false;
}

bool TklDataLink::Flush() {
  if (!modified_ || focusError_) return true;
  try {
    UpdateRecord();
    return true;
  } catch (const std::exception& e) {
    // The message box takes the focus while it is open; focusError_ makes the FocusOut this causes
    // return from Flush at once instead of writing again.
    focusError_ = true;
    MsgError(QString::fromUtf8(e.what()));
    focusError_ = false;
    // The focus is restored only after the current event has been handled, and the guarded pointer
    // skips this if the control is gone by then.
    if (control_) QTimer::singleShot(0, control_.data(), [c = control_] { if (c) c->setFocus(); });
    return false;
  }
}

void TklDataLink::Reset() {
  ShowField();
}

bool TklDataLink::eventFilter(QObject* watched, QEvent* event) {
  if (watched == control_) {
    if (event->type() == QEvent::FocusOut) {
      // A popup menu or another window taking over is no exit from the control.
      const Qt::FocusReason why = static_cast<QFocusEvent*>(event)->reason();
      if (why == Qt::PopupFocusReason || why == Qt::ActiveWindowFocusReason) return false;
      // With WriteOnExit the value is written even when it was not typed over, as the date edit
      // relies on.
      if (WriteOnExit && !focusError_ && Editing() && CanModify()) modified_ = true;
      Flush();
    } else if (event->type() == QEvent::KeyPress && modified_ &&
               static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      Reset();
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

void TklDataLink::ShowField() {
  modified_ = false;
  if (!OnDataChange) return;
  filling_ = true;
  try {
    OnDataChange();
  } catch (...) {
    filling_ = false;
    throw;
  }
  filling_ = false;
}

void TklDataLink::UpdateReadOnly() {
  if (!control_) return;
  const bool ro = !CanModify();
  if (OnReadOnlyChange)
    OnReadOnlyChange(ro);
  else if (control_->metaObject()->indexOfProperty("readOnly") >= 0)
    control_->setProperty("readOnly", ro);
}

void TklDataLink::UpdateMaxLength() {
  QLineEdit* edit = qobject_cast<QLineEdit*>(control_.data());
  if (auto* combo = qobject_cast<QComboBox*>(control_.data())) edit = combo->lineEdit();
  if (!edit) return;
  // The column's length is in bytes: one a character in Windows-1252, up to four in the system
  // tables' UTF-8.
  int limit = 0;
  const int i = ds_ && !field_.isEmpty() ? ds_->FieldIndex(field_) : -1;
  if (i >= 0) {
    const db::FieldInfo& f = ds_->FieldInfos()[size_t(i)];
    // This gives the number of characters that fit the column. A 40-byte UTF-8 column allows 40/4
    // = 10, or 40/3 = 13 with charSet 3; a single-byte column allows 40.
    if (f.IsText() && f.size > 0) limit = f.IsUtf8() ? f.size / (f.charSet == 3 ? 3 : 4) : f.size;
  }
  if (limit > 0) {
    // The control's own limit is saved once and restored when the field no longer limits it; while
    // the field does, the smaller of the two applies.
    if (ownMaxLength_ < 0) ownMaxLength_ = edit->maxLength();
    edit->setMaxLength(std::min(limit, ownMaxLength_));
  } else if (ownMaxLength_ >= 0) {
    edit->setMaxLength(ownMaxLength_);
    ownMaxLength_ = -1;
  }
}

void TklDataLink::DataSetReset() {
  ShowField();
  UpdateReadOnly();
  UpdateMaxLength();
}

void TklDataLink::RowChanged(int row) {
  // Only a change to the current record refreshes the control, and not while OnUpdateData is
  // writing that record.
  if (row == ds_->RecNo() && !writing_) ShowField();
}

void TklDataLink::CurrentChanged(int) { ShowField(); }

void TklDataLink::StateChanged(db::DsState) {
  // Modified() started this edit: the control already holds the user's value.
  if (!starting_) ShowField();
  UpdateReadOnly();
}

void TklDataLink::FieldChanged(int field) {
  if (writing_ || starting_ || !HasField() || field != ds_->FieldIndex(field_)) return;
  ShowField();
}

void TklDataLink::DataSetDestroying() {
  ds_ = nullptr;
  modified_ = false;
  UpdateReadOnly();
}
