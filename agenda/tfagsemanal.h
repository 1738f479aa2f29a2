#pragma once
// One tab of the week page: an agenda's week, Monday to Sunday, one column per day that has rows
// (the day's slots merged with its appointments), beside the month calendar. Its appointment
// operations are in tfagsemanal_operaciones.cpp.
#include <QDate>
#include <QWidget>
#include <array>
#include <memory>

#include "agenda/tdma.h"

class QAction;
class QCheckBox;
class QDateEdit;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QTableView;
class QTableWidget;
class QToolButton;
class TfAgendaTabs;
class TklComboBox;
class TSemanaModel;
class TStringGridCal;

// A column's title, its day and date in two centred lines. A new text only repaints it: a label's
// new text lays the page out again, and the tab widgets around it repaint whole for that.
class TTituloDia : public QWidget {
 public:
  explicit TTituloDia(QWidget* parent);
  QString text() const { return texto_; }
  void setText(const QString& texto);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, height()}; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QString texto_;
};

// The loaded week: its Monday and Sunday and the day record of each day (Casilla[1] Monday ...).
struct TagSemana {
  int Ano = 0, Mes = 0;
  QDate Lunes, Domingo;
  std::array<TDiaCalendario, 8> Casilla{};
};

class TfAgSemanal : public QWidget {
  Q_OBJECT
 public:
  TfAgSemanal(TfAgendaTabs* host, QWidget* parent = nullptr);
  ~TfAgSemanal() override;

  // --- what the host calls
  void ClicDesdeBuscador(int agenda, int apunte, const QDate& fecha);
  bool MostrandoAgenda(int agenda, const QDate& fecha) const;
  void ReCargaApuntes(const QDate& fecha);
  void ActualizaNumVisitas(const QDate& fecha);
  // Shows the agenda at the date (the book's "Vista semanal" of another view).
  void Muestra(int agenda, const QDate& fecha);
  int Agenda() const;

  // --- the week
  QDate IdxToFecha(int idx) const;  // invalid outside 1..7
  int FechaToIdx(const QDate& fecha) const;  // -1 when the week does not hold it
  const std::vector<TFilaDia>& Filas(int idx) const { return dias_[size_t(idx)].Filas; }
  TDiaGrid& Dia(int idx);
  void SetFilaActual(int idx, int fila);
  int FilaActual(int idx) const;
  const TagSemana& Semana() const { return semana_; }
  const TStringGridCal& Calendario() const { return *Cal; }
  // The day index the operations and the context menu work on (the grid last entered or clicked).
  int idx = 0;

  // --- controls
  TklComboBox* CbMed = nullptr;
  QDateEdit* DtFecha = nullptr;
  QToolButton* SbAnterior = nullptr;
  QToolButton* SbSiguiente = nullptr;
  QPushButton* BbHoy = nullptr;
  QPushButton* BbActual = nullptr;
  QLabel* LbSemanaActual = nullptr;
  QLabel* imCalendario = nullptr;
  QLabel* ImCopyPaste = nullptr;
  QLabel* ImDesdeVisitas = nullptr;
  QLabel* imSyncOn = nullptr;
  QLabel* imSyncOff = nullptr;
  QToolButton* SbMesAnt = nullptr;
  QToolButton* SbMesSig = nullptr;
  QLabel* LbCalendario = nullptr;
  QTableWidget* SgCal = nullptr;
  QCheckBox* CbNumVisitas = nullptr;
  QToolButton* SbNewtab = nullptr;
  QToolButton* SbCerrar = nullptr;
  QToolButton* SbConfiguracion = nullptr;
  QToolButton* SbFestivos = nullptr;
  QToolButton* SbBuscar = nullptr;
  QToolButton* SbEnviar = nullptr;
  std::array<QTableView*, 8> Grid{};  // 1..7
  std::array<TTituloDia*, 8> LbDia{};  // each column's day and date

  // --- operations (tfagsemanal_operaciones.cpp)
  QMenu* PumSemana = nullptr;
  QAction* miReservarcitadesdevisitas = nullptr;
  QAction* miIntroducirCita = nullptr;
  QAction* miEliminarCita = nullptr;
  QAction* miImprimirCita = nullptr;
  QAction* miImprimirDia = nullptr;
  QAction* miMarcarTodos = nullptr;
  QAction* miDesmarcarTodos = nullptr;
  QAction* miCortar = nullptr;
  QAction* miPegar = nullptr;
  QAction* miVistaDiaria = nullptr;
  void PumSemanaPopup();
  void DiaDblClick();
  bool IdxValido() const;  // says "Valor incorrecto en idx" when not

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void CreaControles();
  void CreaMenu();
  void CbMedSelect(bool porUsuario);
  void CargaHorarioFijo();
  void CargaCalendario();
  void CargaMesCalendario(int mes, int ano);
  void CargaHuecosDia(int n);
  void CargaSemana(const QDate& desde, const QDate& hasta);
  void Distribuye();
  void MarcasSemanaActual();
  void IrA(const QDate& fecha);
  void CambiaMes(int paso);
  void PulsaCalendario(int fila, int columna);
  void Configuracion();
  void Festivos();

  friend class TVistaSemana;
  TfAgendaTabs* host_;
  std::unique_ptr<TStringGridCal> Cal;
  std::unique_ptr<THorarioFijo> HorarioFijo;
  TagSemana semana_;
  QDate fSemActualIni, fSemActualFin;
  QDate SemanaCargada;  // the Monday the columns show; invalid forces the next load
  bool swMedicoNetcita = false;
  bool mostrada_ = false;
  std::array<TDiaGrid, 8> dias_{};
  std::array<TSemanaModel*, 8> modelos_{};
  std::array<QWidget*, 8> columna_{};
  QHBoxLayout* columnas_ = nullptr;
};
