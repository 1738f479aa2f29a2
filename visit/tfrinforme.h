#pragma once
// The medical report tab of the visit window: the visit's paragraphs (dmv.IbdResul) in a grid with
// their rich-text editor, the list of paragraph types to add, report definitions, templates, text
// keys, the allergy view and the print buttons.
#include <QColor>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "visit/tdmv.h"

class QAction;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class QSplitter;
class QTextDocumentFragment;
class QTextEdit;
class QToolButton;
class TfrBb;
class TklComboBox;
class TklDBGrid;
class TklDBRichEdit;
class TfWinplan;

class TfrInforme : public QWidget {
  Q_OBJECT
 public:
  explicit TfrInforme(Tdmv& dm, QWidget* parent = nullptr);
  ~TfrInforme() override;

  // Set by the window.
  std::function<int()> IdVisita;
  std::function<int()> Historia;
  std::function<int()> MedicoVisita;
  TfWinplan* fWinplan = nullptr;
  // The paragraph search opens a visit at a paragraph through this (the window's ClicDesdeBuscador).
  std::function<void(int idVisita, int idRes)> ClicDesdeBuscador;
  // Printing: the buttons call these and stay disabled while they are not set (ActualizaImpresion).
  std::function<void(QChar modo)> ImprimeParrafo;
  std::function<void(QChar modo, int idImpreso)> ImprimeImpreso;
  void ActualizaImpresion();

  // On showing the window: catalogue, paragraph list, report definitions, allergy paragraphs,
  // text keys and print layouts.
  void Prepara(int idInforme, int idImpreso);
  // The tab became active or another visit was loaded while it is: paragraphs, allergies, prescriptions.
  // A paragraph of the same visit still being edited is saved first; a refused save reloads nothing.
  void CargaParrafos();
  void CargaListaParrafos();
  bool AnadeParrafo(int parrafo);
  void LvParrafosDblClick();
  void SbCrearInformeClick();
  void BorraParrafo();
  void BorraTodos();
  void ActivaDesactiva();
  void InsertaPlantilla();
  void MenuRecuperar();
  void RecuperaParrafos(int idVisita);
  void CargaAlergias();
  void AlergiaSiguiente(int paso);  // +1 right arrow, -1 left arrow, wrapping
  QString CaptionAlergia() const;
  void CuentaRecetas();
  // "Buscar": the paragraph search, created once (owner: the window) and shown without modality;
  // the button stays down while it exists.
  void AbreBuscador();
  QPointer<QWidget> fBuscador;  // the patient door's paragraph search
  // Stands on paragraph idRes of the loaded visit, or on the first when it is not there.
  void SeleccionaParrafo(int idRes);
  void ParrafoEditable(bool editable);
  void Personalizar();
  void TeclasDeTexto();
  void AyudaTeclas();
  // F5-F9 while the tab is active; true when the key was handled.
  bool Tecla(int key);
  bool HayParrafo() const;
  bool ParrafoBloqueado() const;
  // Puts a fragment or a text at the caret of the editor, the paragraph going into edit.
  void InsertaEnCursor(const QTextDocumentFragment& f, int posicion = -1);
  void InsertaTexto(const QString& texto);
  void EscribeEdicion();  // the editor's pending text into the paragraph
  // EscribeEdicion, then the paragraph posted; false with its box shown.
  bool GuardaEdicion();

  static QString HintEditable();
  static QString HintBloqueado();
  static QColor ColorBloqueado() { return {255, 204, 204}; }

  // What a cell of the grid shows.
  struct Celda {
    QColor tinta;
    QString texto, icono;
    Qt::Alignment alineacion = Qt::AlignLeft | Qt::AlignVCenter;
  };
  Celda EstiloCelda(int row, int column) const;
  QString HintColumna(const QPoint& viewportPos) const;

  int PosCursor = 0;
  int idAlergiasCargados = -1;
  int idImpresoPredeterminado = 1;
  std::vector<Tdmv::ParrafoAlergia> arAlergias;

  // Controls.
  QListWidget* LvParrafos;
  QMenu* PumParrafos;
  QAction* miPersonalizar;
  QGroupBox* GbCrearInforme;
  TklComboBox* DbLcbInformes;
  QToolButton* SbCrearInforme;
  TklDBGrid* DbGridRes;
  QLabel* LbParrafo;
  QToolButton* SbAyuda;
  TklDBRichEdit* DbReRes;
  QSplitter* SplitterAler;
  QWidget* PanelAler;
  QGroupBox* GbAler;
  QTextEdit* ReAler;
  QWidget* PanelFlechas;
  QToolButton* SbAlerAnterior;
  QToolButton* SbAlerSiguiente;
  QToolButton* SbActivar;
  QToolButton* SbEliminarTodos;
  QToolButton* SbEliminar;
  QToolButton* SbVerParrafo;
  QToolButton* SbImprimirParrafo;
  QToolButton* SbRecuperar;
  QMenu* PumRecuperar;
  QToolButton* SbAlergias;
  QToolButton* SbBuscar;
  QToolButton* SbPrimero;
  QToolButton* SbAnterior;
  QToolButton* SbSiguiente;
  QToolButton* SbUltimo;
  QToolButton* SbRecetas;
  QToolButton* SbTeclas;
  QWidget* PanelImpresos;
  TfrBb* frBbVer;
  TfrBb* frBbImp;
  TfrBb* frBbZip;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  bool TeclaEditor(QKeyEvent* e);
  void PlantillaF9();
  void MuestraAlergia();
  void Mueve(int key);
  void LlenaMenuImpresos(TfrBb* b, QChar modo);
  void ColocaImpresos();
  Tdmv& dm_;
  int alerActual_ = 0;
  std::vector<std::pair<int, QString>> impresos_;
};
