#pragma once
// The activity-log viewer's data: its own connection to the log database, the search over TABLA with
// the user, IP and action names worked out per row, and the 52 action marks.
#include <QDate>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

#include "core/db/dataset.h"

struct TProceso {
  int codigo = 0;
  QString nombre;
  bool mostrar = true;
};

struct TFiltroLogs {
  QDate desde, hasta;
  int usuario = 0;  // 0: every user
  QString ip, pc;
  QStringList palabras;  // every one must occur in the comment
};

class TdmVerlogs {
 public:
  TdmVerlogs();
  ~TdmVerlogs();
  TdmVerlogs(const TdmVerlogs&) = delete;
  TdmVerlogs& operator=(const TdmVerlogs&) = delete;

  // Connects to the log database as the server's administrator; false with the message to show.
  bool Conectar(QString* error);
  void Desconectar();
  // The user names by id, from the main database.
  void CargarUsuarios();
  // The select and its parameters for the filter and the marked actions.
  QString SqlBusqueda(const TFiltroLogs& f, std::vector<QVariant>* params) const;
  // Runs the search (a new read of the table). Throws db::Error.
  void Buscar(const TFiltroLogs& f);
  // True when at least one action is marked.
  bool HayProcesos() const;

  std::vector<TProceso> Procesos;  // codes 1 to 52
  std::map<int, QString> Usuarios;
  db::Database IbdbLog;
  db::Transaction IbtLog{IbdbLog, db::TxMode::ReadCommitted};
  db::DataSet IbqLog{IbtLog};

  // The calculated values of a row.
  QString NombreUsuario(int usuario) const;
};
