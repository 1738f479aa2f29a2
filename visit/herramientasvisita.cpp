/*
 * Builds the small pieces of text and data that the visit window's tools use. These are the memo
 * help text, the date and time snippets inserted into memos, the consent file's lines and their
 * writing, and the single-row patient label table. The functions keep no state and do not depend
 * on one another beyond FechaLarga feeding TextoAInsertar.
 */
#include "visit/herramientasvisita.h"

#include <QFile>
#include <QLocale>

#include "core/db/cp1252.h"
#include "core/db/dataset.h"
#include "core/filehelpers.h"

namespace {

// Turns the QFile error into the kind string given back to the caller; every code other than the
// three named ones, NoError included, is reported as "WriteError".
QString ClaseError(QFileDevice::FileError e) {
  switch (e) {
    case QFileDevice::OpenError: return QStringLiteral("OpenError");
    case QFileDevice::PermissionsError: return QStringLiteral("PermissionsError");
    case QFileDevice::ResourceError: return QStringLiteral("ResourceError");
    default: return QStringLiteral("WriteError");
  }
}

}  // namespace

QString TextoCrearVisita() {
  return QStringLiteral("Para crear una visita clique el botón \"Nueva visita\" situado en la esquina inferior "
                        "izquierda.");
}

QString FechaLarga(const QDate& fecha) {
  return QLocale(QLocale::Spanish, QLocale::Spain).toString(fecha, QStringLiteral("dddd, d 'de' MMMM 'de' yyyy"));
}

QString TextoAInsertar(const QString& que, const QDateTime& ahora) {
  const QString fecha = FechaLarga(ahora.date());
  const QString hora = ahora.toString(QStringLiteral("hh:mm"));
  // For example, at 09:05 "H" gives "09:05 ", and "G" gives the long date, a blank, then "09:05 ".
  if (que == QLatin1String("F")) return fecha + QLatin1Char(' ');
  if (que == QLatin1String("H")) return hora + QLatin1Char(' ');
  if (que == QLatin1String("G")) return fecha + QLatin1Char(' ') + hora + QLatin1Char(' ');
  return que;
}

QStringList LineasLopd(db::DataSet& pac) {
  QStringList l;
  for (const char* c : {"NOMBRE", "APP1", "APP2", "FNACI", "SEXO", "DIRECCION", "DIRECCION2", "CP", "POBLACION",
                        "PROVINCIA", "DNI"}) {
    db::DsField f = pac.FieldByName(QLatin1String(c));
    // A null birth date gives an empty line rather than a missing one, so the file always has
    // eleven lines, one per column in this order.
    if (qstrcmp(c, "FNACI") == 0)
      l << (f.IsNull() ? QString() : f.AsDate().toString(QStringLiteral("dd/MM/yyyy")));
    else
      l << f.AsString();
  }
  return l;
}

bool EscribeFicheroLopd(const QString& fichero, const QStringList& lineas, QString* clase, QString* error) {
  QByteArray bytes;
  for (const QString& l : lineas) bytes += db::ToCp1252(l) + "\r\n";
  QFile f(fichero);
  // Truncate drops any earlier content; a short write or a failed flush is reported like an open
  // failure.
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush()) return true;
  if (clase) *clase = ClaseError(f.error());
  if (error) *error = FileErrorText(f, FileAccess::Write);
  return false;
}

void LlenaEtiquetaPaciente(report::MemTable& t, db::DataSet& visita, db::DataSet& pac, const QString& seguro) {
  // Clear followed by Append leaves exactly one row, and its index r receives every value below.
  t.Clear();
  const int r = t.Append();
  for (const char* c : {"HISTORIA", "NOMBRE", "APP1", "APP2", "APELLIDOS", "APPNOM", "FNACI", "SEXO", "GS1", "GS2",
                        "DNI", "PROFESION", "DIRECCION", "DIRECCION2", "POBLACION", "CP", "TELEFONO", "MOVIL",
                        "EMAIL", "PROVINCIA"})
    t.SetValue(r, QLatin1String(c), pac.FieldByName(QLatin1String(c)).AsVariant());
  t.SetValue(r, QStringLiteral("POLIZA"), visita.FieldByName("POLIZA").AsVariant());
  t.SetValue(r, QStringLiteral("SEGURO"), seguro);
}
