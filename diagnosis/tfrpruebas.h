#pragma once
// The visit window's "Pruebas" tab: the patient's allergy and stress tests, newest first, those of
// other visits with their visit number highlighted; "Nuevo" by the kinds the practice uses.
#include <QWidget>

#include "core/visitregistry.h"
#include "diagnosis/tdmaler.h"

class QMenu;
class QAction;
class QTableWidget;
class QToolButton;

class TfrPruebas : public QWidget {
  Q_OBJECT
 public:
  enum Col { cVisita, cTipo, cInfo, cCreada, cCreadaPor, cModificado, cModificadoPor };
  explicit TfrPruebas(const VisitaAbierta& visita, QWidget* parent = nullptr);

  // The first time: the panels and vaccines into the menu. Every time: the list.
  void Entra();
  void CargaPruebas(int posicionar);
  void NuevoPrick(int idPrick);
  void NuevaVacuna(int idVacuna);
  void NuevaEpicutanea();
  void NuevoEsfuerzo();
  void SbAlerEditClick();
  void SbAlerBorrarClick();
  int IdActual() const;

  Tdmaler dm;
  QTableWidget* DBGridAler;
  QToolButton* SbAlerNuevo;
  QToolButton *SbAlerEdit, *SbAlerBorrar, *SbAlerImprimir, *SbAlerVer;
  QMenu *PumPruebasNuevo, *miAlerPrickMenu, *miAlerVacunasMenu;
  QAction *miAlerPrick, *miAlerEpicutaneas, *miAlerVacunas, *miEsfuerzo;
  bool swAlerCargadoVacunas = false;

 private:
  // Opens the entry window of the kind (entrada: the panel or vaccine) and reloads on what it saved.
  void Abre(const QString& tipo, bool alta, int id, int entrada);
  // False (after its box) for the administrator, who creates no tests.
  bool PuedeCrear();
  VisitaAbierta visita_;
  std::vector<aler::Cabecera> filas_;
};

// Registers the tab at its position in the visit window.
void RegisterPruebasTab(VisitRegistry& r);
