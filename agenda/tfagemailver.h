#pragma once
// "Correos electrónicos enviados a la cita nº ...": the e-mails sent for one appointment, each body
// shown as the log window shows it, without scripts or anything fetched from elsewhere.
#include <QDialog>
#include <vector>

#include "agenda/tdmemail.h"

class QTableWidget;
class QTextBrowser;

class TfAgEmailVer : public QDialog {
  Q_OBJECT
 public:
  explicit TfAgEmailVer(int idApunte, QWidget* parent = nullptr);
  QTableWidget* DBGrid1;
  QTextBrowser* WebBrowser1;

 private:
  void MuestraFila(int fila);
  std::vector<TEmailLog> filas_;
};
