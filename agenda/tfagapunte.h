#pragma once
// "Apunte": one appointment, new or existing, as the day and week views hand it over. It looks up
// the patient, checks the entry one item after the other and saves through the data module, which
// checks the slot again (a new booking) or that nobody changed the row meanwhile (an edit).
#include <QDialog>
#include <vector>

#include "agenda/tdma.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TklComboBox;
class TklEditNum;

class Tfagapunte : public QDialog {
  Q_OBJECT
 public:
  explicit Tfagapunte(Tdma& dm, QWidget* parent = nullptr);
  ~Tfagapunte() override;

  // The row to edit: `nuevo` a row to insert (agenda, date, time, duration and PRIMERA filled),
  // otherwise the appointment as read.
  void Prepara(const TApunte& a, bool nuevo);
  // The duration list: the minutes offered and the one chosen (added when missing).
  void LlenaDuraciones(const std::vector<int>& minutos, int tiempo);

  // Set by the opener before showing; Modificado holds the saved appointment's id afterwards (0:
  // nothing saved).
  int Modificado = 0;
  QWidget* ComponenteFoco = nullptr;
  bool swFueraDeHorario = false;
  // The save found the slot taken, or the row changed by someone else: the opener rebuilds its view.
  bool swHuecoOcupado = false;
  bool swConflicto = false;

  const TApunte& Apunte() const { return apunte_; }
  bool Nuevo() const { return nuevo_; }

  QLineEdit* DbEdHist;
  QToolButton* SbBuscar;
  QLineEdit* DbEdNombre;
  QLineEdit* DbEdApp1;
  QLineEdit* DbEdApp2;
  QLineEdit* DbEdMovil;
  QLineEdit* DbEdTelefono;
  QLineEdit* DbEdEmail;
  TklComboBox* CbSeguro;
  QCheckBox* CbPrimera;
  QLineEdit* DbEdMotivo;
  QPlainTextEdit* MemoObs;
  QFrame* PnDuracion;
  QComboBox* CbTiempo;
  QDateEdit* DtFecha;
  TklEditNum* EdHora;
  TklEditNum* EdMin;
  QLabel* LbEdad;
  QFrame* PnPoliza;
  QLineEdit* EdPoliza;
  QToolButton* SbCopiarPoliza;
  QGroupBox* GbCreada;
  QGroupBox* GbModificada;
  QLabel* LbCreada;
  QLabel* LbModificada;
  QLabel* LbNotaFueraHorario;
  QPushButton* BbEnviarSms;
  QPushButton* BbVerSms;
  QPushButton* BbVerEmail;
  QPushButton* BbGuardar;
  QPushButton* BbSalir;

  // The actions of the window, callable from tests.
  void SalirHistoria();  // leaving the history field
  void EligePaciente(int historia);  // a patient chosen in a look-up
  void Guardar();
  void EnviarSms();
  void VerSms();
  void VerEmail();
  void CopiarPoliza();

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void CreaControles();
  void Muestra();
  void Buscar(int tipo);
  // The row as the controls hold it.
  TApunte Recoge() const;

  Tdma& dm_;
  TApunte apunte_;
  TApunte original_;
  bool nuevo_ = false;
  int seguroSinLista_ = 0;
  QString obsMostradas_;  // the notes as the memo showed them  // a stored insurer the list does not hold, kept unless changed
};
