#pragma once
// "Agenda web": the queue's history with its clean-up, each agenda's web user, password and switch,
// the service address, and the resynchronisation of one agenda. Opened from clinora's menu.
#include <QDialog>
#include <vector>

#include "agenda/tdmnetcita.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QToolBar;

class TfNetcita : public QDialog {
  Q_OBJECT
 public:
  explicit TfNetcita(QWidget* parent = nullptr);
  ~TfNetcita() override;

  // The open window, told when a run starts and ends.
  static TfNetcita* Abierta;
  void SincStart();
  void SincStop();

  void CargaHistorial();
  void CargaAgendas();

  QTabWidget* PageControl1 = nullptr;
  QToolBar* ToolBar1 = nullptr;
  QAction *acEliminarSincronizados = nullptr, *acEliminarErrores = nullptr, *acEliminarPendientes = nullptr,
          *acSincronizar = nullptr, *acRecargar = nullptr, *acSalir = nullptr;
  QComboBox* CbFiltro = nullptr;
  QTableWidget* DBGridHistorial = nullptr;
  QTableWidget* DBGridAgendas = nullptr;
  QGroupBox* GbAgenda = nullptr;
  QLineEdit* EdUsuario = nullptr;
  QLineEdit* EdPwd = nullptr;
  QCheckBox* CbActivar = nullptr;
  QPushButton* BbEditar = nullptr;
  QPushButton* BbGuardar = nullptr;
  QPushButton* BbSincronizar = nullptr;
  QLineEdit* EdUrl = nullptr;
  QPushButton* BbGuardarUrl = nullptr;
  QProgressBar* PbSinc = nullptr;
  QLabel* LbEstado = nullptr;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void Borra(int status, const QString& pregunta);
  void MuestraAgenda();
  void GuardaAgenda();
  void GuardaUrl();
  void Resincroniza();
  void Cambio();
  Tdmnetcita dm_;
  std::vector<TAgendaWeb> agendas_;
  bool cargando_ = false;
};
