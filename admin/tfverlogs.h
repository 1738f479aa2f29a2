#pragma once
// "Registro de actividad": the activity log by dates, user, IP, computer, kinds of action and words of
// the comment, on a connection of its own; print and export. For the administrator.
#include <QDialog>

#include "admin/tdmverlogs.h"

class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TklCheckListBox;
class TklComboBox;
class TklDBGrid;

// "Seleccionar procesos": the marks of the 52 kinds of action, copied back by name however it closes.
class TfVerlogsProcesos : public QDialog {
  Q_OBJECT
 public:
  TfVerlogsProcesos(std::vector<TProceso>& procesos, QWidget* parent = nullptr);

  TklCheckListBox* CheckListBox1;
  QPushButton* BtMarcar;
  QPushButton* BtDesmarcar;
  QPushButton* BbSalir;

 protected:
  void done(int r) override;

 private:
  std::vector<TProceso>& procesos_;
};

class Tfverlogs : public QDialog {
  Q_OBJECT
 public:
  explicit Tfverlogs(QWidget* parent = nullptr);
  ~Tfverlogs() override;

  TdmVerlogs dm;

  QDateEdit* DtpIni;
  QDateEdit* DtpFin;
  TklComboBox* CbUsuario;
  QLineEdit* EdIp;
  QLineEdit* EdPc;
  QLineEdit* EdDesc1;
  QLineEdit* EdDesc2;
  QLineEdit* EdDesc3;
  QPushButton* BtProcesos;
  QPushButton* BtBuscar;
  QPushButton* BtImprimir;
  QPushButton* BtExportar;
  QPushButton* BbSalir;
  TklDBGrid* DBGrid1;
  QPlainTextEdit* MemoDesc;

  // The opening: dates today, every action, the users, the connection and a first search. False when
  // the log database did not connect (the message was shown).
  bool Preparar();
  void Buscar();
  void SeleccionarProcesos();
  void Imprimir();
  void Exportar();

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;

 private:
  TFiltroLogs Filtro() const;
  bool shown_ = false;
};
