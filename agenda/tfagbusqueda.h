#pragma once
// "Búsqueda de citas": appointments found by words of the patient's name over the agendas the user
// may see, from today on or over all dates. A double click shows the appointment in the book.
#include <QDate>
#include <QDialog>
#include <functional>
#include <vector>

#include "agenda/tdma.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class TklComboBox;

class TfAgbusqueda : public QDialog {
  Q_OBJECT
 public:
  explicit TfAgbusqueda(Tdma& dm, QWidget* parent = nullptr);
  ~TfAgbusqueda() override;

  int BusquedaAgenda = 0;
  QDateTime BusquedaFecha;
  int BusquedaApunte = 0;
  // Told of a double-clicked appointment (agenda, id, date), and when the window closes.
  std::function<void(int, int, const QDate&)> AlElegir;
  std::function<void()> AlCerrar;

  // The agendas: "Todas las agendas" (0), then the user's.
  void CargaAgendas(const std::vector<std::pair<int, QString>>& agendas);
  void CreaFiltroSql();
  // "Buscar": false when refused (empty text).
  bool Buscar();
  const std::vector<TCitaHallada>& Resultado() const { return resultado_; }
  void Elige(int fila);  // a double click on the result's row

  TklComboBox* CbAgenda;
  QLineEdit* EdTexto;
  QRadioButton* RbDesdeHoy;
  QRadioButton* RbTodo;
  QTabWidget* PcBusqueda;
  QWidget* TsCriterios;
  QWidget* TsResultado;
  QTableWidget* GrResultado;
  QPushButton* BbBuscar;
  QPushButton* BbNueva;
  QPushButton* BbCerrar;

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;

 private:
  Tdma& dm_;
  std::vector<int> agendas_;
  std::vector<TCitaHallada> resultado_;
};
