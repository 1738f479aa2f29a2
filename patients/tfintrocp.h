#pragma once
// "Introducción de campos personalizados": the custom-field values of one patient or visit, one
// grid row per field of the kind.
#include <QDialog>
#include <QTableWidget>

#include "patients/tklcamposp.h"

class QPushButton;
class TfIntrocpDelegate;

// The name/value grid; the value column edits by the field's type.
class TfIntrocpGrid : public QTableWidget {
  Q_OBJECT
 public:
  explicit TfIntrocpGrid(QWidget* parent = nullptr);
  // Writes an open editor's value to its cell and closes it.
  void CommitEditor();
  QWidget* Editor() const;  // the open editor, or nullptr

 private:
  TfIntrocpDelegate* delegate_;
};

class TfIntrocp : public QDialog {
  Q_OBJECT
 public:
  explicit TfIntrocp(QWidget* parent = nullptr);
  ~TfIntrocp() override;

  // Owner kind and key, set by the opener before the window is shown.
  QString FiltroTabla;
  int ParamId1 = 0, ParamId2 = 0, ParamId3 = 0;
  int vId = 0;  // the owner's CPDATOS row; 0 while there is none
  TklIntrocp dm;

  TfIntrocpGrid* Grid;
  QPushButton* BbGuardar;
  QPushButton* BbCancelar;

  // Reads the definitions and the owner's values into the grid (done when first shown).
  void Carga();
  // Writes the values and closes; an error is shown and the window stays open.
  void BbGuardarClick();

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;

 private:
  bool loaded_ = false;
};
