#pragma once
// The users of the program (MEDICOS rows of type "M" and "A"): the list and its filters, the new
// user's defaults, deleting, and what the user editor saves (visit-tab rights, password history,
// the doctor's agenda, the default desktop). Works on the main transaction.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/db/dataset.h"
#include "core/dbhelpers.h"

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

  // The list's actions. A refusal returns false with its text in *error, for the window to show.
  bool Nuevo(QString* error = nullptr);
  bool PuedeEditar(QString* error = nullptr);
  // Deleting the current user: what may be done, with the text the window shows for it (the refusal,
  // or the visits that keep the user, who can only be made inactive).
  enum class Baja { Nada, NoAdministrador, ConVisitasInactivo, ConVisitas, Eliminable };
  Baja CompruebaBaja(QString* texto);
  bool Inactivar(QString* error);
  // Deletes the user, his agenda when he is a doctor, his agenda accesses and settings; commits.
  bool Eliminar(QString* error);

  // The visit-window tab rights: ten "S"/"N", older shorter values widened.
  static constexpr int kPermisos = 10;
  static QString WidenPermisos(const QString& permisos);

  // The editor.
  void FixSwitches();  // LOPDSW, SINAGENDA, SWFIRMA other than "S"/"N" become "N" (posted)
  bool NeedsAgenda();
  static QStringList Especialidades(const QStringList& actuales);
  // The editor's choices, by name: report, print and clinical-history layouts, companies.
  static IdNombres Informes();
  static IdNombres Impresos();
  static IdNombres HistoriasClinicas();
  static IdNombres Empresas();
  // "Guardar", with the default desktop of a user who has none. firma: the picture shown
  // (empty = none); not given = leave IMGFIRMA as it is. *error: why it was refused or failed.
  enum class Guardado { Hecho, Rechazado, Fallo };
  Guardado Guardar(const QString& permisos, const std::optional<QByteArray>& firma, int idEmpresa, QString* error);
  // After "Guardar": a doctor who needs an agenda gets one (Creada; NoCreada with *error when that
  // failed); Sobra: the user has an agenda he should no longer have, for the window to ask about.
  enum class Agenda { Igual, Creada, NoCreada, Sobra };
  Agenda RevisaAgenda(QString* error);
  void BorrarAgenda();  // the current user's agenda and appointments; commits
  // The new password hash of the current row, rotating the four earlier ones. A row not yet
  // stored keeps it until "Guardar".
  void AplicarContrasena(const QString& hash);
  QStringList HistorialContrasenas();  // CONTRAS, UACPWD2..5 as stored
  void Desbloquear();

  bool TieneAgenda(int id);

  // The administrator's password hash (CONFIG row 1, made when missing; a failure raises) and its
  // change from `anterior`, the hash read before; committed. False with *error when another
  // workstation changed it meanwhile or the write failed.
  static QString ContrasenaAdministrador();
  static bool GuardaContrasenaAdministrador(const QString& anterior, const QString& hash, QString* error);

 private:
  void EscritorioPorDefecto(int id);
  bool CrearAgenda(int id, QString* error);
};
