#pragma once
// "Comprobación de pacientes nuevos": compares a patient being entered as new with the existing
// patients that share data with it (a dataset the caller opened) and returns the choice.
#include <QColor>
#include <QDialog>
#include <QPixmap>
#include <QString>
#include <map>

namespace db {
class DataSet;
}  // namespace db

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;

class TfPacientesCheck : public QDialog {
  Q_OBJECT
 public:
  // paciente: the caller's dataset whose current row is the new patient; candidatos: the caller's
  // open dataset of the existing patients to compare, which the window moves through.
  TfPacientesCheck(db::DataSet& paciente, db::DataSet& candidatos, QWidget* parent = nullptr);
  ~TfPacientesCheck() override;

  // The chosen candidate's HISTORIA; -1 = the patient is new; 0 = cancelled.
  int Retorno = 0;

  QLabel* LbNota;
  QGroupBox* GbActual;
  QGroupBox* GbCandidato;
  QLabel* ImgFoto;
  QLabel* LbContador;
  QWidget* DBNavigator1;
  QToolButton* SbAnterior;
  QToolButton* SbSiguiente;
  QPushButton* BbNueva;
  QPushButton* BbSeleccionar;
  QPushButton* BbCancelar;

  // Shows the current candidate: counter, photo and texts, green where equal to the new patient.
  void MuestraCandidato();
  void Anterior();
  void Siguiente();

  // For tests and callers: the texts shown, by column name.
  QString TextoActual(const QString& campo) const;
  QString TextoCandidato(const QString& campo) const;
  QColor ColorCandidato(const QString& campo) const;
  QString Contador() const;
  bool NavegadorVisible() const;
  bool FotoVacia() const { return sinFoto_; }

  static const QColor kIgual;

  // A column's text as the window shows it (birth date dd/mm/yyyy, zero date empty).
  static QString TextoCampo(db::DataSet& ds, const QString& campo);
  static QPixmap SinFoto(const QSize& size);

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  QGroupBox* Panel(const QString& titulo, bool candidato, std::map<QString, QLineEdit*>& textos);
  void MuestraFoto();
  db::DataSet& candidatos_;
  std::map<QString, QLineEdit*> actual_, candidato_;
  bool shown_ = false;
  bool sinFoto_ = true;
};
