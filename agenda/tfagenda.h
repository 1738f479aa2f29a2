#pragma once
// One tab of the day page: an agenda's month calendar with its consultation days and daily counts,
// the day grid where the day's slots and appointments meet, the notes and the book's toolbar.
// Its appointment operations and printing are in tfagenda_operaciones.cpp, its search and reminders in
// tfagenda_busqueda.cpp.
#include <QDate>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

#include "agenda/diaagenda.h"
#include "core/situacion.h"

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QTableWidget;
class QToolButton;
class TDiaModel;
class TfAgendaTabs;
class TklComboBox;
class TklReport;
class TStringGridCal;
struct THorarioFijo;
struct TrecBusquedaAvanzada;

class TfAgenda : public QWidget {
  Q_OBJECT
 public:
  TfAgenda(TfAgendaTabs* host, QWidget* parent = nullptr);
  ~TfAgenda() override;

  // --- what the host and the other windows of the book call
  // Rebuilds the day grid for the agenda and date; with sinPintar the grid does not repaint meanwhile.
  void CargaApuntes(int agenda, bool sinPintar, const QDate& fecha);
  // Loads the agenda chosen in CbMed at the date; an invalid date: its first consultation date.
  void CargaMedico(const QDate& fecha);
  // After a choice in CbMed: porUsuario names the active tab after it, else the last tab.
  void CbMedSelect(bool porUsuario);
  void ClicDesdeBuscador(int agenda, int apunte, const QDate& fecha);
  void ActualizaNumVisitas(const QDate& fecha);
  // The first consultation date on or after the date, within two years; invalid when none.
  QDate BuscaProximaConsulta(const QDate& fecha);
  bool BuscaProximoHueco();  // false: no free slot found
  int Agenda() const;  // the agenda loaded; 0 when none
  const std::vector<TFilaDia>& Filas() const { return dia_.Filas; }
  // The grid's rows and current row, for the shared computations.
  TDiaGrid& Dia();
  const TStringGridCal& Calendario() const { return *Cal; }
  int FilaActual() const;
  void SetFilaActual(int fila);

  QDate dtFechaCargaApuntes;
  QDate dtCalendarioFechaSeleccionada;
  QDate FechaPrimeraConsulta;

  // The holiday window and the agenda administration (true: something changed), when the program has them.
  static std::function<void(QWidget*)> AbreFestivos;
  static std::function<bool(QWidget*)> AbreConfiguracion;

  // --- controls
  TklComboBox* CbMed = nullptr;
  QLabel* LbFecha = nullptr;
  QLabel* ImCopyPaste = nullptr;
  QLabel* imCalendario = nullptr;
  QLabel* ImDesdeVisitas = nullptr;
  QLabel* imDescolocao = nullptr;
  QLabel* imSyncOn = nullptr;
  QLabel* imSyncOff = nullptr;
  QLabel* imVistaSemanal = nullptr;
  QTabWidget* PcObs = nullptr;
  QPlainTextEdit* MemoObsCita = nullptr;
  QPlainTextEdit* MemoObsAgenda = nullptr;
  QToolButton* SbMesAnt = nullptr;
  QToolButton* SbMesSig = nullptr;
  QLabel* LbCalendario = nullptr;
  QTableWidget* SgCal = nullptr;
  QCheckBox* CbNumVisitas = nullptr;
  QPushButton* BbHoy = nullptr;
  QTableView* DBGrid1 = nullptr;
  QFrame* PanelBusqueda = nullptr;
  QToolButton* SbProximoHueco = nullptr;
  QToolButton* SbBusquedaAvanzada = nullptr;
  QToolButton* SbBuscar = nullptr;
  QToolButton* SbImprimir = nullptr;
  QToolButton* SbEnviar = nullptr;
  QToolButton* SbFestivos = nullptr;
  QToolButton* SbPlantillas = nullptr;
  QToolButton* SbConfiguracion = nullptr;
  QToolButton* SbCerrar = nullptr;
  QToolButton* SbNewtab = nullptr;
  QAction* acProximoHueco = nullptr;
  QAction* acBuscar = nullptr;
  QMenu* PumApuntes = nullptr;

  // --- appointment operations (tfagenda_operaciones.cpp)
  QAction* miReservarcitadesdevisitas = nullptr;
  QAction* miIntroducirCita = nullptr;
  QAction* miEliminarCita = nullptr;
  QAction* miImprimirCita = nullptr;
  QAction* miImprimirDia = nullptr;
  QAction* miMarcarTodos = nullptr;
  QAction* miDesmarcarTodos = nullptr;
  QAction* miCortar = nullptr;
  QAction* miCopiar = nullptr;
  QAction* miPegar = nullptr;
  QAction* acEditar = nullptr;  // Enter on the grid
  // Sets the items' states for the current row (before the menu opens).
  void PumAgendaPopup();
  void DobleClic();
  void EliminaCita();
  void PonTexto();
  void QuitaTexto();
  void Copia(bool cortar);
  void Pega();
  void ReservaDesdeVisitas();
  void CitaFueraHorario();
  void CambiaSituacion(int situacion);
  void ImprimirDia();  // after the options dialog
  void ImprimirCita();
  bool SincronizaWeb() const { return swMedicoNetcita; }
  // "Buscar": the book's search window (after the panel's buttons are made).
  void ConectaBuscar();

  // --- search and reminders (tfagenda_busqueda.cpp)
  void Limpiar();
  void CargaDuraciones();
  void BusquedaAvanzada();
  void PlantillaCitas();
  void PlantillasSms();
  void EnviarEmail();
  void EnviarSms();
  // What opens the report designer; tests replace it.
  static std::function<bool(QWidget*, const QString&, TklReport*, QString*)>& Disenador();
  // The advanced search panel's controls, and its "Buscar" / "Siguiente" button.
  struct TPanelBusqueda;
  TPanelBusqueda* Ba = nullptr;
  void BbBaBuscarClick();
  bool PreparaBusqueda();
  void BuscaHuecoAvanzado(bool siguiente);

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  // The arrow keys on the calendar move the day shown by a day or a week; a click on imSyncOff opens
  // its help page; the grid takes the focus when the mouse enters it.
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void CambiaDia(const QDate& fecha);
  void CreaControles();
  void CreaMenuApuntes();
  void CreaPanelBusqueda();
  void CargaHorarioFijo(int agenda);
  void CargaAgendasUsuario();
  void CargaMesCalendario(int mes, int ano);
  void CargaCalendarioMes();
  void CambiaMes(int paso);
  void SeleccionaFecha(const QDate& fecha);
  void MuestraFecha();
  void PulsaCalendario(int fila, int columna);
  void Hoy();
  void Festivos();
  void Configuracion();
  void GuardaOpciones();
  void Libera();
  void FilaCambiada();
  int SiguienteLibre(int desde) const;

  TfAgendaTabs* host_;
  std::unique_ptr<TStringGridCal> Cal;
  std::unique_ptr<THorarioFijo> HorarioFijo;
  std::unique_ptr<TrecBusquedaAvanzada> recBa;
  TDiaModel* model_ = nullptr;
  TDiaGrid dia_;
  std::map<int, TSituacion> slSituaciones;
  bool swSituacionPax = false;
  bool swMedicoNetcita = false;
  bool swCambioColumnas = false;
  bool swMostrarNumVisitas = false;
  bool swMostrarPanelBusquedaAvanzada = false;
  bool mostrada_ = false;
  bool liberada_ = false;
  QString agendaNombre_;
  friend class TVistaDia;
};
