#pragma once
// The rules behind the tools around the visit record: labels, the consent file, the texts the
// observation memos insert.
#include <QDateTime>
#include <QString>
#include <QStringList>

#include "core/report/reportdata.h"

namespace db {
class DataSet;
}

// "Para crear una visita clique el botón "Nueva visita" ...".
QString TextoCrearVisita();

// The date in the long format, "lunes, 3 de marzo de 2025".
QString FechaLarga(const QDate& fecha);
// What a date key inserts: "F" the long date, "H" "hh:mm", "G" both, each followed by a blank;
// any other text as it is.
QString TextoAInsertar(const QString& que, const QDateTime& ahora);

// The consent file's lines for the patient row: NOMBRE, APP1, APP2, FNACI (dd/mm/yyyy), SEXO,
// DIRECCION, DIRECCION2, CP, POBLACION, PROVINCIA, DNI.
QStringList LineasLopd(db::DataSet& pac);
// Rewrites the file with the lines, each ended by CR LF, in Windows-1252. False with the failure's
// kind and message.
bool EscribeFicheroLopd(const QString& fichero, const QStringList& lineas, QString* clase, QString* error);

// Fills the one row of the patient labels (a table as NewCdsEtiPac makes it): the patient's
// fields, POLIZA of the visit and the insurer's name.
void LlenaEtiquetaPaciente(report::MemTable& t, db::DataSet& visita, db::DataSet& pac, const QString& seguro);
