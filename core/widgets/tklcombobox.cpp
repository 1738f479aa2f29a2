/*
 * keys_ runs parallel to the items, item i having keys_[i], so items must enter only through
 * LoadInt and leave only through Zap. The LoadAll overloads rebuild both lists from a DataSet, a
 * Query or (key, text) pairs. A user activation goes through Activated to Change, which emits
 * OnChange and shows the reset button only while an item after the first is current, and then
 * OnSelect is emitted. Closing a visible popup emits OnCloseUp.
 */
#include "core/widgets/tklcombobox.h"

#include <QAbstractItemView>
#include <QApplication>

#include "core/db/dataset.h"
#include "core/db/query.h"
#include "core/msgbox.h"
#include "core/widgets/tklspeedbuttoncombobox.h"

TklComboBox::TklComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(false);
  setMaxVisibleItems(25);
  connect(this, &QComboBox::activated, this, &TklComboBox::Activated);
}

void TklComboBox::LoadInt(const QString& texto, int entero) {
  addItem(texto);
  keys_.push_back(entero);
}

void TklComboBox::LoadAll(db::DataSet& ds, const QString& campoTexto, const QString& textoTodos,
                          const QString& campoInt) {
  Zap();
  if (!textoTodos.isEmpty()) LoadInt(textoTodos, 0);
  for (ds.First(); !ds.Eof(); ds.Next())
    LoadInt(ds.FieldByName(campoTexto).AsString(), ds.FieldByName(campoInt).AsInt());
  // With an "all" item the combo starts on it (key 0); otherwise -1 leaves nothing selected, so
  // GetKeyInt answers 0 either way.
  setCurrentIndex(textoTodos.isEmpty() ? -1 : 0);
}

void TklComboBox::LoadAll(db::Query& q, const QString& campoTexto, const QString& textoTodos,
                          const QString& campoInt) {
  Zap();
  if (!textoTodos.isEmpty()) LoadInt(textoTodos, 0);
  for (; !q.Eof(); q.Next()) LoadInt(q.FieldByName(campoTexto).AsString(), q.FieldByName(campoInt).AsInt());
  setCurrentIndex(textoTodos.isEmpty() ? -1 : 0);
}

void TklComboBox::LoadAll(const std::vector<std::pair<int, QString>>& filas, const QString& textoTodos) {
  Zap();
  if (!textoTodos.isEmpty()) LoadInt(textoTodos, 0);
  for (const auto& [clave, texto] : filas) LoadInt(texto, clave);
  setCurrentIndex(textoTodos.isEmpty() ? -1 : 0);
}

int TklComboBox::GetKeyInt() const {
  const int i = currentIndex();
  // Index -1 and an item without a key both give 0, the same key as the "all" item.
  return i >= 0 && i < int(keys_.size()) ? keys_[size_t(i)] : 0;
}

QString TklComboBox::GetKeyStr() const { return QString::number(GetKeyInt()); }

int TklComboBox::GetIndexKey(int idx) const {
  if (idx < 0 || idx >= count() || idx >= int(keys_.size())) {
    ShowMessage(QStringLiteral("klComboBox.GetIndexKey : indice fuera de rango."),
                QApplication::applicationDisplayName(), MsgIcon::None);
    return -1;
  }
  return keys_[size_t(idx)];
}

QString TklComboBox::GetTextFromKey(int ii) const {
  for (size_t i = 0; i < keys_.size() && int(i) < count(); ++i)
    if (keys_[i] == ii) return itemText(int(i));
  return {};
}

bool TklComboBox::SetKeyInt(int ii) {
  int found = -1;
  // The search stops at the first match: with keys 5, 7, 5, SetKeyInt(5) selects index 0. With no
  // match the index becomes -1, which clears the selection.
  for (size_t i = 0; i < keys_.size() && int(i) < count() && found < 0; ++i)
    if (keys_[i] == ii) found = int(i);
  setCurrentIndex(found);
  return found >= 0;
}

void TklComboBox::Zap() {
  clear();
  keys_.clear();
}

void TklComboBox::SaveToField(db::DsField field) const {
  if (Selected())
    field.SetInt(GetKeyInt());
  else
    field.Clear();
}

void TklComboBox::SetKlSbLimpiar(TklSpeedButtonComboBox* b) { klSbLimpiar_ = b; }

TklSpeedButtonComboBox* TklComboBox::KlSbLimpiar() const {
  return static_cast<TklSpeedButtonComboBox*>(klSbLimpiar_.data());
}

void TklComboBox::Activated() {
  Change();
  Q_EMIT OnSelect(this);
}

void TklComboBox::Change() {
  Q_EMIT OnChange(this);
  if (klSbLimpiar_) klSbLimpiar_->setVisible(SelectedNoPrimero());
}

void TklComboBox::hidePopup() {
  // This is read before closing, so OnCloseUp goes out only when a popup that was visible is
  // actually closed.
  const bool wasOpen = view() && view()->isVisible();
  QComboBox::hidePopup();
  if (wasOpen) Q_EMIT OnCloseUp(this);
}
