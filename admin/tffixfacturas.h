#pragma once
// "Arreglar facturas": rebuilds invoices stored with amount 0 in a date range (from the about box).
#include <QDialog>

class QPlainTextEdit;
class QPushButton;
class TfrFechas;

class TfFixFacturas : public QDialog {
  Q_OBJECT
 public:
  explicit TfFixFacturas(QWidget* parent = nullptr);

  TfrFechas* frFechas;
  QPushButton* BtCorregir;
  QPlainTextEdit* Memo1;

  void BtCorregirClick();
};
