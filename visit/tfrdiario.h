#pragma once
// The visit journal: the first tab of the visit window. A read-only list of visits (dmv.IbqDiario),
// newest first, with its filters (doctor, history, only today, order), "Visto"/"Pendiente" or the
// patient situations, the visit search, and the double click that opens a visit on a tab.
#include <QColor>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QToolButton;
class QWidget;
class Tdmv;
class TklComboBox;
class TklDBGrid;
class TklEditNum;
class TklFormUtils;

class TfrDiario : public QWidget {
  Q_OBJECT
 public:
  explicit TfrDiario(Tdmv& dm, QWidget* parent = nullptr);
  ~TfrDiario() override;

  // Set by the window: whether page `page` of its page control is visible for the user.
  std::function<bool(int page)> PestanaVisible;

  // On showing: the switches, the doctor filter ("TODOS" + active doctors; the user when a doctor),
  // the situations and their menu items, the buttons that depend on them. Loads nothing.
  void Prepara();
  // Reloads with the current filters (doctor, history, today, order); clears Recargar.
  void CargaDiario();
  // A patient chosen in the search menu: the history filter, applied at once.
  void SetFiltroHistoria(int historia);
  bool HayFila() const;
  int IdVisitaActual() const;
  bool Recargar = false;  // reload when the tab is next entered

  // The two per-user switches the window stores when it closes.
  bool SoloHoy() const;
  bool OrdenarHora() const;
  void SetInterruptores(bool soloHoy, bool ordenarHora);  // without reloading

  // The grid's columns from / to the user's layout file, in the window's section.
  static constexpr int kVersionLayout = 2;
  void RestauraLayout(TklFormUtils* fu = nullptr, const QString& seccion = QStringLiteral("fVisitas"));
  void GuardaLayout(TklFormUtils* fu = nullptr, const QString& seccion = QStringLiteral("fVisitas"));

  // Rows read at a time as the grid needs them (only today reads them all, for its count).
  static constexpr int kPaquete = 60;

  // What a cell of the grid shows: background, text colour, text or picture (resource path).
  struct Celda {
    QColor fondo, tinta;
    QString texto, icono;
    Qt::Alignment alineacion = Qt::AlignLeft | Qt::AlignVCenter;
  };
  Celda EstiloCelda(int row, int column, bool selected, bool focused) const;
  // The hint of a column of a data row ("" for the others and the title row).
  QString HintColumna(const QPoint& viewportPos) const;
  // The tab names of the double click's choice, 0 "Visita" to 6 "Historia Clínica", and their pages.
  static QString NombrePestana(int pestana);
  static int PaginaPestana(int pestana);

  // Controls (object names as the window's design names them).
  TklComboBox* CbDiarioMed;
  QToolButton* SbTodos;
  QToolButton* SbYo;
  TklEditNum* EdFiltroHist;
  QLabel* LbFiltroHist;
  QToolButton* SbBuscarFiltroHist;
  QToolButton* SbTodasFiltroHist;
  QCheckBox* CbDiarioHoy;
  QLabel* LbDiarioHoy;
  QCheckBox* CbOrdenarHora;
  QToolButton* SbActualizarDiario;
  QToolButton* SbVisto;
  QToolButton* SbPendiente;
  QToolButton* SbBuscarVisita;
  QToolButton* SbBuscarCitaEnAgenda;
  TklDBGrid* DBGridDiario;
  QWidget* PnTotalVisitas;
  QLabel* LbTotalVisitas;
  QMenu* PumDiario;
  QAction* acDiarioActualizar;
  QAction* acVisto;
  QAction* acPendiente;
  QAction* acBuscarVisita;
  QAction* acBuscarCitaAgenda;
  // Hint of "Buscar cita en agenda", for when the appointment book exists.
  static QString HintBuscarCita();

 Q_SIGNALS:
  void AbrirVisita(int idVisita, int pagina);  // pagina: page of the window's page control (0 = stay)
  void RestaurarPestanas();                    // restricted mode: before a visit opens
  void BuscarHistoria(QPoint globalPos, int comando);  // the search menu in journal mode: 0 menu, 1-3 F1-F3
  void HistoriaReciente(int historia, QString nombre);

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void SbTodosClick();
  void SbYoClick();
  void CbDiarioMedSelect();
  void ActualizaBotonesMedico();
  bool AplicaFiltroHistoria(bool forzar);
  int FiltroHistoria() const;
  void SbTodasFiltroHistClick();
  void CbDiarioHoyClick();
  void CambiaFila(const std::function<bool(int id, QString* error, bool* cambiado)>& escribe);
  void MarcaVisto(const QString& visto);
  void CambiaSituacion(int situacion);
  void Relocaliza(int id);
  void BuscarVisita();
  void PumDiarioPopup();
  void DBGridDiarioDblClick();
  QString CampoColumna(int column) const;

  Tdmv& dm_;
  QPoint ultimoRaton_{-1, -1};  // last mouse position over the grid (viewport), for the double click
  int filtroAplicado_ = 0;
  bool aplicando_ = false;
  std::vector<QAction*> situaciones_;
};
