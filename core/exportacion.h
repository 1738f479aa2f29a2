#pragma once
// Writing the rows of a dataset or of a query to a file: ";"-separated text (Windows-1252, CR LF) or XML.
// A query's rows are written as they are fetched, never held together.
#include <QString>
#include <functional>
#include <vector>

namespace db {
class DataSet;
class Query;
struct FieldInfo;
}  // namespace db

enum class TTipoExportacion { Csv, Xml };

struct ExportColumna {
  int field;  // of the source
  QString caption;
};

struct Exportacion {
  // One source: a dataset, all its rows read in place (its cursor does not move), or an open query,
  // from its current row on. A "valido" column other than 1 leaves a row out.
  db::DataSet* tabla = nullptr;
  db::Query* consulta = nullptr;
  std::vector<ExportColumna> columnas;
  TTipoExportacion tipo = TTipoExportacion::Csv;
  QString fichero;
  std::function<void(int numreg)> porFila;                 // after each row of the text format, from 1
  std::function<void(const QString& campo)> desconocido;  // each value of the text format of another type
};

// The source's fields.
const std::vector<db::FieldInfo>& CamposDe(const Exportacion& e);

enum class FalloExportacion { Ninguno, Crear, Escribir };
// Writes the file; on failure says which and why (the file's error in Spanish).
FalloExportacion Exporta(const Exportacion& e, QString* error);
