#pragma once
// "Agendas" of the "Maestros" menu: the agendas that belong to no doctor (and, to look at, the
// doctors'), with their editor "Nueva agenda" / "Editar agenda".
#include <QDialog>

#include "agenda/tdmagendas.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QToolButton;

class TfAgendasNomedIntro : public QDialog {
  Q_OBJECT
 public:
  explicit TfAgendasNomedIntro(QWidget* parent = nullptr);

  bool swAlta = true;       // creating
  bool swGuardado = false;  // closed with "Guardar"
  int idAgenda = 0;         // the row edited; the new agenda after "Guardar"

  QLineEdit* EdNombre;
  QComboBox* CbEspecialidad;
  QToolButton* SbAyuda;
  QPushButton* BbGuardar;
  QPushButton* BbSalir;

  void BbGuardarClick();

 protected:
  void showEvent(QShowEvent* e) override;
};

class TfAgendasNomed : public QDialog {
  Q_OBJECT
 public:
  explicit TfAgendasNomed(QWidget* parent = nullptr);
  ~TfAgendasNomed() override;

  QToolButton* SbNuevo;
  QToolButton* SbEditar;
  QToolButton* SbBorrar;
  QToolButton* SbSalir;
  QToolButton* SbTodas;
  QToolButton* SbMedicos;
  QToolButton* SbOtras;
  QTableWidget* DBGrid1;

  void SbNuevoClick();
  void SbEditarClick();
  void SbBorrarClick();
  void SetFiltro(const QString& filtro);  // "T", "M", "G"
  QString Filtro() const { return filtro_; }
  // The rows shown.
  const QList<TdmAgendas::FilaMedico>& Filas() const { return filas_; }
  void Selecciona(int id);

 protected:
  void done(int r) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void Recargar(int id = 0);
  const TdmAgendas::FilaMedico* Actual() const;
  QList<TdmAgendas::FilaMedico> filas_;
  QString filtro_ = QStringLiteral("G");
};
