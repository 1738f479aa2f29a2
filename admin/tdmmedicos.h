#pragma once
// The users of the program (MEDICOS rows of type "M" and "A"): the list and its filters, the new
// user's defaults, deleting, and what the user editor saves (visit-tab rights, password history,
// the doctor's agenda, the default desktop). Works on the main transaction.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/db/dataset.h"

class TdmMedicos {
 public:
  TdmMedicos();

  // The row the editor edits is the current row of this dataset.
  db::DataSet Ibds;
  QString filtro = QStringLiteral("T");  // "T" all, "M" doctors, "A" administrative
  bool soloActivos = true;

  static QString SqlLista(const QString& filtro, bool soloActivos);
  void Cargar();
  void AbrirUsuario(int id);  // only that row, as "Cambiar mi contraseña" needs it

  static bool EsAdministrador();
  bool EsPropio();  // the current row is the logged-in user

  // The list's actions; each shows its own refusals. Eliminar asks before deleting.
  bool Nuevo();
  bool PuedeEditar();
  void Eliminar();

  // The visit-window tab rights: ten "S"/"N", older shorter values widened.
  static constexpr int kPermisos = 10;
  static QString WidenPermisos(const QString& permisos);

  // The editor.
  void FixSwitches();  // LOPDSW, SINAGENDA, SWFIRMA other than "S"/"N" become "N" (posted)
  bool NeedsAgenda();
  static QStringList Especialidades(const QStringList& actuales);
  // "Guardar": false when refused (the message was shown) or failed. firma: the picture shown
  // (empty = none); not given = leave IMGFIRMA as it is.
  bool Guardar(const QString& permisos, const std::optional<QByteArray>& firma, int idEmpresa);
  // The new password hash of the current row, rotating the four earlier ones. A row not yet
  // stored keeps it until "Guardar".
  void AplicarContrasena(const QString& hash);
  QStringList HistorialContrasenas();  // CONTRAS, UACPWD2..5 as stored
  void Desbloquear();

  bool TieneAgenda(int id);

  // The administrator's password hash (CONFIG row 1, made when missing) and its change; a
  // failure raises.
  static QString ContrasenaAdministrador();
  static void GuardaContrasenaAdministrador(const QString& hash);

 private:
  void EscritorioPorDefecto(int id);
  bool CrearAgenda(int id);
  void BorrarAgenda(int id, const QString& nombre);
};
