#pragma once
// What the web-agenda window reads and writes: the queue's history and its clean-up, each agenda's
// web user, password and switch, the service address, and the resynchronisation of one agenda.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <functional>
#include <vector>

#include "core/db/database.h"

// One row of the history.
struct TFilaHistorial {
  int Id = 0;
  QDateTime Fecha, FecSinc;
  QString Agenda, Usuario, Accion, Texto;
  int Status = 0;
};

// One agenda of the settings list.
struct TAgendaWeb {
  int Id = 0;
  QString Nombre, Usuario, Pwd;  // the password as typed
  bool Activa = false;           // SWNETCITA "S"
};

class Tdmnetcita {
 public:
  Tdmnetcita();  // on the main database of Tdm
  explicit Tdmnetcita(db::Database& base);

  // Filters of the history: 0 all, 1 errors, 2 pending, 3 done.
  std::vector<TFilaHistorial> Historial(int filtro);
  // The agendas of active doctors who are not administrative staff and have an agenda, by name.
  std::vector<TAgendaWeb> Agendas();

  // Deletes every user's and agenda's rows of one status (1, -1 or 0).
  bool BorraPorEstado(int status, QString* error);
  // Stores the user and the password (encoded), and the switch "S" only when asked for with both set.
  // "&" and "=" cannot go in the form the service reads: refused.
  bool GuardaAgenda(int agenda, const QString& usuario, const QString& pwd, bool activar, QString* error);
  // CONFIG.NETCITAURL and, once stored, klConfig's address.
  bool GuardaUrl(const QString& url, QString* error);
  // Erases the agenda's queue, then queues one "Z" row and one "A" row per appointment from `hoy` on,
  // all in one commit, for `usuario`. *numApuntes: the "A" rows; progreso(i, total) after each.
  bool Resincroniza(int agenda, const QDate& hoy, int usuario, int* numApuntes, QString* error,
                    const std::function<void(int, int)>& progreso = {});

  static const QString kCaracteresPwd;

 private:
  db::Database& base_;
};
