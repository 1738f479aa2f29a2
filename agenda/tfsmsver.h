#pragma once
// The SMS already sent for one visit or one appointment; the opener sets the caption and the filter.
#include <QDialog>
#include <vector>

#include "agenda/tdmsms.h"

class QPlainTextEdit;
class QTableWidget;

class Tfsmsver : public QDialog {
  Q_OBJECT
 public:
  explicit Tfsmsver(QWidget* parent = nullptr);
  QString ParamTIPO;  // a prefix of SMSLOG.TIPO
  int ParamIDTIPO1 = 0, ParamIDTIPO2 = 0, ParamIDTIPO3 = 0;  // 0: no condition
  void Carga();

  QTableWidget* DBGrid1 = nullptr;
  QPlainTextEdit* MeTexto = nullptr;
  QPlainTextEdit* MeResultado = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void Muestra();
  std::vector<TSmsLog> filas_;
};

// Fills a read-only SMS grid (alternate rows light yellow).
class QTableWidgetItem;
void PintaFilaSms(QTableWidget* g, int fila);
