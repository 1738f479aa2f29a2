/*
 * Declares the SMS log dialog: public controls and the Ver, Ordena and Exportar actions. A private
 * read-only transaction and dataset keep the last records read open for display and export, with
 * the dates of the last Ver.
 */
#pragma once
// "SMS enviados": the SMS log between two days, sorted by a column, with export.
#include <QDialog>
#include <memory>

#include "core/db/database.h"
#include "core/db/dataset.h"

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class TfrFechas;

class Tfsmsverlog : public QDialog {
  Q_OBJECT
 public:
  explicit Tfsmsverlog(QWidget* parent = nullptr);
  ~Tfsmsverlog() override;
  void Ver();
  void Ordena(int columna);
  void Exportar();

  TfrFechas* FrFechas = nullptr;
  QPushButton* BbVer = nullptr;
  QPushButton* BbExportar = nullptr;
  QPushButton* BbSalir = nullptr;
  QGroupBox* GbLista = nullptr;
  QTableWidget* DBGrid1 = nullptr;
  QLabel* LbInfo1 = nullptr;
  QLabel* LbInfo2 = nullptr;
  QPlainTextEdit* MeTexto = nullptr;
  QPlainTextEdit* MeResultado = nullptr;

 private:
  void Lee(const QString& orden);
  void Muestra();
  // tr_ must stay before ds_, which is built on it.
  db::Transaction tr_;
  db::DataSet ds_;
  QDate desde_, hasta_;
};
