#pragma once
// Lookup of one row of a table by an exact date in one of its columns. The caller fills the
// BrowseFec fields, runs the dialog modally and reads the results.
#include <QDialog>
#include <QString>
#include <QVariant>
#include <array>

class QLabel;
class QPushButton;
class QTableView;
class TklEdFecha;
class TBrowseModel;

namespace db {
class DataSet;
}  // namespace db

class TFBrowsef : public QDialog {
  Q_OBJECT
 public:
  explicit TFBrowsef(QWidget* parent = nullptr);
  ~TFBrowsef() override;

  QString BrowseFecTab;
  QString BrowseFecCampo1, BrowseFecCampo2, BrowseFecCampo3, BrowseFecCampo4, BrowseFecCampo5;  // 2: the date
  QString BrowseFecTitulo1, BrowseFecTitulo2, BrowseFecTitulo3, BrowseFecTitulo4, BrowseFecTitulo5;
  QString BrowseFecFiltro;  // an SQL condition written by the program, without "where"
  QString BrowseFecC1Tipo;  // "N": numeric key; anything else: text key
  int BrowseFecOrden = 1;   // 1 ascending, else descending
  int BrowseFecColOrden = 0;  // position of the column the results are sorted by; 0 none
  db::DataSet* BrowseFecDS = nullptr;  // null: Tdm->IbqBuscar
  QString BrowseFecCaption;

  // Results.
  int BrowseFecReturn = 0;
  QString BrowseFecReturnChar;
  std::array<QVariant, 5> BrowseFecArray;

  QLabel* Label1;
  TklEdFecha* EdFecha;
  QTableView* DBGrid1;
  QPushButton* BbSalir;

  void done(int r) override;

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void Inicia();
  void BuscarFecha();
  void Elegir();
  QString Campo(int n) const;
  QStringList Campos() const;
  bool Resultados() const;

  db::DataSet* ds_ = nullptr;
  TBrowseModel* model_ = nullptr;
};
