/*
 * Declares the patient-list search dialog, whose tabs of filter widgets are read by Filtro() to
 * build a TFiltroListpac for the data module dm. The result window TfListpac2 holds a reference to
 * this dialog and works on several public members directly. ClbColumnas decides which result
 * columns show, ClbExportar is rebuilt for each export, and TamanoLetra and swApaisado keep the
 * print choices.
 */
#pragma once
// "Listado de pacientes": patients by any mix of conditions, the result in TfListpac2, and the
// conditions saved as favourites under the window key "LISTPAC".
#include <QDialog>

#include "lists/tdmlistpac.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class TklCheckListBox;
class TRadioGroup;

class TfListpac : public QDialog {
  Q_OBJECT
 public:
  explicit TfListpac(QWidget* parent = nullptr);
  ~TfListpac() override;

  // Holds IbqPacientes and TotalRegistros, which TfListpac2 reads through its reference, so this
  // dialog must outlive any result window built on it.
  TdmListpac dm;
  QTabWidget* PageControl1;
  QWidget *TsFiltros, *TsFiltros2, *TsUltVis, *TsServicios, *TsOrden, *TsFavoritos, *TsBuscando, *TsOcultos;
  TRadioGroup *RgSexo, *RgTelefono, *RgMovil, *RgEmail, *RgCp, *RgPoblacion, *RgFnaci;
  QLineEdit *EdCp, *EdPoblacion;
  QDateEdit *DtpFnaci1, *DtpFnaci2;
  TRadioGroup *RgSeguro, *RgLopd, *RgLopdno, *RgInactivos;
  TklCheckListBox* ClbSeguros;
  TRadioGroup* RgUltVis;
  QDateEdit *DtpUltVis1, *DtpUltVis2;
  QCheckBox *CbIncluirSinVisitas, *CbCalcularUltVis;
  QRadioButton *RbMedTodos, *RbMedAlguno;
  TklCheckListBox* ClbMedicos;
  QTabWidget* PcServicios;
  QTableWidget *SgServicios1, *SgServicios2;
  QDateEdit *DtpDesde1, *DtpHasta1, *DtpDesde2, *DtpHasta2;
  QRadioButton *RbTiene1, *RbNoTiene1, *RbTodos1, *RbCualquiera1;
  QRadioButton *RbTiene2, *RbNoTiene2, *RbTodos2, *RbCualquiera2;
  QRadioButton *RbSinFiltro2, *RbFiltroY, *RbFiltroO;
  QPushButton *BtNuevoServicio1, *BtNuevoServicio2, *BtBorrarServicio, *BtAyudaServicio;
  QListWidget* LbDisponibles;
  TklCheckListBox* ClbOrden;
  QListWidget* LbFavoritos;
  QPushButton *BtGuardarFavorito, *BtCargarFavorito, *BtEliminarFavorito;
  // Item i of ClbColumnas stands for entry i of ColumnasListpac() and column i of the result grid,
  // and its check mark hides or shows that column. ClbExportar is cleared and refilled from
  // ClbColumnas on every export.
  TklCheckListBox *ClbColumnas, *ClbExportar;
  QLabel* LbBuscando;
  QProgressBar* ProgressBar1;
  QPushButton *BtAyuda, *BtBuscar, *BtLimpiar;

  // Written back by the result window's font-size combo, which offers 8 to 12, so the size chosen
  // there is still here for the next result window.
  int TamanoLetra = 10;
  // Written back by the result window's Apaisado check box, and used as its starting state the
  // next time.
  bool swApaisado = false;
  QString NomFavoritoCargado;

  TFiltroListpac Filtro() const;
  void Buscar();
  void Limpiar();
  void GuardarFavorito();
  void CargarFavorito();
  void EliminarFavorito();
  // What the search shows: run modally by Buscar; tests replace it.
  static inline std::function<void(TfListpac&)> MostrarResultado;

 private:
  QWidget* ServiciosPage(int n);
  void LlenarServicios(QTableWidget* g, const QStringList& codigos);
  QStringList Codigos(QTableWidget* g) const;
  void RellenaDisponibles();
  void CargaFavoritos();
  void ActualizaFiltro2();
};
