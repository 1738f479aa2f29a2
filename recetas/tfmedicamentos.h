#pragma once
// The user's own list of medicine names, for the picker of the prescription text.
#include <QDialog>
#include <vector>

#include "recetas/tdmrecetas.h"

class QListWidget;
class QPushButton;

class TfMedicamentos : public QDialog {
  Q_OBJECT
 public:
  explicit TfMedicamentos(QWidget* parent);

  QListWidget* DBGrid1;
  QPushButton *SbNuevo, *SbEdit, *SbBorrar, *SbSalir;

  void acNuevoExecute();
  void acEditExecute();
  void acBorrarExecute();

 protected:
  void done(int r) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  // Reloads the list on the first row named `nombre` (the first row when none).
  void Carga(const QString& nombre = QString());
  const TMedicamento* Actual() const;
  std::vector<TMedicamento> lista_;
};
