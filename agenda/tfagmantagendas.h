#pragma once
// "Agendas" of the views' "Configuración": who may open an agenda, its fixed weekly schedule, its
// dated schedules ("horario aleatorio") and its notes. The window edits a copy of the agenda row:
// nothing reaches the database but through the saves.
#include <QDate>
#include <QDialog>
#include <array>

#include "agenda/tdmagendas.h"

class QCheckBox;
class QAction;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class QTimeEdit;
class QWidget;
class TfrCalendario;

class TfagMantagendas : public QDialog {
  Q_OBJECT
 public:
  explicit TfagMantagendas(QWidget* parent = nullptr);
  ~TfagMantagendas() override;

  bool swRecargar = false;  // something was saved that the views must reload

  // The hours of a block: start, end, interval list.
  struct Horas {
    QTimeEdit* ini;
    QTimeEdit* fin;
    QComboBox* intervalo;
  };

  QTabWidget* PageControl1;
  QWidget *TsAgendas, *TsUsuarios, *TsHorarioFijo, *TsAleatorio, *TsObs;
  // "Agendas"
  QGroupBox* GbAgendas;
  QTableWidget* DBGridAgendas;
  // "Usuarios"
  QLabel* LbUsuarios;
  QListWidget* ClbUsuarios;
  QPushButton* BbGuardaAccesos;
  // "Horario fijo": per weekday (0 Monday) its box and its panel
  std::array<QCheckBox*, 7> CbDia;
  std::array<QWidget*, 7> PnDia;
  std::array<Horas, 7> FijoManana, FijoTarde;
  QPushButton* BbGuardarHorario;
  // "Horario aleatorio"
  TfrCalendario* frCal;
  QPushButton* BbNuevo;
  QPushButton* BbVer;
  QPushButton* BbGuardar;
  QPushButton* BbCancelar;
  QGroupBox* PnFechas;
  QDateEdit* DtpDesde;
  QDateEdit* DtpHasta;
  QGroupBox* PnDias;
  std::array<QCheckBox*, 7> CbAl;
  QGroupBox* RgOpcion;
  QRadioButton* RbNoPasa;
  QRadioButton* RbSiPasa;
  QGroupBox* PnHorario;
  Horas AlManana, AlTarde;
  QMenu* PumDia;
  QAction *miNoPasa, *miPasaOtro, *miPasa, *miEliminar;
  // "Observaciones"
  QPlainTextEdit* MemoObs;

  int IdAgenda() const { return agenda_.id; }
  // Chooses the agenda of the other pages (its row in the "Agendas" page).
  void SeleccionaAgenda(int id);
  void CambiaPagina(int indice);

  void BbGuardaAccesosClick();
  void BbGuardarHorarioClick();
  // Leaving a page with unsaved changes asks; Yes saves, No discards them.
  void CompruebaCambios(int pagina);

  // The month grid: cell states "FIJO", "FESTIVO", "S", "N" or "".
  void CargaMes();
  QString Estado(const QDate& fecha) const;
  // A press on a day (right: its menu, when the schedules right allows).
  void PulsaDia(const QDate& fecha, Qt::MouseButton boton);
  // What the day's menu offers for the last right press.
  QList<QAction*> EntradasMenu() const;
  void miNoPasaClick();
  void miPasaClick();
  void miPasaOtroClick();
  void miEliminarClick();
  void BbNuevoClick();
  void BbGuardarClick();
  void BbCancelarClick();
  void BbVerClick();

 protected:
  void done(int r) override;

 private:
  void CargaAgendas();
  void MuestraAgenda();
  void MuestraHorarioFijo();
  void CargaUsuarios();
  void LeeHorarioFijo(TdmAgendas::Agenda& a) const;
  void GuardaObsSiCambia();
  void RestauraBotones();
  void MuestraPanelHorario(const QDate& fecha, const TdmAgendas::Bloque& m, const TdmAgendas::Bloque& t, bool activo);
  bool CeldaDe(const QDate& fecha, int* i, int* j) const;

  QList<TdmAgendas::Persona> agendas_;
  TdmAgendas::Agenda agenda_;   // the row as stored
  bool fijoCambiado_ = false, accesosCambiados_ = false, cargando_ = false;
  int paginaActual_ = 0;
  // The month: each cell's hours.
  std::array<std::array<std::pair<TdmAgendas::Bloque, TdmAgendas::Bloque>, 8>, 7> horas_{};
  // The day of the last right press, and its row (-1 none).
  QDate fechaMenu_;
  int idMenu_ = -1;
  int idEdicion_ = -1;  // the "S" row whose hours are being changed
  bool editando_ = false;   // a range or a date is being entered
  bool rango_ = false;      // ... a range ("Fechas" shown)
};
