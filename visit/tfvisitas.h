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

#include "core/visitregistry.h"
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
class TBuscadorHistoria;
class TfWinplan;
class TfrDiagnosticos;
class TfrDiario;
class TfrDocVisita;
class TfrFormVisita;
class TfrHistcli;
class TfrInforme;
class TfrVisita;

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
  QString ListaNumeroPestanasVisibles;
  int idImpresoPredeterminado = 1, idHistcliPredeterminada = 1;
  QString Permisos;  // the user's tab rights after widening

  std::unique_ptr<Tdmv> dm;
  TfWinplan* fWinplan = nullptr;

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

  TfrVisita* Visita = nullptr;  // the visit tab (page 1)
  TBuscadorHistoria* Buscador = nullptr;  // the history number's search menu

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

  TfrDiario* Diario = nullptr;  // the journal tab (page 0); its Recargar is the journal's reload flag
  TfrInforme* Informe = nullptr;  // the report tab (page 2)
  TfrDiagnosticos* Diagnosticos = nullptr;  // the diagnoses tab (page 3)
  TfrHistcli* Histcli = nullptr;  // the clinical-history tab (page 8)
  TfrDocVisita* Documentos = nullptr;  // the documents tab (page 6)
  TfrFormVisita* Formularios = nullptr;  // the forms tab (page 7)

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
  bool Insertando() const { return dm->Insertando(); }
  int IdVisita() { return dm->IdVisita(); }
  int Historia() { return dm->Historia(); }
  void BbNuevoClick();
  void BbGuardarClick();
  void BbBorrarClick();
  void AplicaSeguridad();
  bool Ocupado() const { return ocupado_; }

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
  QString TextoPanel(int i) const;

 protected:
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;
  void done(int r) override;

 private:
  // What a page or button of another folder sees of this window.
  VisitaAbierta Abierta();
  void PaginaCambiada(int index);
  void EscribePendientes();
  void CreaPaginaObs(QWidget* page);
  bool EventoObs(QObject* o, QEvent* e);
  void CreaBarraInferior();
  void ConectaDiario();
  void ConectaVisita();
  void VisitaCambiada();
  void ColocaBotones();
  void WMUser();
  void Mueve(const std::function<Tdmv::Movimiento(int id)>& busca);
  bool CerrarVentana();

  int paginaActual_ = 0;
  bool cambiandoPagina_ = false;
  bool ocupado_ = false;  // a save or delete is running
  bool shown_ = false;
  QString obsAlEntrar_;  // the memo's text when it took the focus
  std::vector<TklDataLink*> linksObs_;
  TklDataLink* linkObsVisita_ = nullptr;
  std::map<int, VisitPage> paginasAjenas_;  // by page: the pages other folders registered
};
