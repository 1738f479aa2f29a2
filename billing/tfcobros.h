#pragma once
// The list of collections: a new one, modifying one, printing one.
#include <QDialog>
#include <vector>

#include "billing/tdmcobros.h"

class QPushButton;
class QTableWidget;
class TklComboBox;

// The company and insurer choices of the collection windows, none chosen; the only company is
// chosen and fixed (with its "all" button).
void LlenaEmpresaSeguro(TdmCobros& dm, TklComboBox* empresa, TklComboBox* seguro, QPushButton* todas);

class TfCobros : public QDialog {
  Q_OBJECT
 public:
  explicit TfCobros(QWidget* parent = nullptr);

  bool swRecargarCobros = false;
  TklComboBox *CbEmpresa, *CbSeguro;
  QTableWidget* DBGrid1;
  QPushButton *BbNuevo, *BbModificar, *BbImprimir, *BbTodas, *BbTodos, *BbSalir;

  void RefreshList();
  void BbNuevoClick();
  void BbModificarClick();
  void BbImprimirClick();
  int Actual() const;  // the current collection's id, 0 when none
  const std::vector<TdmCobros::Cabecera>& Cobros() const { return filas_; }

 protected:
  void done(int r) override;

 private:
  void Situa(int id);
  TdmCobros dm_;
  std::vector<TdmCobros::Cabecera> filas_;
};
