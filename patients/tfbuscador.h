#pragma once
// "Buscador de párrafos": searches the report paragraphs of every visit for words or a phrase and
// opens a found paragraph in the visit window. Modeless: the visit window creates it once and it
// frees itself when closed. The search runs on a worker thread with an attachment of its own; the
// matches reach the list as they are found, and "Cancelar" keeps those found so far.
#include <QDialog>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "patients/tdmbuscador.h"

class QAbstractTableModel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QStatusBar;
class QSystemTrayIcon;
class QTableView;
class TfrFechas;
class TklComboBox;
class TklProgressBar;

class TfBuscador : public QDialog {
  Q_OBJECT
 public:
  explicit TfBuscador(QWidget* parent = nullptr);
  ~TfBuscador() override;

  // Set by the opener: the history number the visit window shows (0: none), and loading a visit
  // at a paragraph (the visit window's ClicDesdeBuscador).
  std::function<int()> Historia;
  std::function<void(int idVisita, int idRes)> CargarVisita;

  struct Fila : ParrafoEncontrado {
    QString nommed, nompar;  // empty when the doctor or kind is not in the lists
  };
  const std::vector<Fila>& Resultados() const { return cds_; }
  bool swProcesando() const { return procesando_; }
  bool swCancelado() const { return cancelar_.load(); }
  QStringList Palabras;
  int P2Width = 880, P2Height = 450;

  void BbBuscarClick();
  void BbCancelarClick();
  void BbNuevaClick();
  void BbCargarClick();

  // Controls.
  QStackedWidget* Pc1;
  QWidget* TsCriterios;
  QWidget* TsResultados;
  TklComboBox* CbMedico;
  TfrFechas* frFechas;
  TklComboBox* CbParrafo;
  QLineEdit* EdTexto;
  QRadioButton* RbTodas;
  QRadioButton* RbAlguna;
  QRadioButton* RbFrase;
  QRadioButton* RbTodos;
  QRadioButton* RbActual;
  QPushButton* BbBuscar;
  QTableView* DbGrid;
  TklProgressBar* Pb;
  QPushButton* BbNueva;
  QPushButton* BbCancelar;
  QPushButton* BbCargar;
  QStatusBar* StatusBar1;
  QSystemTrayIcon* TrayIcon1 = nullptr;  // only where the desktop has a tray

 Q_SIGNALS:
  void BusquedaTerminada();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  void reject() override;

 private:
  struct Buzon;
  void MuestraPagina(QWidget* page);
  void Recoge();  // takes what the worker left in the mailbox
  void Termina(bool cancelado, const QString& error);
  void AvisoBandeja();
  QString TextoEncontrados() const;

  std::vector<std::pair<int, QString>> medicos_, parrafos_;
  std::vector<Fila> cds_;
  QAbstractTableModel* modelo_;
  bool procesando_ = false;
  std::atomic<bool> cancelar_{false};
  std::shared_ptr<Buzon> buzon_;
  std::thread hilo_;
};
