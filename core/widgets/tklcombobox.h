#pragma once
// A drop-down list whose items carry integer keys, usually with a first "all" item of key 0.
// Items and keys go in through LoadInt/LoadAll and out through Zap; item i has key i.
#include <QComboBox>
#include <QPointer>
#include <utility>
#include <vector>

namespace db {
class DataSet;
class DsField;
class Query;
}  // namespace db

class TklSpeedButtonComboBox;

class TklComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit TklComboBox(QWidget* parent = nullptr);

  void LoadInt(const QString& texto, int entero);
  // Clears, adds textoTodos with key 0 when given, then every row from the first; selects the
  // "all" item, or nothing.
  void LoadAll(db::DataSet& ds, const QString& campoTexto, const QString& textoTodos, const QString& campoInt);
  // The same over an open statement, from its current row.
  void LoadAll(db::Query& q, const QString& campoTexto, const QString& textoTodos, const QString& campoInt);
  void LoadAll(const std::vector<std::pair<int, QString>>& filas, const QString& textoTodos);  // (key, text)

  int GetKeyInt() const;      // 0 when nothing is selected
  QString GetKeyStr() const;  // "0" when nothing is selected
  int GetIndexKey(int idx) const;  // -1 and a message for an index out of range
  QString GetTextFromKey(int ii) const;
  bool SetKeyInt(int ii);  // the first item with that key, or nothing
  bool Selected() const { return currentIndex() >= 0; }
  bool SelectedNoPrimero() const { return currentIndex() > 0; }
  void Zap();
  void SaveToField(db::DsField field) const;  // the key, or null when nothing is selected

  // The reset button shown while an item other than the first is selected.
  void SetKlSbLimpiar(TklSpeedButtonComboBox* b);
  TklSpeedButtonComboBox* KlSbLimpiar() const;

  void hidePopup() override;

 Q_SIGNALS:
  // The user changed the selection (OnChange, then OnSelect); the list closed. sender is the combo,
  // or the reset button when it made the change.
  void OnChange(QObject* sender);
  void OnSelect(QObject* sender);
  void OnCloseUp(QObject* sender);

 protected:
  virtual void Change();

 private:
  void Activated();
  std::vector<int> keys_;
  QPointer<QWidget> klSbLimpiar_;
};
