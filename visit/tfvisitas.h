#pragma once
// "Visitas": the clinical visit window. A page control with the journal, the visit record and the
// tabs that hang on the visit, a bottom bar acting on the visit and a status bar. The data lives in
// the visit data module (dmv); this window shows it and reports its outcomes.
#include <QDialog>
#include <QTime>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "visit/tdmv.h"

class QAction;
class QCheckBox;
class QComboBox;
class TklDataLink;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QToolButton;
class TklComboBox;
class TklDBEdFecha;
class TklDBEditNum;
class TklDBGrid;
class TfWinplan;
class TfagBrowse;
class TfrDiagnosticos;
class TfrDiario;
class TfrDocVisita;
class TfrFormVisita;
class TfrHistcli;
class TfrInforme;

class TfVisitas : public QDialog {
  Q_OBJECT
 public:
  explicit TfVisitas(QWidget* parent = nullptr);
  ~TfVisitas() override;

  // Pages of Pc1, in order.
  enum Pagina {
    pgDiario, pgVisita, pgInforme, pgCie, pgServicios, pgObs, pgDoc, pgForm, pgHc, pgAler, pgNoVisible, pgTotal
  };

  int pubIdVisita = 0;  // visit to open on the report tab when shown
  bool swClosing = false;
  bool swEnabledAnt = true;
  QString ListaNumeroPestanasVisibles;
  int idImpresoPredeterminado = 1, idHistcliPredeterminada = 1;
  QString Permisos;  // the user's tab rights after widening

  std::unique_ptr<Tdmv> dm;
  TfWinplan* fWinplan = nullptr;
  TfagBrowse* fagBrowse = nullptr;

  QTabWidget* Pc1;
  QWidget* Paginas[pgTotal];

  // Bottom bar.
  QWidget* PanelBotones;
  QPushButton* BbNuevo;
  QPushButton* BbGuardar;
  QPushButton* BbBorrar;
  QPushButton* BbAnterior;
  QPushButton* BbSiguiente;
  QPushButton* BbUltima;
  QPushButton* BbPacAnterior;
  QPushButton* BbPacSiguiente;
  QPushButton* BbPacUltima;
  QPushButton* BbSalir;
  QStatusBar* Sb1;
  QLabel* Paneles[5];

  // Visit tab.
  QLineEdit* DbEdIdVisita;
  TklDBEdFecha* klDBEdFecha2;
  QLineEdit* DtpHora;
  TklComboBox* DbLcbVisitaMedico;
  TklDBEditNum* DbEdHistoria;
  QToolButton* SbBuscar;
  QPushButton* BbModHist;
  QLineEdit* DbEdNombre;
  QLineEdit* DbEdApp1;
  QLineEdit* DbEdApp2;
  TklDBEdFecha* klDBEdFecNac;
  QLabel* LbEdad;
  QLineEdit* DbEdDni;
  QComboBox* DbCbSexo;
  QComboBox* DbCbGs1;
  QComboBox* DbCbGs2;
  QLineEdit* DbEdProfesion;
  QLineEdit* DbEdDireccion;
  QLineEdit* DbEdDireccion2;
  QLineEdit* DbEdCp;
  QLineEdit* DbEdPoblacion;
  QLineEdit* DbCbProvincia;
  QLineEdit* DbEdTelefono;
  QLineEdit* DbEdMovil;
  QLineEdit* DbEdEmail;
  QLabel* LbSeguro;
  TklComboBox* CbSeguros;
  QLabel* LbTarifa;
  TklComboBox* CbTarifas;
  QLabel* LbPoliza;
  QLineEdit* DbEdPoliza;
  QLabel* LbCopago;
  TklComboBox* CbCopago;
  QLabel* LbCopagoPoliza;
  QLineEdit* DbEdCopagoPoliza;
  QLineEdit* DbEdMotivoc;
  QCheckBox* DbCbLopd;
  QLabel* ImageFoto;
  TklDBGrid* DbGridVisitas;
  QCheckBox* CbMisVisitas;
  QLabel* LbIns;
  QLabel* LbMod;
  QWidget* PanelSeguridad;
  QLabel* LbNoBorrar;
  QLabel* LbNoModificar;
  QLabel* LbObsNoModificar;
  QLabel* LbDocNoBorrar;

  // Tools of the visit tab (herramientasvisita.cpp).
  QWidget* PanelEtiquetas = nullptr;
  QPushButton* BbEtiquetasVisita = nullptr;
  QPushButton* BbEtiquetasPaciente = nullptr;
  QPushButton* BbCpVisita = nullptr;
  QPushButton* BbCpPaciente = nullptr;
  QPushButton* BbLopd = nullptr;
  QPushButton* BbEnviarSms = nullptr;
  QPushButton* BbVerSms = nullptr;
  QLabel* ImageSinFoto = nullptr;
  QLabel* LbEmail = nullptr;
  QLabel* LbEdadTitulo = nullptr;
  bool swCpVis = false, swCpPax = false;

  void BbEtiquetasVisitaClick();
  void BbEtiquetasPacienteClick();
  void BbCpVisitaClick();
  void BbCpPacienteClick();
  void BbLopdClick();
  void BbEnviarSmsClick();
  // The photo click; a file name skips the picture dialog.
  void ImageFotoClick(const QString& fichero = {});
  void LbEmailClick();
  void LbEdadClick();
  // Label buttons across their panel, the custom-field buttons at the left.
  void ColocaBotonesEtiquetas();

  // Observations tab.
  QGroupBox* GbObsVisita = nullptr;
  QPlainTextEdit* DbMemoObsVisita = nullptr;
  QGroupBox* GbObsPaciente;
  QPlainTextEdit* DbMemoObsPaciente = nullptr;
  QToolButton* SbAyudaObsVisita = nullptr;
  QToolButton* SbAyudaObsPaciente = nullptr;
  // Inserts at the cursor of a memo or rich-text editor: "F" the date, "H" the time, "G" both,
  // anything else as it is. The clipboard is left alone.
  void InsertaTexto(QWidget* destino, const QString& que);
  void ObsAyudaClick();
  void MarcaRecargaDiario();

  // Search menu of the history number; Tag 2 = visit, 1 = journal.
  QMenu* PumBuscar = nullptr;
  int PumBuscarTag = 2;
  std::vector<int> Recientes;  // newest first

  TfrDiario* Diario = nullptr;  // the journal tab (page 0); its Recargar is the journal's reload flag
  TfrInforme* Informe = nullptr;  // the report tab (page 2)
  TfrDiagnosticos* Diagnosticos = nullptr;  // the diagnoses tab (page 3)
  TfrHistcli* Histcli = nullptr;  // the clinical-history tab (page 8)
  TfrDocVisita* Documentos = nullptr;  // the documents tab (page 6)
  TfrFormVisita* Formularios = nullptr;  // the forms tab (page 7)

  // ----- Report tab (forwarded to Informe).
  bool AnadeParrafo(int parrafo);
  void BorraParrafo();
  void InsertaPlantilla();
  void RecuperaParrafos(int idVisita);
  void CargaListaParrafos();
  void CargaAlergias();
  void CuentaRecetas();
  void ParrafoEditable(bool editable);
  // Opens visit idVisita on the report tab at paragraph idRes (the first when it is not there).
  void ClicDesdeBuscador(int idVisita, int idRes);
  // Printing of the report tab: 'V' preview, 'I' print; the whole report also 'P', the password ZIP.
  void ImprimeParrafo(QChar modo);
  void ImprimeImpreso(QChar modo, int idImpreso);

  // Per-user switches kept for the journal and the diagnoses tab.
  bool swSoloHoy = false, swOrdenarHora = false, swCbCieIconos = false;

  // Only a screen of exactly 1366 by 768 opens the window maximised.
  static bool MaximizaPantalla(const QSize& pantalla);

  // ----- Rights and tabs.
  bool PestanaPermitida(int page) const;
  void OcultaPestanas();
  void RestauraPestanas();
  void Pc1Change();
  // Buttons of the bottom bar for the page, as the table of tabs gives them.
  void BotonesPagina(int page);

  // ----- Visit record.
  bool Insertando() const;
  int IdVisita();
  int Historia();
  void BbNuevoClick();
  void DbEdHistoriaExit();
  // Leaving the history number: binds the patient when the number changed or a visit is new.
  void DbEdHistoriaSalida();
  void BbModHistClick();
  void CbSegurosSelect(bool porUsuario);
  void CbTarifasSelect(bool porUsuario);
  void CbCopagoSelect();
  bool ValidaVisita();
  bool CompruebaPacienteNuevo();
  void BbGuardarClick();
  void BbBorrarClick();
  void AplicaSeguridad();
  bool PuedeModificarHistoria() const;
  void HabilitaNombres(bool enabled);
  bool Modificable() const { return swEnabledAnt; }
  bool BloqueadaModificar() const { return bloqueoModificar_; }
  bool Ocupado() const { return ocupado_; }
  void LeeHora();  // the time typed in DtpHora
  // "9:5" reads 09:05; invalid when it cannot be read.
  static QTime TextoAHora(const QString& text);

  // ----- Navigation and search.
  bool GuardaPendientes();
  bool GuardaConPacienteNuevo();
  void CargaVisita();
  void AbreYCarga(int id);
  void UltimaVisita();
  void BbUltimaClick();
  void VisitaAnteriorSiguiente(int direccion);
  void VisitaPacienteAnteriorSiguiente(int modo);
  void DbGridVisitasClick();
  void CbMisVisitasClick();
  void DbEdIdVisitaExit();
  void SbBuscarClick();
  void AbreBuscar(const QPoint& pos, int tag);
  void BuscarPaciente(int comando, int tag);  // 1 F1 apellidos, 2 F2 fecha, 3 F3 DNI
  void BuscarEnAgendaHoy();
  void AnadeHistoriaReciente(int historia, const QString& nombre = {});
  void SeleccionaHistoriaReciente(int historia);
  void PonHistoria(int historia);
  QString TextoPanel(int i) const;
  QString HintVisitas(int column) const;

 protected:
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;
  void done(int r) override;

 private:
  void CreaPaginaVisita(QWidget* page);
  void PaginaCambiada(int index);
  void MedicoDesplegado();
  bool HayPaciente();
  void EditaVisita();
  void EscribePendientes();
  void PonHora(const QTime& t);
  void CreaPaginaObs(QWidget* page);
  void CreaHerramientas(QWidget* page);
  void PreparaHerramientas();  // when shown: which tool buttons show
  bool EventoHerramientas(QObject* o, QEvent* e);
  // True with a stored visit; else the box: `nueva` while a new visit is entered, otherwise
  // `sinVisita` and how to create one.
  bool ExigeVisitaGuardada(const QString& nueva, const QString& sinVisita);
  void ImprimeEtiquetas(bool deVisita);
  void AbreCamposPersonalizados(bool deVisita);
  void CreaBarraInferior();
  void ConectaDiario();
  void CargaListas();
  void CargaMedicos(bool activos);
  void VisitaCambiada();
  void MuestraFoto();
  void ColocaBotones();
  int AnchoVisitas(int column) const;  // the width the visit list's column 0-3 needs for its text
  void ReconstruyeMenuRecientes();
  void WMUser();
  void AjustaNombresTrasCarga();
  void Mueve(const std::function<Tdmv::Movimiento(int id)>& busca);
  bool CerrarVentana();

  int paginaActual_ = 0;
  bool cambiandoPagina_ = false;
  bool ocupado_ = false;  // a save or delete is running
  bool shown_ = false;
  bool copagoVisible_ = false;
  bool bloqueoModificar_ = false;
  bool enHistoria_ = false;
  QTime horaActual_;
  QString obsAlEntrar_;  // the memo's text when it took the focus
  std::vector<TklDataLink*> links_;
  TklDataLink* linkObsVisita_ = nullptr;
  QAction* actBuscar_[4] = {};
  std::map<int, QString> nombresRecientes_;
  std::vector<std::pair<int, QString>> medicos_, medicosActivos_, seguros_;
  struct Tarifa {
    int id, cia;
    QString nombre;
    bool copago;
  };
  std::vector<Tarifa> tarifas_;
};

extern TfVisitas* fVisitas;
