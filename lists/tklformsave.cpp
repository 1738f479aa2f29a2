/*
 * Turns a window's named controls into TFavoritoFila rows and back again. SaveAll walks every
 * descendant widget of Form and keeps one row per control whose class is enabled in
 * SaveObjectType; the Save* calls then append key rows after those. To restore, SetFilas takes
 * rows that were read back and LoadAll matches each one to a control by object name. The Load*
 * getters read key rows by name and take the first row that has it.
 */
#include "lists/tklformsave.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

#include "lists/tradiogroup.h"

namespace {
// Each row fills only the field its control uses, and the other fields stay empty.
TFavoritoFila Fila(const QString& name) {
  TFavoritoFila f;
  f.nomobject = name;
  return f;
}
// Flags are stored as "1" and "0", and only "1" reads back as true.
QString Bool(bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); }
}  // namespace

void TklFormSave::SaveAll() {
  filas_.clear();
  if (!Form) return;
  const QList<QWidget*> controls = Form->findChildren<QWidget*>();
  for (QWidget* w : controls) {
    const QString name = w->objectName();
    // This skips unnamed widgets (such as the buttons inside a TRadioGroup), Qt's own "qt_" parts
    // and any name the caller has listed.
    if (name.isEmpty() || name.startsWith(QStringLiteral("qt_")) || IgnoreObjectName.contains(name)) continue;
    // The group is tested before plain radio buttons so that it saves a single index for all of
    // its buttons.
    if (auto* rg = qobject_cast<TRadioGroup*>(w)) {
      if (!(SaveObjectType & RadioGroup)) continue;
      TFavoritoFila f = Fila(name);
      f.num = rg->ItemIndex();
      filas_.push_back(f);
    } else if (auto* rb = qobject_cast<QRadioButton*>(w)) {
      if (!(SaveObjectType & RadioButton)) continue;
      TFavoritoFila f = Fila(name);
      f.bool_ = Bool(rb->isChecked());
      filas_.push_back(f);
    } else if (auto* ed = qobject_cast<QLineEdit*>(w)) {
      // A line edit whose parent is a date picker is the picker's own editor; the picker's row
      // already holds its value.
      if (!(SaveObjectType & Edit) || qobject_cast<QDateTimeEdit*>(w->parentWidget())) continue;
      TFavoritoFila f = Fila(name);
      f.texto = ed->text();
      filas_.push_back(f);
    } else if (auto* dt = qobject_cast<QDateTimeEdit*>(w)) {
      if (!(SaveObjectType & DateTimePicker)) continue;
      TFavoritoFila f = Fila(name);
      f.fecha = dt->dateTime();
      filas_.push_back(f);
    } else if (auto* cb = qobject_cast<QCheckBox*>(w)) {
      if (!(SaveObjectType & CheckBox)) continue;
      TFavoritoFila f = Fila(name);
      f.bool_ = Bool(cb->isChecked());
      filas_.push_back(f);
    } else if (auto* cl = qobject_cast<QListWidget*>(w)) {
      if (!(SaveObjectType & CheckListBox)) continue;
      // A check list writes one row per item under the same name, so a list of 3 items gives 3
      // rows.
      for (int i = 0; i < cl->count(); ++i) {
        TFavoritoFila f = Fila(name);
        f.texto = cl->item(i)->text();
        f.bool_ = Bool(cl->item(i)->checkState() == Qt::Checked);
        filas_.push_back(f);
      }
    }
  }
}

void TklFormSave::SaveString(const QString& key, const QString& val) {
  TFavoritoFila f = Fila(key);
  f.texto = val;
  filas_.push_back(f);
}

void TklFormSave::SaveInteger(const QString& key, int val) {
  TFavoritoFila f = Fila(key);
  f.num = val;
  filas_.push_back(f);
}

void TklFormSave::SaveBoolean(const QString& key, bool val) {
  TFavoritoFila f = Fila(key);
  f.bool_ = Bool(val);
  filas_.push_back(f);
}

void TklFormSave::LoadAll() {
  if (!Form) return;
  for (const TFavoritoFila& f : filas_) {
    // A row whose named control no longer exists in the window is ignored, and the remaining rows
    // still load.
    QWidget* w = Form->findChild<QWidget*>(f.nomobject);
    if (!w) continue;
    const bool marcado = f.bool_.toString() == QStringLiteral("1");
    if (auto* rg = qobject_cast<TRadioGroup*>(w)) {
      // A row with no index leaves the group as it is.
      if (!f.num.isNull()) rg->SetItemIndex(f.num.toInt());
    } else if (auto* rb = qobject_cast<QRadioButton*>(w)) {
      rb->setChecked(marcado);
    } else if (auto* ed = qobject_cast<QLineEdit*>(w)) {
      ed->setText(f.texto.toString());
    } else if (auto* dt = qobject_cast<QDateTimeEdit*>(w)) {
      // Only the date part is restored; the time in the saved value is dropped.
      if (f.fecha.isValid()) dt->setDate(f.fecha.toDateTime().date());
    } else if (auto* cb = qobject_cast<QCheckBox*>(w)) {
      cb->setChecked(marcado);
    } else if (auto* cl = qobject_cast<QListWidget*>(w)) {
      // The row sets the state of every item with its text; items without a row keep their current
      // state.
      for (int i = 0; i < cl->count(); ++i)
        if (cl->item(i)->text() == f.texto.toString()) cl->item(i)->setCheckState(marcado ? Qt::Checked : Qt::Unchecked);
    }
  }
}

bool TklFormSave::LoadFullClb(const QString& obj) {
  auto* cl = Form ? Form->findChild<QListWidget*>(obj) : nullptr;
  if (!cl) return false;
  // The list is rebuilt from the rows alone, so any item in the window that has no row disappears.
  cl->clear();
  for (const TFavoritoFila& f : filas_) {
    if (f.nomobject != obj) continue;
    auto* it = new QListWidgetItem(f.texto.toString(), cl);
    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
    it->setCheckState(f.bool_.toString() == QStringLiteral("1") ? Qt::Checked : Qt::Unchecked);
  }
  return true;
}

QStringList TklFormSave::LoadStringList(const QString& key) const {
  QStringList out;
  for (const TFavoritoFila& f : filas_)
    if (f.nomobject == key) out << f.texto.toString();
  return out;
}

int TklFormSave::LoadInteger(const QString& key, int def) const {
  for (const TFavoritoFila& f : filas_)
    if (f.nomobject == key) return f.num.isNull() ? def : f.num.toInt();
  return def;
}

bool TklFormSave::LoadBoolean(const QString& key) const {
  for (const TFavoritoFila& f : filas_)
    if (f.nomobject == key) return f.bool_.toString() == QStringLiteral("1");
  return false;
}

bool TklFormSave::HasKey(const QString& key) const {
  for (const TFavoritoFila& f : filas_)
    if (f.nomobject == key) return true;
  return false;
}
