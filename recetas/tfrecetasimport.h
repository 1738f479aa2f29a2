#pragma once
// "Importar fichero XML de recetas": the four-page wizard that adds a batch of official numbers to
// a doctor's pool.
#include <QDialog>
#include <vector>

#include "recetas/tdmrecetas.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

class TfRecetasImport : public QDialog {
  Q_OBJECT
 public:
  explicit TfRecetasImport(QWidget* parent);

  QStackedWidget* PageControl1;
  QLineEdit* EdFichero;
  QToolButton* SbFichero;
  QPlainTextEdit* MeResumen;
  QLabel *LbBusqueda, *LbMedico, *LbResultado;
  QPushButton *BbAnterior, *BbSiguiente, *BbSalir;

  TConjuntoRecetas Conjunto;
  bool NoSePuedeSeguir = false;
  int idMedico = 0;  // the matched doctor

  void BbSigClick();
  void BbAntClick();

 private:
  bool LeeFichero();
  void BuscaMedico();
  void ImportarFichero();
  void Botones();
  std::vector<TMedicoImport> medicos_;
};
