#pragma once
// The appointment book: the pages "Vista diaria" and "Vista semanal", each holding view tabs, and
// what the tabs share (the data module, the copy buffer, the web synchronisation state).
#include <QDate>
#include <QMainWindow>
#include <QStringList>
#include <memory>
#include <vector>

#include "agenda/tdma.h"

class QLabel;
class QTabWidget;
class TfAgbusqueda;
class TfAgenda;
class TfAgSemanal;
class Tfagapunte;

class TfAgendaTabs : public QMainWindow {
  Q_OBJECT
 public:
  // Settles nothing about the user: klConfig already holds the logged-in one.
  explicit TfAgendaTabs(QWidget* parent = nullptr);
  ~TfAgendaTabs() override;

  // Shows the window modally until it closes (clinora's openers).
  void Ejecuta();

  // Handed over by the visit window's "Buscar cita en agenda"; 0 and empty otherwise.
  int paramIdAgenda = 0;
  int paramHistoria = 0;
  QString paramNomMedico, paramNomPax;

  bool swClosing = false;
  std::unique_ptr<TCopyPaste> CopyPaste;
  QStringList slMsgYaSacado;  // agendas whose "no consultation day" warning was shown
  // citaria's web synchronisation runs (clinora's are the main window's, SyncPrincipal).
  TSyncNetcita sincro;
  bool swAgBusquedaCargadoAgendas = false;

  Tdma& dm() { return *dm_; }
  bool DesdeVisitas() const { return swDesdeVisitas_; }

  QTabWidget* PcPrincipal = nullptr;
  QWidget* TsDiario = nullptr;
  QWidget* TsSemanal = nullptr;
  QTabWidget* PcDiaria = nullptr;
  QTabWidget* PcSemanal = nullptr;
  QLabel* LbCerrando = nullptr;
  QLabel* SbPanel0 = nullptr;  // the practice
  QLabel* SbPanel1 = nullptr;  // progress of a synchronisation
  QLabel* SbPanel2 = nullptr;  // the version

  TfAgenda* AddTabDiaria();
  int DiariasCount() const;
  TfAgenda* Diaria(int i) const;
  void ChangeActiveTabCaption(QTabWidget* pc, const QString& text);
  void ChangeLastTabCaption(QTabWidget* pc, const QString& text);
  void CloseIfLastDiaria();
  void CargaAgendaDiaria(int agenda, const QDate& fecha);
  void CargaAgendaSemanal(int agenda, const QDate& fecha);
  void ClicDesdeBuscador(int agenda, int apunte, const QDate& fecha);
  // After a view changed appointments: the other tabs showing those agendas and dates reload or recount.
  void RefrescaAgenda(int agendaAnt, int agendaNueva, QWidget* vista, const QDate& fechaNueva, const QDate& fechaAnt);
  void ActivaIconoPegar();
  void DesactivaIconoPegar();
  void DesactivaIconoReservar();
  void ActivaBotonBuscar(bool down);
  // citaria's "close" message: refused without a word while a synchronisation runs.
  void CierraPorMensaje();

  // --- booking: the appointment window and the search window all tabs share, and the week page
  Tfagapunte& Apunte();
  TfAgbusqueda& Busqueda();
  // The search button of a view: the search window, or why there is none.
  void Buscar(bool hayAgendas);
  TfAgSemanal* AddTabSemanal();
  int SemanalesCount() const;
  TfAgSemanal* Semanal(int i) const;
  void CloseIfLastSemanal();
  // The hint of the views' icon for the patient handed over by the visit window.
  QString PistaDesdeVisitas() const;
  // A new tab's paste icon, while the buffer holds an appointment (the tab is not counted yet while it
  // is first shown).
  void MuestraIconoPegar(QLabel* icono) const;
  // The paste icons of every tab of both pages.
  std::vector<QLabel*> IconosPegar() const;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void Cierra();
  std::unique_ptr<Tdma> dm_;
  std::unique_ptr<Tfagapunte> apunte_;
  TfAgbusqueda* busqueda_ = nullptr;
  bool swDesdeVisitas_ = false;
  bool swCloseIfLastDiaria_ = false;
  bool mostrada_ = false;
  bool cerrada_ = false;
  bool swMsgClose_ = false;
};
