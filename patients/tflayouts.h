#pragma once
// The list and editor windows of the three kinds of layout ("Informes", "Impresos", "Historia
// clínica"), one pair of windows driven by the kind's table (see TdmLayouts). TfInformes,
// TfImpresos and TfHistcli (with their editors) are these windows for one kind each.
#include <QDialog>
#include <QDropEvent>
#include <QListWidget>
#include <QTableWidget>
#include <functional>

#include "patients/tdmlayouts.h"

class QGroupBox;
class QLabel;
class QPushButton;
class TklDBGrid;
class TfLayouts2;

class TfLayouts : public QDialog {
  Q_OBJECT
 public:
  TfLayouts(TipoLayout tipo, QWidget* parent = nullptr);
  ~TfLayouts() override;

  TdmLayouts dm;
  const TLayoutKind& kind;

  QLabel* LbNota;
  QGroupBox* GbCabeceras;
  TklDBGrid* DBGrid1;  // headers
  QPushButton* BtNuevo;
  QPushButton* BtRenombrar;
  QPushButton* BtEliminar;
  QGroupBox* GbLineas;
  TklDBGrid* DBGrid2;  // lines
  QPushButton* BtModificar;
  QPushButton* BbSalir;

  void Abrir();
  void BtNuevoClick();
  void BtRenombrarClick();
  void BtEliminarClick();
  void BtModificarClick();

 protected:
  // The name the user types into the input box; "" when cancelled.
  QString PideNombre(const QString& titulo, const QString& pregunta, const QString& actual);
  void showEvent(QShowEvent* e) override;
  void done(int r) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void CaptionLineas();
  bool shown_ = false;
};

// The side lists and the clinical-history grid: drops go to the window's handler, which decides.
// origen: the widget the drag came from; fila: its dragged row; destino: the row under the drop
// point, -1 below the last one.
using TManejaSoltar = std::function<void(QWidget* origen, int fila, QWidget* destino, int destinoFila)>;

void PreparaArrastre(QAbstractItemView* view);
// Takes what is dragged from a view of the same window, as a copy (the handler does the moving).
bool AceptaArrastre(QAbstractItemView* view, QDropEvent* e);
void SueltaEn(QAbstractItemView* view, QDropEvent* e, const TManejaSoltar& maneja);

template <class Base>
class TLayoutView : public Base {
 public:
  explicit TLayoutView(QWidget* parent = nullptr) : Base(parent) { PreparaArrastre(this); }
  TManejaSoltar OnSoltar;

 protected:
  void dragEnterEvent(QDragEnterEvent* e) override { AceptaArrastre(this, e); }
  void dragMoveEvent(QDragMoveEvent* e) override { AceptaArrastre(this, e); }
  void dropEvent(QDropEvent* e) override { SueltaEn(this, e, OnSoltar); }
};
using TLayoutList = TLayoutView<QListWidget>;
using TLayoutGrid = TLayoutView<QTableWidget>;

class TfLayouts2 : public QDialog {
  Q_OBJECT
 public:
  TfLayouts2(TdmLayouts& dm, QWidget* parent = nullptr);
  ~TfLayouts2() override;

  TdmLayouts& dm;
  const TLayoutKind& kind;
  bool swModificado = false;

  QLabel* LbNota;
  QGroupBox* GbLayout;
  TLayoutList* LbLayout = nullptr;  // reports and print layouts
  TLayoutGrid* SgLayout = nullptr;  // clinical histories: "Párrafo", "¿ Cual ?"
  QGroupBox* GbDisponibles;
  TLayoutList* LbDisponibles;
  QPushButton* BtSubir;
  QPushButton* BtBajar;
  QPushButton* BbGuardar;
  QPushButton* BbCancelar;

  // The layout side as it stands.
  std::vector<TEntradaLayout> Entradas() const;
  int Filas() const;
  int FilaActual() const;
  void SetFilaActual(int fila);
  QStringList DisponiblesEnLista() const;

  void Cargar();
  // Layout entry `fila` back to the available list.
  void Quita(int fila);
  // An available paragraph into the layout at `fila` (-1 or past the end: at the end).
  void Agrega(const QString& nombre, int fila = -1);
  // Layout entry `de` to the place of `a` (-1: the end).
  void Mueve(int de, int a);
  void BtSubirClick();
  void BtBajarClick();
  // The type of a clinical-history row by its name ("" none).
  void SetTipo(int fila, const QString& tipo);
  void BbGuardarClick();
  // The drop rules, as the lists and the grid hand them over.
  void Soltar(QWidget* origen, int fila, QWidget* destino, int destinoFila);

 protected:
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void Modificado();
  void InsertaFila(int fila, const TEntradaLayout& e);
  TEntradaLayout Fila(int fila) const;
  void QuitaFila(int fila);
  void InsertaDisponible(const QString& nombre);
  bool shown_ = false;
  bool cargando_ = false;
};

// The windows of each kind.
class TfInformes : public TfLayouts {
 public:
  explicit TfInformes(QWidget* parent = nullptr) : TfLayouts(TipoLayout::Informes, parent) {}
};
class TfImpresos : public TfLayouts {
 public:
  explicit TfImpresos(QWidget* parent = nullptr) : TfLayouts(TipoLayout::Impresos, parent) {}
};
class TfHistcli : public TfLayouts {
 public:
  explicit TfHistcli(QWidget* parent = nullptr) : TfLayouts(TipoLayout::Histcli, parent) {}
};
class TfInformes2 : public TfLayouts2 {
  using TfLayouts2::TfLayouts2;
};
class TfImpresos2 : public TfLayouts2 {
  using TfLayouts2::TfLayouts2;
};
class TfHistcli2 : public TfLayouts2 {
  using TfLayouts2::TfLayouts2;
};
