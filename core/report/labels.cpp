/*
 * Builds the in-memory tables behind patient and visit labels, and prints them. Both tables share
 * one list of patient fields, placed between their own leading keys and trailing fields. The
 * printing function loads a template file, binds the given table as "Etiquetas", lays it out and
 * prints it.
 */
#include "core/report/labels.h"

#include "core/msgbox.h"
#include "core/report/tklreport.h"

using db::FieldType;
using report::MemField;

namespace {

// Sizes are character limits, because MemTable::SetValue cuts longer text; a 70-character address
// is stored as its first 50. Date fields carry 0, which means no limit.
std::vector<MemField> PatientFields() {
  return {{"POLIZA", FieldType::VarChar, 50},     {"NOMBRE", FieldType::VarChar, 30},    {"APP1", FieldType::VarChar, 30},
          {"APP2", FieldType::VarChar, 30},       {"APELLIDOS", FieldType::VarChar, 60}, {"APPNOM", FieldType::VarChar, 90},
          {"FNACI", FieldType::Date, 0},          {"SEXO", FieldType::VarChar, 1},       {"GS1", FieldType::VarChar, 2},
          {"GS2", FieldType::VarChar, 1},         {"DNI", FieldType::VarChar, 15},       {"PROFESION", FieldType::VarChar, 30},
          {"DIRECCION", FieldType::VarChar, 50},  {"DIRECCION2", FieldType::VarChar, 50}, {"POBLACION", FieldType::VarChar, 50},
          {"CP", FieldType::VarChar, 5},          {"TELEFONO", FieldType::VarChar, 30},  {"MOVIL", FieldType::VarChar, 30},
          {"EMAIL", FieldType::VarChar, 50}};
}

}  // namespace

report::MemTable NewCdsEtiPac() {
  std::vector<MemField> f{{"HISTORIA", FieldType::Integer, 0}};
  // The returned vector is a temporary, so its fields can be moved out of it.
  for (MemField& m : PatientFields()) f.push_back(std::move(m));
  f.push_back({"SEGURO", FieldType::VarChar, 50});
  f.push_back({"PROVINCIA", FieldType::VarChar, 30});
  return report::MemTable(std::move(f));
}

report::MemTable NewCdsEtiVis() {
  // The visit table puts its own keys first and adds MEDICO before the fields it shares with the
  // patient table.
  std::vector<MemField> f{{"VISITA", FieldType::Integer, 0}, {"HISTORIA", FieldType::Integer, 0}, {"FECHA", FieldType::Date, 0}};
  for (MemField& m : PatientFields()) f.push_back(std::move(m));
  f.push_back({"MEDICO", FieldType::VarChar, 50});
  f.push_back({"SEGURO", FieldType::VarChar, 50});
  f.push_back({"PROVINCIA", FieldType::VarChar, 30});
  return report::MemTable(std::move(f));
}

LabelPrint ImprimirEtiquetas(const QString& templatePath, const report::MemTable& rows, const report::PrintOptions& options,
                             QWidget* parent) {
  TklReport r;
  if (!r.LoadFromFile(templatePath)) {
    MsgAtencion(QStringLiteral("No se ha encontrado la plantilla ") + templatePath);
    return LabelPrint::NoTemplate;
  }
  r.SetDataSet(QStringLiteral("Etiquetas"), rows);
  r.PrepareReport();
  // Print's result alone decides between Printed and Cancelled.
  return r.Print(options, parent) ? LabelPrint::Printed : LabelPrint::Cancelled;
}
