/*
 * Writes a dataset's or a query's rows to a CSV or XML file. Exportar checks the settings, asks
 * for the file when Fichero is empty, opens the query or fetches the whole table, and hands
 * Escribe an Exportacion naming the source. Escribe picks the columns from the field list and
 * CheckListBox, runs ::Exporta with a per-row callback, and turns a failure into a message.
 */
#include "core/widgets/tklexportar.h"

#include <QApplication>
#include <QListWidget>

#include "core/db/dataset.h"
#include "core/db/query.h"
#include "core/filedialogs.h"
#include "core/hourglass.h"
#include "core/msgbox.h"

namespace {

bool DialogoGuardar(QString& fichero, TTipoExportacion& tipo) {
  const QString xml = QStringLiteral("Fichero XML (*.xml)");
  FileDialogRequest r =
      SaveRequest(QStringLiteral("Guardar como"), fichero, QStringLiteral("Fichero CSV (*.csv);;") + xml);
  r.suffixFromFilter = true;
  const FileDialogAnswer a = AskFiles(QApplication::activeWindow(), r);
  if (a.files.isEmpty()) return false;
  fichero = a.files.constFirst();
  // Any filter but the XML one gives CSV.
  tipo = a.filter == xml ? TTipoExportacion::Xml : TTipoExportacion::Csv;
  return true;
}

}  // namespace

bool TklExportar::Exportar() {
  if (slCaption && !CheckListBox) {
    ShowMessage(QStringLiteral("Error en ClaseExportar : slCaption asignado pero CheckListBox no."),
                QApplication::applicationDisplayName(), MsgIcon::None);
    return false;
  }
  if (Fichero.isEmpty()) {
    QString nombre = NombrePorDefecto;
    TTipoExportacion tipo = TTipoExportacion::Csv;
    // A cancelled dialog or an empty name leaves Fichero and TipoExportacion unchanged.
    if (!DialogoGuardar(nombre, tipo) || nombre.isEmpty()) return false;
    Fichero = nombre;
    TipoExportacion = tipo;
  }
  // A query is opened once the file is known; a dataset that fetches on demand reads the rest first.
  if (Consulta && !Consulta->IsOpen()) {
    HourGlass espera;
    Consulta->Open();
  }
  if (Tabla && !Consulta) {
    HourGlass espera;
    Tabla->FetchAll();
  }
  Exportacion e;
  // With both set, the query is the source and Tabla is not used.
  e.tabla = Consulta ? nullptr : Tabla;
  e.consulta = Consulta;
  Escribe(e);
  return true;
}

void TklExportar::DoRecordSave(int numreg) {
  if (OnRecordSave) OnRecordSave(*this, numreg);
}

std::vector<ExportColumna> TklExportar::Columnas(const std::vector<db::FieldInfo>& infos) const {
  std::vector<ExportColumna> cols;
  // i is the field's index in infos and is kept with each column.
  for (int i = 0; i < int(infos.size()); ++i) {
    const QString& nombre = infos[size_t(i)].name;
    // A field called "valido", in any case, is never written.
    if (nombre.compare(QLatin1String("valido"), Qt::CaseInsensitive) == 0) continue;
    QString caption = nombre;
    if (CheckListBox) {
      int item = -1;
      for (int k = 0; k < CheckListBox->count(); ++k)
        if (CheckListBox->item(k)->text().compare(nombre, Qt::CaseInsensitive) == 0) {
          item = k;
          break;
        }
      if (item < 0 || CheckListBox->item(item)->checkState() != Qt::Checked) continue;
      // The caption comes from slCaption at the item's index in CheckListBox; an item past its end
      // keeps the field name.
      if (slCaption && item < slCaption->size()) caption = slCaption->at(item);
    }
    cols.push_back({i, caption});
  }
  return cols;
}

void TklExportar::Escribe(Exportacion& e) {
  std::optional<HourGlass> espera(std::in_place);
  e.columnas = Columnas(CamposDe(e));
  e.tipo = TipoExportacion;
  e.fichero = Fichero;
  e.porFila = [this](int n) { DoRecordSave(n); };
  if (TipoExportacion == TTipoExportacion::Csv)
    e.desconocido = [](const QString& campo) {
      ShowMessage(QStringLiteral("Campo %1 tipo desconocido.").arg(campo), QStringLiteral("Warning"), MsgIcon::Warning, mbOk);
    };
  QString error;
  const FalloExportacion fallo = ::Exporta(e, &error);
  // The hourglass goes before any message, so the normal cursor shows while the message waits.
  espera.reset();
  if (fallo == FalloExportacion::Ninguno) return;
  // XML failures show the error text as it is; for CSV, a file that could not be created gets its
  // own message.
  if (TipoExportacion == TTipoExportacion::Xml)
    ShowMessage(error, QStringLiteral("Error"), MsgIcon::Error);
  else if (fallo == FalloExportacion::Crear)
    ShowMessage(QStringLiteral("Ha ocurrido un error al crear el fichero. Compruebe que no lo tiene abierto y que "
                               "tiene permisos de escritura."),
                QApplication::applicationDisplayName(), MsgIcon::None);
  else
    ShowMessage(QStringLiteral("Ha ocurrido un error al crear el fichero : ") + error, QApplication::applicationDisplayName(),
                MsgIcon::None);
}
