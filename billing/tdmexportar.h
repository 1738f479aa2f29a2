#pragma once
// "Exportar Datos": the queries of its five tabs, the visits' custom fields among their columns.
#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "core/db/database.h"
#include "core/db/query.h"
#include "core/exportacion.h"

namespace Exportar {

enum class Pestana { Visitas, Facturacion, Servicios, Cobros, Pacientes };

// A custom field's column name from its display name: the letters A-Z and digits as typed, at most 16.
QString AliasBase(const QString& nombre);
// The aliases of the display names, each one a valid column of its own: "campo" + its position when
// nothing is left, "campo_" before a leading digit, "_2", "_3"... after one already taken (by the
// query's own columns too, letter case ignored).
QStringList Aliases(const QStringList& nombres, const QStringList& ocupados);

struct CampoPersonal {
  QString campo, nombre, alias;
};
// The visits' custom fields whose column CPDATOS really has, in definition order.
std::vector<CampoPersonal> CamposPersonales(db::Transaction& tr, const QStringList& ocupados);

// The tab's query over the range (visits from the start of the first day to the end of the last).
// Patients that are deactivated or cancelled under LOPD are left out for all but the administrator.
QString Sql(db::Transaction& tr, Pestana p, const QDate& desde, const QDate& hasta, std::vector<QVariant>* params);

// The file's name offered for the tab.
QString NombrePorDefecto(Pestana p);

// The tab's query with its parameters bound, not opened yet.
void Prepara(db::Query& q, Pestana p, const QDate& desde, const QDate& hasta);

// Writes the tab's rows to the file as they are read, never holding them together: only the fields
// named in `campos` (letter case ignored; all when not given). False with the reason when the file
// cannot be written.
bool Escribe(db::Transaction& tr, Pestana p, const QDate& desde, const QDate& hasta,
             const std::optional<QStringList>& campos, const QString& fichero, TTipoExportacion tipo, QString* error);

}  // namespace Exportar
