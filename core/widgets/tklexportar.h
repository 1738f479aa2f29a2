#pragma once
// Saves the rows of a dataset or an open query as ";"-separated text (Windows-1252, CR LF) or as XML.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "core/exportacion.h"

class QListWidget;

namespace db {
class DataSet;
class Query;
struct FieldInfo;
}  // namespace db

class TklExportar {
 public:
  using TRecordSaveEvent = std::function<void(TklExportar& sender, int numreg)>;

  TklExportar() = default;
  virtual ~TklExportar() = default;
  TklExportar(const TklExportar&) = delete;
  TklExportar& operator=(const TklExportar&) = delete;

  db::DataSet* Tabla = nullptr;
  // Instead of Tabla, a query (opened here when it is not yet): its rows from the current one on are
  // written as they are fetched, never held together.
  db::Query* Consulta = nullptr;
  // Only the fields listed there and checked are written (names compared ignoring case).
  QListWidget* CheckListBox = nullptr;
  // Header captions, one per item of CheckListBox.
  std::optional<QStringList> slCaption;
  TTipoExportacion TipoExportacion = TTipoExportacion::Csv;
  QString Fichero;  // empty: the save dialog asks, its type choosing TipoExportacion
  QString NombrePorDefecto;
  TRecordSaveEvent OnRecordSave;  // after each row of the text format; numreg counts from 1

  // False when nothing was attempted (caption list without check list, dialog cancelled).
  bool Exportar();

 protected:
  virtual void DoRecordSave(int numreg);

 private:
  std::vector<ExportColumna> Columnas(const std::vector<db::FieldInfo>& infos) const;
  void Escribe(Exportacion& e);
};
