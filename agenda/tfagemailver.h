#pragma once
// "Correos electrónicos enviados a la cita nº ...": the e-mails sent for one appointment, each body
// shown as a page without scripts or anything fetched from elsewhere.
#include <QDialog>
#include <vector>

#include "agenda/tdma.h"

class QTableWidget;
class QTextBrowser;

// The stored body as HTML: "$$SALTOLINEA$$" (any case) becomes a line break.
QString HtmlEmailGuardado(const QByteArray& texto);

class TfAgEmailVer : public QDialog {
  Q_OBJECT
 public:
  TfAgEmailVer(Tdma& dm, int idApunte, QWidget* parent = nullptr);
  QTableWidget* DBGrid1;
  QTextBrowser* WebBrowser1;

 private:
  void MuestraFila(int fila);
  std::vector<TEmailCita> filas_;
};
