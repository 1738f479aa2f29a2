#pragma once
// "Cita Online": which doctors, agendas and insurers the online booking offers.
#include <QDialog>

#include "agenda/tdmagendas.h"

class QPushButton;
class QTabWidget;
class QTableWidget;

class TfCitaOnline : public QDialog {
  Q_OBJECT
 public:
  explicit TfCitaOnline(QWidget* parent = nullptr);
  ~TfCitaOnline() override;

  QTabWidget* PageControl1;
  QTableWidget* DBGridMedicos;
  QTableWidget* DBGridSeguros;
  QPushButton* BbMarcar;
  QPushButton* BbDesmarcar;

  // A double click: 1 becomes 0, anything else 1.
  void Cambia(bool seguros, int fila);
  // "Marcar todos" / "Desmarcar todos" on the active page.
  void MarcaTodos(int valor);
  const QList<TdmAgendas::FilaMedico>& Medicos() const { return medicos_; }
  const QList<TdmAgendas::FilaMedico>& Seguros() const { return seguros_; }

 protected:
  void done(int r) override;

 private:
  void Muestra(bool seguros);
  QList<TdmAgendas::FilaMedico> medicos_, seguros_;
};
