#pragma once
// The diagnoses tab of the visit window: the CIE-10 catalogue as a tree (whole, or found by words
// or code) above, and the coded diagnoses of the visit (dmv.IbdCiepax) or of all the patient's
// visits below. A double click on a code codes it for the visit.
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "visit/ciedatos.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QSplitter;
class QStatusBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class Tdmv;
class TklDBGrid;

class TfrDiagnosticos : public QWidget {
  Q_OBJECT
 public:
  explicit TfrDiagnosticos(Tdmv& dm, QWidget* parent = nullptr);
  ~TfrDiagnosticos() override;

  // Set by the window: the open visit (0 while none or while a new one is typed) and its patient.
  std::function<int()> IdVisita;
  std::function<int()> Historia;

  // Roles of a tree item: its state index and its data value.
  static constexpr int kRolEstado = Qt::UserRole + 1;
  static constexpr int kRolDato = Qt::UserRole + 2;

  // acCieCargar: the whole catalogue. Does nothing while a load runs.
  void CargaArbol();
  bool Cargando() const { return cargando_; }
  void Busca();  // the words of EdCieBuscar
  void Capitulos();
  void Secciones();
  void Expande();
  // Double click on a tree item: codes it when it is a code.
  void Codifica(QTreeWidgetItem* item);
  // The list for the visit (or all the patient's visits); nothing when already loaded.
  void CargaDiagnosticosPaciente();
  int idCieCargados = 0;
  void Nuevo();
  void Editar();
  void Eliminar();
  void SetIconos(bool iconos);
  bool Iconos() const;
  // The "Visita" cell of a list row is highlighted: a diagnosis of the open visit.
  bool VisitaResaltada(int row) const;
  // Insert while the tab is active; true when handled.
  bool Tecla(int key);

  // Height of the list panel ("DiagCod" of section "Visitas") and the grid's columns.
  static constexpr int kVersionLayout = 1;
  void RestauraLayout(QWidget* form, const QString& ficheroIni);
  void GuardaLayout(QWidget* form, const QString& ficheroIni);

  QAction* acCieCargar;
  QToolButton* SbCieCargar;
  QToolButton* SbCapitulos;
  QToolButton* SbSecciones;
  QToolButton* SbDiagnosticos;
  QLineEdit* EdCieBuscar;
  QAction* acCieBuscar;
  QToolButton* SbCieMant;
  QCheckBox* CbCieIconos;
  QTreeWidget* TvCie;
  QStatusBar* SbCie;
  QLabel* LbCieEstado;
  QProgressBar* PbCie;
  QSplitter* SplitterCie;
  QToolButton* SbCieNuevo;
  QToolButton* SbCieEditar;
  QToolButton* SbCieEliminar;
  QCheckBox* CbCieVisitasTodas;
  QLabel* LbCieVisitasTodas;
  TklDBGrid* DBGridCie;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void LlenaArbol(const std::vector<cie::Nodo>& arbol, bool progreso);
  void VisitasTodasCambiado();
  void PintaEtiquetaTodas();
  void AbreNuevo(bool alta, const QString& codigo);
  int Visita() const { return IdVisita ? IdVisita() : 0; }
  bool SinVisita();

  Tdmv& dm_;
  bool cargando_ = false;
};
