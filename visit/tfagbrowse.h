#pragma once
// Picks one of the day's appointments of an agenda, to start a visit from it. The caller sets
// idAgenda and fechaAgenda, shows it modally and, when swSeleccionado, reads the appointment from
// Tdm->IbqApuntes and the agenda from IbqGenericas (their current rows).
#include <QDate>
#include <QDialog>

#include "core/db/dataset.h"

class QGroupBox;
class QPushButton;
class TklComboBox;
class TklDBGrid;

class TfagBrowse : public QDialog {
  Q_OBJECT
 public:
  explicit TfagBrowse(QWidget* parent = nullptr);
  ~TfagBrowse() override;

  int idAgenda = 0;  // the doctor's user id; 0 = none
  QDate fechaAgenda;
  bool swSeleccionado = false;

  db::DataSet IbqGenericas;  // the agendas the user may see: ID, CALCNOMBRE

  QGroupBox* GbAgenda;
  TklComboBox* DblcAgenda;
  QGroupBox* GbCitas;
  TklDBGrid* DBGrid1;
  QPushButton* BbSeleccionar;
  QPushButton* BbSalir;

  // Opens the appointments of idAgenda on fechaAgenda.
  void CargaCitas();
  // The text the grid draws in a cell ("Hora" as hour:minute).
  QString TextoCelda(int row, int column) const;

  void done(int r) override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void Inicia();
  void EligeAgenda(int id);
  void BbSeleccionarClick();
};
