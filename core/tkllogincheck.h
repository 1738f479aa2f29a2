#pragma once
// The rules of the login, apart from its window: users offered, lock after failed tries, password
// expiry and its warning, agenda rights in citaria, the remembered user and the log rows.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

namespace db {
class Query;
}

class TklLoginCheck {
 public:
  struct User {
    int id = 0;
    QString nombre, colegiado, especialidad, tipo, sinagenda, bloqueado, contras;
    QDateTime uacpwdfecha;
  };
  enum class Outcome { LoggedIn, Retry, Terminate };

  static const QString kAdministrador;  // "Administrador"

  // Reads the administrator's password state, the policy and the active users.
  void Load();
  QStringList Names() const;  // "Administrador" first, then the users by name
  bool AdminHasPassword() const { return !adminHash_.isEmpty(); }
  const User* Find(const QString& name) const;  // null for the administrator or an unknown name

  // The remembered user of the ini file ([Config] DefUser) and the name it selects ("" for none).
  int DefUser() const { return defUser_; }
  QString DefUserName() const;

  // Lock and expiry checks of a chosen user; shows the refusal and returns false.
  bool CheckChosen(const QString& name);
  // "Aceptar": checks the chosen user again, then the password. Shows every message, writes the
  // log, fills TklConfig on success.
  Outcome TryLogin(const QString& name, const QString& password);
  // Fills klConfig's user from the row of user id (a user handed over by another program of this
  // account); the administrator by name. False when the row is gone.
  static bool AsientaUsuario(int id);
  // What the window does when it closes: remembers or forgets the user.
  void SaveDefUser(bool remember) const;

  int intentos = 0, uacmaxtry = 0, uacpwdtimeout = 0;
  bool swMedicoOk = false;
  int loggedId = 0;

 private:
  static QString ReadAdminHash();
  static User ReadUser(db::Query& q);
  static void SetConfigUser(const User& u);
  // The user's row read again; null, and the user dropped from the list, when he may no longer log in.
  const User* Reread(int id);
  bool CheckChosen(const User& u);
  bool Expired(const User& u) const;
  void Log(int user, bool ok) const;
  std::vector<User> users_;
  QString adminHash_;
  int defUser_ = 0;
};
