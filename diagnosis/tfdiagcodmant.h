#pragma once
// "Diagnósticos codificados": the personal catalogue ("Personales"), which the practice keeps, and
// the CIE-10 ("CIE"), which it browses. Each tab loads its tree on request and searches by words or
// code; the personal one edits chapters, sections and diagnoses in a panel under its tree.
#include <QDialog>
#include <vector>

#include "diagnosis/tdmcie.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QStatusBar;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QComboBox;
class TklProgressBar;

class TfDiagcodMant : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kRolEstado = Qt::UserRole + 1;
  static constexpr int kRolId = Qt::UserRole + 2;

  explicit TfDiagcodMant(QWidget* parent = nullptr);
  ~TfDiagcodMant() override;

  void CargaPersonales();
  void acCargarCieExecute();
  // tipo 'P' or 'C': the search of that tab.
  void BuscarDiagnosticos(QChar tipo);
  // 0 chapters, 1 sections, 2 diagnoses.
  void Nivel(QTreeWidget* tv, int nivel);

  void NuevoCapitulo();
  void NuevaSeccion();
  void NuevoDiagnostico();
  void Editar();
  void BbCapOkClick();
  void BbSecOkClick();
  void BbDiaOkClick();
  void Cancelar();
  void SbBorrarClick();

  Tdmcie dm;
  int idModificando = 0;

  QTabWidget* PcDiag;
  QWidget *TsPersonales, *TsCie;
  QTreeWidget *TvPer, *TvCie;
  QLineEdit *EdBuscarPer, *EdBuscarCie;
  QPushButton *BbBuscarPer, *BbBuscarCie, *BbCargar, *BbCargarCie;
  QCheckBox *CbIconosPer, *CbIconosCie;
  QStackedWidget* PnAbajo;  // the button bar, or one of the three panels
  QWidget* PnBotones;
  QPushButton *BbNuevoCap, *BbNuevaSec, *BbNuevoDia, *BbEditar, *SbBorrar;
  QGroupBox *GbCap, *GbSec, *GbDia;
  QSpinBox *EdCapNum, *EdSecNum, *EdDiaMin, *EdDiaMax;
  QLineEdit *EdCapDesc, *EdSecDesc, *EdDiaCod, *EdDiaDesc;
  QComboBox *CbSecCap, *CbDiaCap, *CbDiaSec;
  QCheckBox* CbDiaValor;
  QPushButton *BbCapOk, *BbSecOk, *BbDiaOk;
  QStatusBar* StatusBar;
  QLabel* LbStatus;
  TklProgressBar* PbCie;

 private:
  void Llena(QTreeWidget* tv, const std::vector<diag::Nodo>& arbol, bool iconos);
  void Status(const QString& texto);
  void CargaCapitulosCombo(QComboBox* cb);
  void CargaSeccionesCombo(int capitulo);
  bool Muestra(const diag::Resultado& r);
  QTreeWidgetItem* Seleccion() const;
  diag::Capitulo capLeido_;
  diag::Seccion secLeida_;
  diag::Diagnostico diaLeido_;
 protected:
  void done(int r) override;
};
