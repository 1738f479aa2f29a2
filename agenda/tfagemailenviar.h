#pragma once
// "Envío de correo electrónico": a five-page wizard that e-mails one day's appointments, from an HTML
// template of the templates folder or from a typed text.
#include <QDialog>
#include <vector>

#include "agenda/tdmemail.h"

class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;
class QTextBrowser;
class TklCheckListBox;
class TklProgressBar;

// A read-only HTML view of a stored e-mail that loads nothing: no scripts, no remote or local files.
QTextBrowser* NuevaVistaEmail(QWidget* parent);

class TfAgEmailEnviar : public QDialog {
  Q_OBJECT
 public:
  explicit TfAgEmailEnviar(QWidget* parent = nullptr);
  int Pagina() const;
  void Siguiente();
  void Anterior();
  void Enviar();
  void AlternaEnviar(int fila);
  void InsertaMarcador(const QString& marca);

  QStackedWidget* PcPaginas = nullptr;
  QLabel* LbErrores = nullptr;
  QDateEdit* DtpFecha = nullptr;
  TklCheckListBox* ClbMedicos = nullptr;
  QLineEdit* EdAsunto = nullptr;
  QRadioButton* RbPlantilla = nullptr;
  QRadioButton* RbTexto = nullptr;
  QListWidget* LbPlantillas = nullptr;
  QTextBrowser* WbVista = nullptr;
  QPlainTextEdit* MeTexto = nullptr;
  QWidget* PnPlantilla = nullptr;
  QWidget* PnTexto = nullptr;
  QTableWidget* DBGrid1 = nullptr;
  QPlainTextEdit* MeLog = nullptr;
  QLabel* LbResumen = nullptr;
  QLabel* LbEstado = nullptr;
  TklProgressBar* ProgressBar1 = nullptr;
  QPushButton *BbAnterior = nullptr, *BbSiguiente = nullptr, *SbEnviar = nullptr, *BbCancelar = nullptr,
              *BbSalir = nullptr;
  TEnvioEmails Envio;

 protected:
  void closeEvent(QCloseEvent* e) override;

 public:
  void reject() override;  // Esc: refused while sending, as closing is

 private:
  bool Comprueba(int pagina);
  void Entra(int pagina);
  void Resumen();
  void PintaFila(int i);
  std::vector<TMedicoEmail> agendas_, conCitas_;
  QString carpeta_;
  bool enviando_ = false;
  int posicion_ = 0;
};
