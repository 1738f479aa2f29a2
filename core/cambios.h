#pragma once
// The change trail of PACIENTES: each insert, update and delete of a patient leaves a row with its
// history number (the trigger PACIENTES_CAMBIOS_AIUD) and posts the event "PACIENTES".
#include <QString>
#include <utility>
#include <vector>

namespace db {
class Transaction;
}

// The (ID, HISTORIA) rows with ID above desdeId, in ID order.
bool LeerCambiosPacientes(db::Transaction& tr, qint64 desdeId, std::vector<std::pair<qint64, int>>* cambios,
                          QString* error);
// The highest ID of the trail; 0 when it is empty. Throws db::Error.
qint64 UltimoCambioPacientes(db::Transaction& tr);
// The purge of each start: the changes older than two days, which no running program reads any more.
extern const char* const kBorrarCambiosPacientesSql;
// Runs it in `tr`. Throws db::Error.
void BorrarCambiosPacientesAntiguos(db::Transaction& tr);
