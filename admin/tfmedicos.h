#pragma once
// "Usuarios": the list of the program's users, with filters by type and activity.
#include <QDialog>

#include "admin/tdmmedicos.h"

class QToolButton;
class TklDBGrid;

class TfMedicos : public QDialog {
  Q_OBJECT
 public:
  explicit TfMedicos(QWidget* parent = nullptr);
  ~TfMedicos() override;

  TdmMedicos dm;

  QToolButton* SbNuevo;
  QToolButton* SbEditar;
  QToolButton* SbBorrar;
  QToolButton* SbSalir;
  QToolButton* SbTodos;
  QToolButton* SbMedicos;
  QToolButton* SbAdministrativos;
  QToolButton* SbActivos;
  TklDBGrid* DBGrid1;

  void SbNuevoClick();
  void SbEditarClick();
  void SbBorrarClick();
  void SetFiltro(const QString& filtro);
  void SbActivosClick();

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void Recargar();
  void RecargarTrasEditar();
  bool shown_ = false;
};

// "Cambiar mi contraseña": the password change of the logged-in user's own row, through the user
// editor. True when a new password was stored.
bool CambiarMiContrasena(QWidget* parent = nullptr);
