#pragma once
// The free-text form editor: edits the current row of the catalogue's dataset; the text is a copy
// written back by "Guardar".
#include <QDialog>

#include "core/report/formularioimpreso.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class TdmFormularios;
class TklDBRichEdit;

class TfFormularios2 : public QDialog {
  Q_OBJECT
 public:
  explicit TfFormularios2(TdmFormularios& dm, QWidget* parent = nullptr);
  ~TfFormularios2() override;

  QComboBox* CbTipo;
  QLineEdit* EdNombre;
  TklDBRichEdit* DbMemo;
  QCheckBox* CbPie;
  QCheckBox* CbLogo;
  QGroupBox* GbCampos;
  QListWidget* LbCampos;
  QPushButton* BbVer;
  QPushButton* BbGuardar;
  QPushButton* BbSalir;

  int Poscursor = 0;  // caret of the text when it last lost the focus
  FormularioImpreso frxReportFormulario;

  // Puts "[[key]]" at Poscursor.
  void InsertaCampo(const QString& clave);
  bool BbGuardarClick();
  // The preview of the form as it stands, with the check boxes' state.
  bool PreparaVista();
  void BbVerClick();

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void Cambio();
  TdmFormularios& dm_;
  bool textoCambiado_ = false;
  bool cargando_ = true;
};
