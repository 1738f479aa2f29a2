#pragma once
// "Nuevo usuario" / "Editar usuario": the editor of the current row of the user list.
#include <QDialog>
#include <optional>
#include <vector>

#include "core/dbhelpers.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;
class TdmMedicos;
class TklComboBox;
class TklDataLink;
class TklDBRichEdit;

class TfMedicos2 : public QDialog {
  Q_OBJECT
 public:
  explicit TfMedicos2(TdmMedicos& dm, QWidget* parent = nullptr);
  ~TfMedicos2() override;

  bool swOnShow = false;  // the boxes are being filled

  QLabel* ImgTipo;
  QLineEdit* EdNombre;
  QLineEdit* EdDni;
  QCheckBox* CbActivo;
  QGroupBox* RgTipo;
  QRadioButton* RbMedico;
  QRadioButton* RbAdministrativo;
  QTabWidget* PageControl1;
  QWidget* TsMedicos;
  QWidget* TsSeguridad;
  QWidget* TsLopd;
  QWidget* TsFirma;
  QWidget* TsFacturacion;
  QWidget* TsRecetas;
  QComboBox* CbEspecialidad;
  QToolButton* SbInfoEspecialidad;
  QLineEdit* EdColegiado;
  TklComboBox* CbInforme;
  TklComboBox* CbImpreso;
  TklComboBox* CbHistcli;
  QCheckBox* CbSinagenda;
  QPushButton* BbPass;
  QLabel* LbFechaPwd;
  QPushButton* BbDesbloquear;
  QPushButton* BbAccesoMenu;
  QGroupBox* GbPermisos;
  QCheckBox* CbPermiso[10];
  QLabel* LbLopdInfo;
  QCheckBox* CbLopdsw;
  QPushButton* BbEditarLopd;
  TklDBRichEdit* DbreLopd;
  QCheckBox* CbSwfirma;
  QLabel* ImgFirma;
  QPushButton* BbSelFirma;
  QPushButton* BbBorrarFirma;
  TklComboBox* CbEmpresa;
  QCheckBox* CbTiporeceta;
  QGroupBox* GbPrescriptor;
  QLineEdit* EdDireccion;
  QLineEdit* EdCp;
  QLineEdit* EdPoblacion;
  QLineEdit* EdEmail;
  QLineEdit* EdTelefono;
  QPushButton* BbGuardar;
  QPushButton* BbSalir;

  // Prepares the controls from the row (done when shown; callers that do not show call it).
  void FormShow();
  bool NeedsAgenda();
  QString Permisos() const;  // the ten boxes
  bool BbGuardarClick();
  bool BbPassClick();
  void BbDesbloquearClick();
  void BbAccesoMenuClick();
  // The signature picture from a file: a .bmp as it is, other pictures converted to a bitmap.
  bool CargarFirma(const QString& fileName);
  void BorrarFirma();
  void EditarLopd();

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;

 private:
  void MostrarTipo();
  void MostrarFirma();
  void FlushLinks();
  void Bloquear();
  TklDataLink* Link(QWidget* control);
  void BindEdit(QLineEdit* edit, const QString& field, bool upper);
  void BindCheck(QCheckBox* box, const QString& field, const QString& on, const QString& off);
  void BindLookup(TklComboBox* combo, const QString& field, const IdNombres& filas);

  TdmMedicos& dm_;
  std::vector<TklDataLink*> links_;
  std::optional<QByteArray> firma_;  // set when the picture was changed here
  bool prepared_ = false;
  bool closing_ = false;
};
