#pragma once
// The activity log: one row of TABLA in "logs.db" per action that matters, on its own connection.
#include <QString>
#include <memory>

#include "core/db/query.h"

struct TReglog {
  int usuario = 0;
  int accion = 0;
  QString comentario;
};

class TklLog {
 public:
  // Connects to the log database and brings TABLA up to date. On failure shows the message and
  // returns null: the program cannot go on.
  static std::unique_ptr<TklLog> Create(const QString& vpath);
  ~TklLog();

  void Usuario(int vusuario) { registro.usuario = vusuario; }
  void Accion(int vaccion) { registro.accion = vaccion; }
  void Comentario(const QString& vcom) { registro.comentario = vcom.left(512); }
  // Writes and commits the pending row, then clears it. Without a connection, warns once per run.
  void Post();
  bool Connected() const { return klDbLogs.Connected(); }
  int RecordCount();
  void DeleteAll();
  void Close() { klDbLogs.Close(); }

  QString IpCompleta, NombrePc;
  TReglog registro;

  // The names of the action codes 1 to 52 ("" for any other code).
  static QString NombreAccion(int codigo);

 private:
  TklLog() = default;
  db::Database klDbLogs;
  db::Transaction klTrLogs{klDbLogs, db::TxMode::ReadCommitted};
  db::Query klSqlLogs{klTrLogs};
  bool swAvisadoYa = false;
};

extern TklLog* klLog;

// Writes a row of the current user's action to the activity log, when there is one; raises on failure.
void PostLog(int accion, const QString& comentario = {});
