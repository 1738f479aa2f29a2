#pragma once
// The visit window's "Servicios" tab: the visit's pending service lines, the invoices that concern
// it, and their commands.
#include <QColor>
#include <QWidget>
#include <memory>
#include <optional>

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
  // The invoice commands, on the current invoice.
  void FraImprimir();
  void FraRectificar();
  void FraEditObs();
  void FraEditDatos();
  void FraEliminarUltima();

  // How a cell of either grid is drawn, by the row and the column's field.
  struct Celda {
    QColor fondo, tinta;           // invalid: the grid's own
    bool negrita = false;
    std::optional<QString> texto;  // shown instead of the field's text
    QString icono;                 // a picture of billing.qrc, before the text or centred alone
  };
  Celda EstiloServicio(int row, const QString& campo);
  Celda EstiloFactura(int row, const QString& campo);
  // The hint over a column of the invoices ("" for the others).
  static QString HintFactura(const QString& campo);

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void MarcaOtrasVisitas();
  void Abre(Tdmf::LineaServicio& l);
  VisitaAbierta abierta_;
};
