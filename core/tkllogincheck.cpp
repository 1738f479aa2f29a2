/*
 * Decides a login apart from its window. Load reads the administrator's hash, the try and expiry
 * limits of CONFIG row 1, the active users and the remembered user, so it must come first: Find,
 * Names and TryLogin only know the users it read. The window lists Names, preselects DefUserName
 * and calls CheckChosen as a name is picked. TryLogin rereads the chosen row and checks lock,
 * expiry, password and agenda rights, counting intentos down toward a lock. On success it fills
 * klConfig->Usuario, sets swMedicoOk and loggedId and logs, and SaveDefUser relies on those two
 * when the window closes.
 */
#include "core/tkllogincheck.h"

#include <algorithm>

#include "core/db/unitofwork.h"
#include "core/dbhelpers.h"
#include "core/msgbox.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/tklinifile.h"
#include "core/tkllog.h"
#include "core/tklpassword.h"

const QString TklLoginCheck::kAdministrador = QStringLiteral("Administrador");

namespace {
// A UACPWDFECHA equal to this date counts as never set: Expired and the expiry warning in TryLogin
// both skip it, as they skip an invalid date.
const QDate kNoDate(1899, 12, 30);

// A password that logged in with a hash of fewer iterations is stored again with today's count.
// Should the row be locked by another workstation, the next login tries again.
void Rehash(const QString& stored, const QString& text, const QString& sql, const SqlParams& key) {
  // Nothing is written for a hash already at kPasswordIterations, or for a value that is no hash
  // at all, since Iterations gives 0 for it.
  if (!PasswordNeedsRehash(stored)) return;
  // The new hash becomes the first parameter and the key values follow, so sql must place the hash
  // placeholder before those of its where clause.
  SqlParams params{HashPassword(text)};
  params.insert(params.end(), key.begin(), key.end());
  db::RunUnit(Tdm->Ibt, [&] { ExecMain(sql, params); }, nullptr);
}
}  // namespace

// An empty string both when the row cannot be read and when no password is set; TryLogin then
// accepts only an empty text.
QString TklLoginCheck::ReadAdminHash() {
  db::Query q(Tdm->Ibt);
  return ExecSql(q, "select pwdadm from config where id=1") ? q.Fields(0).AsString().trimmed() : QString();
}

// Copies the current row of q; moving the cursor is left to the caller, as Load's loop does.
TklLoginCheck::User TklLoginCheck::ReadUser(db::Query& q) {
  User u;
  u.id = q.FieldByName("ID").AsInt();
  u.nombre = q.FieldByName("NOMBRE").AsString();
  u.colegiado = q.FieldByName("COLEGIADO").AsString();
  u.especialidad = q.FieldByName("ESPECIALIDAD").AsString();
  u.tipo = q.FieldByName("TIPO").AsString();
  u.sinagenda = q.FieldByName("SINAGENDA").AsString();
  u.bloqueado = q.FieldByName("BLOQUEADO").AsString();
  u.contras = q.FieldByName("CONTRAS").AsString().trimmed();
  u.uacpwdfecha = q.FieldByName("UACPWDFECHA").AsDateTime();
  return u;
}

// Id is left to the callers. MedicoSw is true only for tipo "M" and SinagendaSw only for sinagenda
// "S"; any other value, empty included, gives false.
void TklLoginCheck::SetConfigUser(const User& u) {
  TklConfig::TUsuario& c = klConfig->Usuario;
  c.Nombre = u.nombre;
  c.NumColegiado = u.colegiado;
  c.Especialidad = u.especialidad;
  c.MedicoSw = u.tipo == QLatin1String("M");
  c.SinagendaSw = u.sinagenda == QLatin1String("S");
}

bool TklLoginCheck::AsientaUsuario(int id) {
  TklConfig::TUsuario& c = klConfig->Usuario;
  // The whole user is reset first so that nothing of a previously seated user survives; id -1 has
  // no medicos row and gets only the administrator's name.
  c = TklConfig::TUsuario();
  c.Id = id;
  if (id == -1) {
    c.Nombre = kAdministrador;
    return true;
  }
  db::Query q(Tdm->Ibt);
  // On a false ExecSql, klConfig->Usuario stays reset with only Id set.
  if (!ExecSql(q, "select * from medicos where id=?", {id})) return false;
  SetConfigUser(ReadUser(q));
  return true;
}

void TklLoginCheck::Load() {
  adminHash_ = ReadAdminHash();
  db::Query q(Tdm->Ibt);
  // When CONFIG row 1 cannot be read, uacmaxtry and uacpwdtimeout keep their earlier values, 0 at
  // first, which turns locking and expiry off.
  if (ExecSql(q, "select uacmaxtry,uacpwdtimeout from config where id=1")) {
    uacmaxtry = q.Fields(0).AsInt();
    uacpwdtimeout = q.Fields(1).AsInt();
  }
  // Each Load restarts the countdown that TryLogin decrements.
  intentos = uacmaxtry;
  users_.clear();
  // users_ is rebuilt, so pointers taken from Find or Reread before this call no longer hold.
  for (OpenQuery(q, SqlMedicosActivos()); !q.Eof(); q.Next()) users_.push_back(ReadUser(q));
  swMedicoOk = false;
  // 0 means no remembered user and -1 the administrator, as DefUserName reads it.
  defUser_ = TklIniFile(IniFileName()).ReadInteger("Config", "DefUser", 0);
}

QStringList TklLoginCheck::Names() const {
  QStringList n{kAdministrador};
  for (const User& u : users_) n << u.nombre;
  return n;
}

// Names compare exactly and the first match in users_ wins. The pointer lasts until users_
// changes, in Load or when Reread drops a user.
const TklLoginCheck::User* TklLoginCheck::Find(const QString& name) const {
  for (const User& u : users_)
    if (u.nombre == name) return &u;
  return nullptr;
}

QString TklLoginCheck::DefUserName() const {
  if (defUser_ == -1) return kAdministrador;
  // With nothing remembered, the administrator is preselected only when there are no users;
  // otherwise no name is, and a remembered id no longer among the active users also selects none.
  if (defUser_ == 0) return users_.empty() ? kAdministrador : QString();
  for (const User& u : users_)
    if (u.id == defUser_) return u.nombre;
  return {};
}

bool TklLoginCheck::Expired(const User& u) const {
  if (uacpwdtimeout == 0 || !u.uacpwdfecha.isValid() || u.uacpwdfecha.date() == kNoDate) return false;
  // Changed on day 0 with a timeout of 30, the password is accepted through day 30 and refused
  // from day 31; a timeout of 0 never expires.
  return QDate::currentDate() > u.uacpwdfecha.date().addDays(uacpwdtimeout);
}

const TklLoginCheck::User* TklLoginCheck::Reread(int id) {
  // The entry is refreshed in place so that the returned pointer points into users_; a row no
  // longer active, or now of tipo G, is removed from the list.
  const auto it = std::find_if(users_.begin(), users_.end(), [id](const User& u) { return u.id == id; });
  db::Query q(Tdm->Ibt);
  if (ExecSql(q, "select * from medicos where id=? and activo='S' and tipo<>'G'", {id})) {
    *it = ReadUser(q);
    return &*it;
  }
  users_.erase(it);
  return nullptr;
}

bool TklLoginCheck::CheckChosen(const QString& name) {
  const User* u = Find(name);
  // A name not in users_, the administrator's included, passes here; TryLogin checks it.
  return !u || CheckChosen(*u);
}

bool TklLoginCheck::CheckChosen(const User& u) {
  // Lock is checked before expiry, so a locked user with an expired password sees only the lock
  // message.
  if (u.bloqueado == QLatin1String("S")) {
    MsgAtencion(QStringLiteral("\n\nLa cuenta de %1 esta bloqueada por sobrepasar el número de intentos de acceso "
                               "permitidos.\n\nConsulte con el administrador para desbloquearla.\n\n")
                    .arg(u.nombre),
                MsgIcon::Information);
    return false;
  }
  if (Expired(u)) {
    ShowMessage(QStringLiteral("Su contraseña ha caducado.\n\nConsulte con el administrador para que le proporcione una "
                               "nueva contraseña."),
                QStringLiteral("Info"), MsgIcon::Information);
    return false;
  }
  return true;
}

void TklLoginCheck::Log(int user, bool ok) const {
  if (!klLog) return;
  // The action logged depends on the outcome and on whether the agenda runs: success writes 1, or
  // 32 under the agenda; failure writes 3, or 34.
  const bool agenda = klConfig && klConfig->Agenda.Exe;
  klLog->Usuario(user);
  klLog->Accion(ok ? (agenda ? 32 : 1) : (agenda ? 34 : 3));
  klLog->Post();
}

TklLoginCheck::Outcome TklLoginCheck::TryLogin(const QString& name, const QString& password) {
  TklConfig& cfg = *klConfig;
  if (name == kAdministrador) {
    // Another workstation may have given the administrator a password since the window opened.
    adminHash_ = ReadAdminHash();
    // An empty stored password accepts only the empty text; a new one is asked for afterwards.
    const bool ok = adminHash_.isEmpty() ? password.isEmpty() : VerifyPassword(password, adminHash_);
    // A wrong administrator password is never counted toward a lock; intentos counts users only.
    if (!ok) {
      Log(-1, false);
      MsgAtencion(QStringLiteral("\nContraseña incorrecta\n\n"));
      return Outcome::Retry;
    }
    // The key list is empty because the update names config row 1 itself.
    Rehash(adminHash_, password, QStringLiteral("update config set pwdadm=? where id=1"), {});
    cfg.Usuario.Id = -1;
    cfg.Usuario.Nombre = kAdministrador;
    cfg.Usuario.NumColegiado.clear();
    cfg.Usuario.MedicoSw = false;
    swMedicoOk = true;
    // loggedId -1 lets SaveDefUser remember the administrator, whom DefUserName maps back from -1.
    loggedId = -1;
    Log(-1, true);
    return Outcome::LoggedIn;
  }
  const User* listed = Find(name);
  // A name not in the list fails with no message and no log row.
  if (!listed) return Outcome::Retry;
  // The row as it is now: another workstation may have made the user inactive, locked him or
  // changed his password since the list was read.
  const User* u = Reread(listed->id);
  if (!u) {
    MsgAtencion(QStringLiteral("El usuario %1 ya no está activo y no puede entrar al programa.\n\nConsulte con el "
                               "administrador.")
                    .arg(name));
    return Outcome::Retry;
  }
  // A remembered user has not been through these checks when the window opened.
  if (!CheckChosen(*u)) return Outcome::Retry;
  cfg.Usuario.Id = u->id;
  // Users' hashes are made from the text padded with blanks to 15 characters, so the typed text is
  // padded the same way; the administrator's is not.
  if (!VerifyPassword(PadPassword(password), u->contras)) {
    Log(u->id, false);
    // With uacmaxtry 3, the first failure leaves 2 and says so, the second leaves 1 and warns, the
    // third reaches 0 and locks. The count belongs to the whole window, so failures on different
    // users share it.
    if (uacmaxtry != 0) {
      --intentos;
      if (intentos == 1) {
        MsgAtencion(QStringLiteral("Contraseña incorrecta. Si vuelve a equivocarse se bloqueará su cuenta."));
      } else if (intentos > 1) {
        MsgAtencion(QStringLiteral("Contraseña incorrecta. Le quedan %1 intentos").arg(intentos));
      } else {
        // The lock is written in its own unit, and the caller is told to end the program instead
        // of offering another try.
        db::InUnit(Tdm->Ibt, [&] { ExecMain("update medicos set bloqueado='S' where id=?", {u->id}); });
        MsgAtencion(QStringLiteral("\n\nSu cuenta ha sido bloqueada por sobrepasar el número de intentos de acceso "
                                   "permitidos.\n\nConsulte con el administrador para desbloquearla.\n\n"),
                    MsgIcon::Error);
        return Outcome::Terminate;
      }
    } else {
      MsgAtencion(QStringLiteral("\nContraseña incorrecta\n\n"));
    }
    return Outcome::Retry;
  }
  // Under the agenda, a user for whom this menusu query on miAgenda gives true is refused even
  // with the right password; no log row is written and swMedicoOk stays false.
  if (cfg.Agenda.Exe &&
      ExecMain("select * from menusu where idusu=? and opcion='miAgenda'", {u->id})) {
    MsgAtencion(QStringLiteral("Su usuario no tiene acceso a la agenda.\nSi cree que es incorrecto, contacte con el "
                               "administrador."));
    return Outcome::Retry;
  }
  // The rehash waits until every refusal is passed and uses the same padded text that was just
  // verified.
  Rehash(u->contras, PadPassword(password), QStringLiteral("update medicos set contras=? where id=?"), {u->id});
  SetConfigUser(*u);
  swMedicoOk = true;
  loggedId = u->id;
  Log(u->id, true);
  if (uacpwdtimeout != 0 && u->uacpwdfecha.isValid() && u->uacpwdfecha.date() != kNoDate) {
    // Days left are the timeout minus the days since the change: changed 20 days ago with a
    // timeout of 30 gives -20 + 30 = 10, so the warning shows; 16 or more stays silent.
    const qint64 left = QDate::currentDate().daysTo(u->uacpwdfecha.date()) + uacpwdtimeout;
    if (left <= 15)
      ShowMessage(QStringLiteral("Su contraseña caduca en %1 dias.\n\nEs IMPRESCINDIBLE que la cambie antes de que "
                                 "caduque, de lo contrario no podrá acceder al programa.\n\nUtilice la opción 'Menú' "
                                 "-> 'Cambiar mi contraseña' si tiene acceso a ella\no contacte con el administrador "
                                 "para que le proporcione una nueva contraseña")
                      .arg(left),
                  QStringLiteral("Info"), MsgIcon::Information);
  }
  return Outcome::LoggedIn;
}

void TklLoginCheck::SaveDefUser(bool remember) const {
  // Nothing is written unless a login succeeded. Remembering writes loggedId only when it differs;
  // forgetting clears DefUser to 0 only when it names this user, so another remembered user is
  // kept.
  if (!swMedicoOk) return;
  TklIniFile ini(IniFileName());
  if (remember && loggedId != defUser_) ini.WriteInteger("Config", "DefUser", loggedId);
  if (!remember && loggedId == defUser_) ini.WriteInteger("Config", "DefUser", 0);
}
