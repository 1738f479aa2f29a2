#pragma once
// "Horario aleatorio de hoy en adelante": an agenda's dated rows from today on, filtered by weekday
// and by whether the agenda consults, deleted one by one or in bulk.
#include <QDate>
#include <QDialog>

#include "agenda/tdmagendas.h"

class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QTableWidget;

class TfAgAleatorios : public QDialog {
  Q_OBJECT
 public:
  explicit TfAgAleatorios(QWidget* parent = nullptr);

  int IdAgenda = 0;
  QString NomAgenda;
  bool swModificado = false;  // rows were deleted

  QComboBox* CbDia;       // "Todos", "Lunes" ... "Domingo"
  QComboBox* CbConsulta;  // "Todos", "Si", "No"
  QTableWidget* DBGrid1;
  QPushButton* BbEliminar;
  QMenu* PumEliminar;
  QAction *miTodos, *miAnteriores, *miSiguientes;
  QLabel* LbEstado;

  // From this date on (tests fix it).
  QDate desde = QDate::currentDate();

  void CargaApuntes();
  const QList<TdmAgendas::Fila>& Filas() const { return filas_; }
  // The row's delete button.
  void EliminaFila(int fila);
  // 0 every row listed, -1 the current one and those before it, 1 the current one and those after it.
  void EliminaApuntes(int cuales);

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;

 private:
  QString Texto(const TdmAgendas::Bloque& b) const;
  QString HorarioFijo(int diaSemana) const;
  void Borra(const QList<int>& ids);
  QList<TdmAgendas::Fila> filas_;
  TdmAgendas::Agenda fijo_;
  bool cargado_ = false;
};
