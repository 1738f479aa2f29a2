#pragma once
// "Diario de facturación": the invoices of a date range, of one company and one insurer, sortable by
// column, with the printed journal.
#include <QDialog>
#include <vector>

#include "billing/tdmf.h"
#include "billing/tdminformes.h"
#include "core/widgets/tsortcol.h"

class QCheckBox;
class QLabel;
class QStandardItemModel;
class QTableView;
class QToolButton;
class TfrFechas;
class TklComboBox;
class TklReport;

class TfDiariofact : public QDialog {
  Q_OBJECT
 public:
  explicit TfDiariofact(QWidget* parent = nullptr);
  ~TfDiariofact() override;

  Tdmf dm;  // its read transaction ends with the window
  TSortCol SortCol;
  TklComboBox *CbEmp, *CbSeg;
  TfrFechas* Fechas;
  QCheckBox* CbRect;
  QToolButton *SbBuscar, *SbVer, *SbImprimir, *SbVerFra, *SbSalir;
  QTableView* DBGrid1;
  QLabel* LbEstado;

  // The rows the grid shows, in its order (the box's filter applied).
  const std::vector<Informes::FilaDiario>& Filas() const { return visibles_; }
  bool Abierta() const { return abierta_; }

  void Buscar();
  void Rect();
  // "Ver factura": the current row's invoice in its print window.
  void VerFactura();
  // The prepared journal; false with the reason when it cannot be prepared.
  bool PreparaDiario(TklReport& r, QString* error);
  void ImprimirDiario(bool preview);

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  Informes::FiltroDiario Filtro() const;
  void Muestra();
  std::vector<Informes::FilaDiario> filas_, visibles_;
  QStandardItemModel* model_;
  bool abierta_ = false;
};
