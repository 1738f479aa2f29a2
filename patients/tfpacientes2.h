#pragma once
// "Nuevo paciente" / "Editar paciente": the editor of one patient of the list's data module.
#include <QDialog>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class Tdmpax;
class TklComboBox;
class TklEdFecha;
class TklEditNum;
class TfrArchivos;

namespace db {
class DataSet;
}

class TfPacientes2 : public QDialog {
  Q_OBJECT
 public:
  explicit TfPacientes2(Tdmpax& dm, QWidget* parent = nullptr);
  ~TfPacientes2() override;

  bool swAlta = false;        // creating a new patient (set by the opener)
  bool swModificado = false;  // something was changed (read by the opener)
  int idDocumentosCargados = 0;

  QTabWidget* PageControl1;
  QWidget* TsPaciente;
  QWidget* TsObservaciones;
  QWidget* TsDocumentos;
  QWidget* TsEtiquetas;
  QWidget* TsFoto;

  TklEditNum* EdHistoria;
  QLineEdit* EdNombre;
  QLineEdit* EdApp1;
  QLineEdit* EdApp2;
  TklEdFecha* EdFnaci;
  QLabel* LbEdad;
  QComboBox* CbSexo;
  QComboBox* CbGs1;
  QComboBox* CbGs2;
  QLineEdit* EdDni;
  QLineEdit* EdProfesion;
  QLineEdit* EdDireccion;
  QLineEdit* EdDireccion2;
  QLineEdit* EdCp;
  QLineEdit* EdPoblacion;
  QLineEdit* EdProvincia;
  QLineEdit* EdTelefono;
  QLineEdit* EdMovil;
  QToolButton* SbSms;
  QLabel* LbEmail;
  QLineEdit* EdEmail;
  TklComboBox* CbSeguro;
  QLineEdit* EdPoliza;
  QLabel* LbBaremo;
  TklComboBox* CbBaremo;
  QCheckBox* CbLopd;
  QCheckBox* CbLopdno;
  QCheckBox* CbDesactivado;
  QPlainTextEdit* MemoObs;
  TfrArchivos* FrArchivos;
  QPushButton* BbEtiquetas;
  QLabel* ImgFoto;
  QPushButton* BbSelFoto;
  QPushButton* BbBorrarFoto;
  QPushButton* BbGuardar;
  QPushButton* BbSalir;
  QPushButton* BbCp;

  // Prepares the controls (done when shown; tests may call it first).
  void FormShow();
  void LimpiaCampos();
  void CargaCampos();
  void GuardaCampos(db::DataSet& ds);
  // Fills "Baremo" with the insurer's fee schedules; shown only when there is one.
  void CargaTarifas(int seguro);
  bool CompruebaHistoria();  // exit check of the number: false when it is taken
  int HistoriaTecleada() const;  // 0 when the text is no number
  void ProponeHistoria();    // the next free number, with the focus
  void ActualizaEdad();
  bool acGuardarExecute();
  void BbCpClick();
  void LbEmailClick();
  void BbEtiquetasClick();
  bool SeleccionaFoto(const QString& fileName);  // "" asks with the file dialog
  void BbBorrarFotoClick();
  // Loads the patient's documents when the frame holds another patient's.
  void CargaDocumentos();
  // The frame's delete with the lock check and log 28.
  void EliminaDocumento();

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void MuestraPestanas(bool todas);
  // The text edits and their columns.
  std::vector<std::pair<QLineEdit*, const char*>> CamposTexto() const;
  void Modificado();
  Tdmpax& dm_;
  bool prepared_ = false;
  bool loading_ = false;
  bool fotoCambiada_ = false;  // chosen or removed and not stored yet
};
