#pragma once
// The visit window's "Servicios" tab: the visit's pending service lines, the invoices that concern
// it, and their commands.
#include <QWidget>
#include <memory>

#include "billing/tdmf.h"
#include "core/visitregistry.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QToolButton;
class TklDBGrid;

class TfrServicios : public QWidget {
  Q_OBJECT
 public:
  explicit TfrServicios(const VisitaAbierta& visita, QWidget* parent = nullptr);
  ~TfrServicios() override;

  Tdmf dm;
  db::DataSet IbdFralin, IbqFracab;
  TklDBGrid *DbGridSer, *DbGridFra;
  QCheckBox* CbServiciosOtrasVisitas;
  QPlainTextEdit* MeObs;
  QToolButton *SbNuevo, *SbEditar, *SbBorrar, *SbFacturar, *SbTotal;
  QToolButton *SbFraImprimir, *SbFraRectificar, *SbFraObs, *SbFraDatos, *SbFraEliminar;

  // The visit the tab shows (the window's visit when entered).
  Tdmf::DatosVisita visita;
  int idVisitaLoadedSer = 0;
  int idFormaPagoSeguro = 1;

  void CargaPestanaServicios();
  void CargaFacturas();
  void CargaServicios();
  void HabilitarAccionesServicios();
  void Nuevo();
  void Editar();
  void Borrar();
  void Facturar();
  void Total();

 private:
  void Abre(Tdmf::LineaServicio& l);
  VisitaAbierta abierta_;
};
