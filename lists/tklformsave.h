#pragma once
// Saves the controls of a window under a window key and a name (a favourite), and applies them
// again. By class: a radio group keeps its index, a radio button or check box its state, an edit
// its text, a date picker its date, a check list one row per item (text and check). Extra values
// go in by key. The rows are written by favoritos::Guardar in one unit of work.
#include <QString>
#include <QStringList>
#include <vector>

#include "lists/tdmfavoritos.h"

class QWidget;
class QListWidget;

class TklFormSave {
 public:
  enum Tipo : unsigned {
    RadioGroup = 1,
    RadioButton = 2,
    Edit = 4,
    DateTimePicker = 8,
    CheckBox = 16,
    CheckListBox = 32,
    Todos = 63,
  };

  QWidget* Form = nullptr;
  QString NomForm, NomConfig;
  unsigned SaveObjectType = Todos;
  QStringList IgnoreObjectName;

  // The rows of the window's controls, in the order the window holds them, then the extra values.
  void SaveAll();
  void SaveString(const QString& key, const QString& val);
  void SaveInteger(const QString& key, int val);
  void SaveBoolean(const QString& key, bool val);
  const std::vector<TFavoritoFila>& Filas() const { return filas_; }

  // Applies rows read with favoritos::Leer: each to the control of its name (none: skipped).
  void SetFilas(std::vector<TFavoritoFila> filas) { filas_ = std::move(filas); }
  void LoadAll();
  // Refills the named check list from its rows, in their order; false when the window has none.
  bool LoadFullClb(const QString& obj);
  QStringList LoadStringList(const QString& key) const;
  int LoadInteger(const QString& key, int def = 0) const;
  bool LoadBoolean(const QString& key) const;
  bool HasKey(const QString& key) const;

 private:
  std::vector<TFavoritoFila> filas_;
};
