#pragma once
// The clean-up of old data: manual purges of appointments, the web-agenda history, e-mails and SMS,
// and the settings the start-up reads for the automatic ones.
#include <QDate>
#include <QString>
#include <QStringList>

#include "core/purge.h"

namespace limpieza {

using Tipo = purge::Kind;
inline constexpr Tipo kTipos[] = {Tipo::Agenda, Tipo::Netcita, Tipo::Emails, Tipo::Sms};

// The window's texts of each kind (its key and table: purge::Def).
struct TDef {
  const char* pregunta;  // + the age + " ?"
  const char* estado;    // status bar while deleting
  int accion;            // activity log code
  const char* hecho;     // done message
  const char* objeto;    // "las citas", ... in the state line
};
const TDef& Def(Tipo t);
QStringList Antiguedades(Tipo t);  // "1 año".."5 años" or "1 mes".."12 meses"

inline QDate Corte(Tipo t, int indice, const QDate& hoy) { return purge::Cutoff(t, indice, hoy); }
// Logs (user -1, the kind's code, the age text) then deletes in the temporary transaction. Throws db::Error.
void BorrarAhora(Tipo t, int indice, const QDate& hoy);

struct TEstado {
  bool activo = false;
  int indice = 0;
};
TEstado LeerEstado(Tipo t);
// On: "S", the index and yesterday as the last run (so the next start runs it); off: the row goes.
// Committed; a failure stores nothing.
bool GuardarEstado(Tipo t, bool activo, int indice, QString* error);
// "El borrado automático está activado para ... con una antigüedad superior a ..." or "... desactivado".
QString TextoEstado(Tipo t, const TEstado& e);

}  // namespace limpieza
