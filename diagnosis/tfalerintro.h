#pragma once
// The readings of a patient's test: a grid of the tests with the test's column not typed into,
// optional tests without a reading hidden until "Mostrar pruebas opcionales", "Guardar" and "Salir".
#include <QDialog>
#include <vector>

#include "diagnosis/tdmaler.h"

class QCheckBox;
class QPushButton;
class QTableWidget;

class TfAlerIntro : public QDialog {
  Q_OBJECT
 public:
  int historia = 0, idVisita = 0;
  QString NomPax;
  bool swAlta = true;
  int idCreado = 0;  // the saved header; 0 after "Salir"

  virtual void BbGuardarClick() = 0;
  void Filtra();

  QTableWidget* DBGrid1;
  QCheckBox* CbOpcionales;
  QPushButton *BbGuardar, *BbSalir;

 protected:
  TfAlerIntro(Tdmaler& dm, QWidget* parent, const char* name, const QStringList& columnas, QSize size);
  // Whether each row shows with the optional tests hidden, as the grid holds them.
  virtual std::vector<bool> Visibles() const = 0;
  // The first time the window shows.
  virtual void Abre() = 0;
  // After a save: the saved header, and the window closes.
  void Guardado(const aler::Resultado& r);

  void done(int r) override;
  void showEvent(QShowEvent* e) override;

  Tdmaler& dm_;

 private:
  bool mostrado_ = false;
};
