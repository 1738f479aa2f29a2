#pragma once
// Saves the rows of a dataset as ";"-separated text (Windows-1252, CR LF) or as XML.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class QListWidget;

namespace db {
class DataSet;
struct FieldInfo;
}  // namespace db

enum class TTipoExportacion { Csv, Xml };

class TklExportar {
 public:
  using TRecordSaveEvent = std::function<void(TklExportar& sender, int numreg)>;

  TklExportar() = default;
  virtual ~TklExportar() = default;
  TklExportar(const TklExportar&) = delete;
  TklExportar& operator=(const TklExportar&) = delete;

  db::DataSet* Tabla = nullptr;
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
  struct Columna {
    int field;
    QString caption;
  };
  std::vector<Columna> Columnas() const;
  int CampoValido() const;
  bool RowWanted(int row, int valido) const;
  void ExportarCsv();
  void ExportarXml();
};
