#pragma once
// The report windows of collections: the invoices pending collection and the collections journal.
// "Ver" previews the report, "Imprimir" prints it straight.
#include <QDialog>

#include "billing/tdmcobros.h"

class QPushButton;
class QRadioButton;
class TklComboBox;
class TklEdFecha;
class TklReport;
namespace report {
class MemTable;
}

class TfInformeCobros : public QDialog {
  Q_OBJECT
 public:
  TfInformeCobros(const char* name, const QString& caption, const QString& desde, const QString& hasta,
                  const QString& opciones, const QString& opcion1, const QString& opcion2, QWidget* parent);

  TklComboBox *CbEmpresa, *CbSeguro;
  TklEdFecha *EdDesde, *EdHasta;
  QRadioButton *Rb1, *Rb2;
  QPushButton *BbTodas, *BbTodos, *BbVer, *BbImprimir, *BbSalir;
  // Lays the report out over the chosen rows.
  virtual bool Prepara(TklReport& r, report::MemTable& tabla, QString* error) = 0;
  void Informe(bool ver);

 protected:
  QString Texto() const;
  TdmCobros dm_;
};

class TfFrasPdtesCobro : public TfInformeCobros {
  Q_OBJECT
 public:
  explicit TfFrasPdtesCobro(QWidget* parent = nullptr);
  bool Prepara(TklReport& r, report::MemTable& tabla, QString* error) override;
};

class TfDiariocobros : public TfInformeCobros {
  Q_OBJECT
 public:
  explicit TfDiariocobros(QWidget* parent = nullptr);
  bool Prepara(TklReport& r, report::MemTable& tabla, QString* error) override;
};
