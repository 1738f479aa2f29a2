#pragma once
// "Mantenimiento de honorarios": the doctors' fee percentages of every service at the level the two
// lists choose (every doctor; one doctor; one doctor and one insurer), bulk copy and delete runs
// between doctors with their log, and the level reports.
#include <QDialog>

#include "billing/tdmhonorarios.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;
class TfrGridInfo;
class TklCheckListBox;
class TklComboBox;
class TklEditNum;
class TklReport;

// "Introduzca el porcentaje de honorarios ": one percentage.
class TfHonorariosIntro : public QDialog {
  Q_OBJECT
 public:
  explicit TfHonorariosIntro(QWidget* parent = nullptr);
  QLabel *LbSer, *LbMed, *LbSeg;
  TklEditNum* EdPor;
  QPushButton *BbGuardar, *BbCancelar, *BbAyuda;
  bool swGuardado = false;  // "Guardar" closed it
};

// The levels copied or deleted and the insurers of level 3, as the copy and delete pages ask them.
class PanelNiveles : public QWidget {
  Q_OBJECT
 public:
  PanelNiveles(const QString& accion, QWidget* parent);
  QCheckBox *CbNivel2, *CbNivel3;
  QRadioButton *RbTodos, *RbSeleccionados;
  TklCheckListBox* ClbSeguros;  // each item's data is the insurer's id
  QPushButton *BbTodos, *BbNinguno;
  void CargaSeguros(const IdNombres& seguros);
  // None for every insurer.
  std::optional<std::vector<std::pair<int, QString>>> Seguros() const;
  bool SinSegurosMarcados() const;

 private:
  void Habilita();
};

class TfHonorarios : public QDialog {
  Q_OBJECT
 public:
  explicit TfHonorarios(QWidget* parent = nullptr);

  TdmHonorarios dm;
  QStackedWidget* Paginas;
  QWidget *TsPrincipal, *TsCopiar, *TsBorrar, *TsLog, *TsListado;
  // Main page
  TklComboBox *CbMed, *CbSeg;
  QLabel* LbNivel[3];
  QTableWidget* Grid;
  QPushButton *BbPonerTodos, *BbCopiar, *BbBorrar, *BbListado, *BbAyuda, *BbSalir;
  // "Copiar %"
  TklComboBox* CbMedOrigen;
  TklCheckListBox* ClbDestino;  // each item's data is the doctor's id
  PanelNiveles* Copia;
  QPushButton *BbCopiarOk, *BbCopiarAtras;
  // "Borrar %"
  TklCheckListBox* ClbBorrarMed;
  PanelNiveles* Borrado;
  QPushButton *BbBorrarOk, *BbBorrarAtras;
  // The runs' log
  TfrGridInfo* Log;
  QPushButton* BbLogAtras;
  // "Listado"
  QRadioButton *RbPorCodigo, *RbPorNombre;
  TklComboBox* CbMedListado;
  QCheckBox* CbIncluirNivel3;
  QPushButton *BbVerNivel1, *BbImprimirNivel1, *BbVerNivel2, *BbImprimirNivel2, *BbListadoAtras;

  TfHonorariosIntro* Intro;
  int vNivel = 1;

  TdmHonorarios::Nivel Nivel() const;
  void CargarPorcentajes();
  void MostrarNivel();
  // The entry dialog for the grid row; the answer stored at the active level.
  void IntroducirPorcentaje(int row);
  void PonerATodos();
  void MuestraCopiar();
  void CargaDestinos();
  void Copiar();
  void MuestraBorrar();
  void Borrar();
  bool PreparaNivel1(TklReport& r, QString* error);
  bool PreparaNivel2(TklReport& r, QString* error);

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void CambiaMedico();
  void CambiaSeguro();
  TdmHonorarios::Log Registro();
  void EmpiezaProceso(QWidget* volver);
  void Vuelve();
  IdNombres medicos_;
  QWidget* tsVolver_ = nullptr;
};
