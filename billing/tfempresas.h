/*
 * Declares the company list and its editor. TfEmpresas owns the TdmEmpresas and passes it to
 * TfEmpresas2 by reference, so the list must outlive every editor it opens.
 */
#pragma once
#include <QDialog>

#include "billing/tdmempresas.h"
#include "billing/tdmf.h"
#include "billing/tflistamaestro.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class TklDBEditNum;
class TklDBRichEdit;

// "Empresas - Profesionales".
class TfEmpresas : public TfListaMaestro {
  Q_OBJECT
 public:
  explicit TfEmpresas(QWidget* parent = nullptr);
  TdmEmpresas dm;
  void Nuevo() override;
  void Editar() override;
  void Borrar() override;
  // Loading is delegated entirely to the data module.
  void Cargar() override { dm.Cargar(); }

 protected:
  void TrasEditor() override;
};

// The company editor: "Datos", "Observaciones", "Facturación", "Documentos" and "Lopd".
class TfEmpresas2 : public QDialog {
  Q_OBJECT
 public:
  TfEmpresas2(TdmEmpresas& dm, QWidget* parent);
  QTabWidget* PageControl1;
  QWidget *TsDatos, *TsObservaciones, *TsFacturacion, *TsDocumentos, *TsLopd;
  QCheckBox *CbIrpf, *CbPredeterminada;
  TklDBEditNum* DbEdIrpfPor;
  // "Facturación"
  QGroupBox *GbSerie, *GbSerieR;
  QLabel *LbSerie, *LbUltima, *LbSerieR, *LbUltimaR;
  QPushButton *BbSerie, *BbContadores, *BbSeriesUsadas;
  QStackedWidget* PnInterior;
  QLineEdit *EdSerie, *EdContador, *EdContadorR;
  QPushButton *BbGuardarSerie, *BbGuardarContadores, *BbArreglar;
  QTableWidget* SgSeries;
  QPushButton *BbGuardar, *BbSalir;
  // Stays null when no documents frame could be built.
  MarcoDocumentos* FrDocumentos = nullptr;

  void BbGuardarClick();
  void CargaInfoSerie();
  void AbrePanel(int pagina);  // 0 series, 1 counters, 2 series used
  void CierraPanel();
  void BbGuardarSerieClick();
  void BbGuardarContadoresClick();
  void BbArreglarClick();

 private:
  int Id() const;
  TdmEmpresas& dm_;
  // -1 makes the first visit to "Documentos" load the documents.
  int idDocumentos_ = -1;
  // Set by CargaInfoSerie; it decides whether the counters button may be enabled.
  bool tieneSerie_ = false;
};
