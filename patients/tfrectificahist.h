#pragma once
// "Rectificar Historias": moves everything recorded under one history number to another and
// deletes the first patient.
#include <QDialog>

#include "core/widgets/buscapaciente.h"

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TfBrowseb;
class TFBrowsef;
class TklEditNum;

class TfRectificaHist : public QDialog {
  Q_OBJECT
 public:
  explicit TfRectificaHist(QWidget* parent = nullptr);
  ~TfRectificaHist() override;

  QPlainTextEdit* Memo1;
  QGroupBox* GbConservar;
  TklEditNum* EdHist1;  // kept
  QToolButton* SbBuscar1;
  QLabel* LbNombre1;
  QGroupBox* GbEliminar;
  TklEditNum* EdHist2;  // removed
  QToolButton* SbBuscar2;
  QLabel* LbNombre2;
  QPushButton* BbGuardar;
  QPushButton* BbSalir;
  QMenu* PmBuscar;
  QAction* MiApellidos;
  QAction* MiFechaNacimiento;
  QAction* MiDni;
  TfBrowseb* fBrowseb;
  TFBrowsef* fBrowsef;

  // Group (1 kept, 2 removed) whose search button was pressed last.
  int GrupoBusqueda = 1;

  // The search button of a group: remembers the group and opens the search menu below it.
  void SbBuscarClick(int grupo);
  // Runs a lookup over every patient; the chosen number goes to the last group's edit.
  void Buscar(TBusquedaPaciente tipo);
  // Exit check of a group's number edit: the patient's name, or the edit back to 0.
  bool CompruebaHistoria(int grupo);
  void BbGuardarClick();
  // Tdmpax::UnificaHistorias with its failure boxes. True when both databases were updated.
  bool Unifica(int k, int r);

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  void done(int r) override;

 private:
  TklEditNum* Edit(int grupo) const;
  QLabel* Nombre(int grupo) const;
  int Numero(int grupo) const;
  int comprobada_[2] = {0, 0};  // number each edit had at its last check
};
