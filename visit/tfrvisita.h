#pragma once
// The visit window's record tab: the visit and its patient, the tools around them (labels, custom
// fields, consent file, SMS, photo, e-mail) and the patient's visit list. The record lives in the
// visit data module; the window saves it and moves between visits.
#include <QTime>
#include <QWidget>
#include <vector>

#include "visit/tdmv.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TfagBrowse;
class TklComboBox;
class TklDataLink;
class TklDBEdFecha;
class TklDBEditNum;
class TklDBGrid;

class TfrVisita : public QWidget {
  Q_OBJECT
 public:
  explicit TfrVisita(Tdmv& dm, QWidget* parent = nullptr);

  QLineEdit* DbEdIdVisita;
  TklDBEdFecha* klDBEdFecha2;
  QLineEdit* DtpHora;
  TklComboBox* DbLcbVisitaMedico;
  TklDBEditNum* DbEdHistoria;
  QToolButton* SbBuscar;
  QPushButton* BbModHist;
  QLineEdit* DbEdNombre;
  QLineEdit* DbEdApp1;
  QLineEdit* DbEdApp2;
  TklDBEdFecha* klDBEdFecNac;
  QLabel* LbEdad;
  QLineEdit* DbEdDni;
  QComboBox* DbCbSexo;
  QComboBox* DbCbGs1;
  QComboBox* DbCbGs2;
  QLineEdit* DbEdProfesion;
  QLineEdit* DbEdDireccion;
  QLineEdit* DbEdDireccion2;
  QLineEdit* DbEdCp;
  QLineEdit* DbEdPoblacion;
  QLineEdit* DbCbProvincia;
  QLineEdit* DbEdTelefono;
  QLineEdit* DbEdMovil;
  QLineEdit* DbEdEmail;
  QLabel* LbSeguro;
  TklComboBox* CbSeguros;
  QLabel* LbTarifa;
  TklComboBox* CbTarifas;
  QLabel* LbPoliza;
  QLineEdit* DbEdPoliza;
  QLabel* LbCopago;
  TklComboBox* CbCopago;
  QLabel* LbCopagoPoliza;
  QLineEdit* DbEdCopagoPoliza;
  QLineEdit* DbEdMotivoc;
  QCheckBox* DbCbLopd;
  QLabel* ImageFoto;
  TklDBGrid* DbGridVisitas;
  QCheckBox* CbMisVisitas;
  QLabel* LbIns;
  QLabel* LbMod;
  QWidget* PanelSeguridad;
  QLabel* LbNoBorrar;
  QLabel* LbNoModificar;
  QLabel* LbObsNoModificar;
  QLabel* LbDocNoBorrar;

  // Tools.
  QWidget* PanelEtiquetas;
  QPushButton* BbEtiquetasVisita;
  QPushButton* BbEtiquetasPaciente;
  QPushButton* BbCpVisita;
  QPushButton* BbCpPaciente;
  QPushButton* BbLopd;
  QPushButton* BbEnviarSms;
  QPushButton* BbVerSms;
  QLabel* ImageSinFoto;
  QLabel* LbEmail;
  QLabel* LbEdadTitulo;
  bool swCpVis = false, swCpPax = false;

  TfagBrowse* fagBrowse;

  // ----- Lists and showing.
  void CargaListas();  // doctors, insurers, fees, province suggestions
  void CargaMedicos(bool activos);
  bool HayMedicosActivos() const { return !medicosActivos_.empty(); }
  void PreparaHerramientas();  // when shown: which tool buttons show
  // The visit record changed: time, number, age, audit, photo, insurer lists.
  void Muestra();
  void MuestraFoto();
  void ColocaLista();  // the visit list's columns after a resize
  QString HintVisitas(int column) const;

  // ----- The record.
  void EscribePendientes();  // the controls' pending values into the record
  void LeeHora();            // the time typed in DtpHora
  void PonHora(const QTime& t);
  // "9:5" reads 09:05; invalid when it cannot be read.
  static QTime TextoAHora(const QString& text);
  void DbEdHistoriaExit();
  // Leaving the history number: binds the patient when the number changed or a visit is new.
  void DbEdHistoriaSalida();
  void PonHistoria(int historia);
  void BuscarEnAgendaHoy();
  void BbModHistClick();
  void HabilitaNombres(bool enabled);
  bool PuedeModificarHistoria() const;
  void CbSegurosSelect(bool porUsuario);
  void CbTarifasSelect(bool porUsuario);
  void CbCopagoSelect();
  bool ValidaVisita();
  bool CompruebaPacienteNuevo();
  void AplicaSeguridad();
  void AjustaNombresTrasCarga();
  bool Modificable() const { return swEnabledAnt; }
  bool BloqueadaModificar() const { return bloqueoModificar_; }
  bool ObsBloqueadas() const { return bloqueoObs_; }

  // ----- Tools.
  void BbEtiquetasVisitaClick();
  void BbEtiquetasPacienteClick();
  void BbCpVisitaClick();
  void BbCpPacienteClick();
  void BbLopdClick();
  void BbEnviarSmsClick();
  // The photo click; a file name skips the picture dialog.
  void ImageFotoClick(const QString& fichero = {});
  void LbEmailClick();
  void LbEdadClick();
  // Label buttons across their panel, the custom-field buttons at the left.
  void ColocaBotonesEtiquetas();

 Q_SIGNALS:
  void PacienteMostrado(int historia, const QString& nombre);  // the history number bound a patient
  void TeclaBuscar(int comando);  // F1-F4 in the history number
  void SalidaIdVisita();          // the visit number typed for a new visit was left

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void CreaHerramientas();
  void MedicoDesplegado();
  int AnchoVisitas(int column) const;  // the width the visit list's column 0-3 needs for its text
  // True with a stored visit; else the box: `nueva` while a new visit is entered, otherwise
  // `sinVisita` and how to create one.
  bool ExigeVisitaGuardada(const QString& nueva, const QString& sinVisita);
  void ImprimeEtiquetas(bool deVisita);
  void AbreCamposPersonalizados(bool deVisita);

  Tdmv& dm_;
  bool swEnabledAnt = true;
  bool copagoVisible_ = false;
  bool bloqueoModificar_ = false;
  bool bloqueoObs_ = false;
  bool enHistoria_ = false;
  QTime horaActual_;
  std::vector<TklDataLink*> links_;
  std::vector<std::pair<int, QString>> medicos_, medicosActivos_, seguros_;
  std::vector<Tdmv::Tarifa> tarifas_;
};
