#pragma once
// "Correos electrónicos enviados": the e-mail log of the practice, by recipient and type, with each
// message shown as stored.
#include <QDialog>
#include <vector>

#include "agenda/tdmemail.h"

class QComboBox;
class QLabel;
class QTableWidget;
class QTextBrowser;

class TfEmailVer : public QDialog {
  Q_OBJECT
 public:
  explicit TfEmailVer(QWidget* parent = nullptr);
  void Carga();

  QComboBox* CbTipo = nullptr;
  QComboBox* CbPara = nullptr;
  QTableWidget* DBGrid1 = nullptr;
  QLabel* LbFecha = nullptr;
  QLabel* LbPara = nullptr;
  QTextBrowser* WbVista = nullptr;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void Muestra();
  std::vector<TEmailLog> filas_;
};
