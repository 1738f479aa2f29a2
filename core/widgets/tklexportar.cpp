#include "core/widgets/tklexportar.h"

#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include "core/db/cp1252.h"
#include "core/db/dataset.h"
#include "core/filedialogs.h"
#include "core/filehelpers.h"
#include "core/hourglass.h"
#include "core/msgbox.h"

namespace {

enum class Clase { Texto, Entero, Decimal, Fecha, Otro };

Clase ClaseDe(const db::FieldInfo& f) {
  switch (f.type) {
    case db::FieldType::Char:
    case db::FieldType::VarChar: return Clase::Texto;
    case db::FieldType::SmallInt:
    case db::FieldType::Integer:
    case db::FieldType::BigInt: return f.scale < 0 ? Clase::Decimal : Clase::Entero;
    case db::FieldType::Float:
    case db::FieldType::Double: return Clase::Decimal;
    case db::FieldType::Date:
    case db::FieldType::Time:
    case db::FieldType::Timestamp: return Clase::Fecha;
    default: return Clase::Otro;
  }
}

// dd/mm/yyyy, and the time when it is not midnight; no date is 30/12/1899.
QString TextoFecha(const QVariant& v) {
  QDateTime dt(QDate(1899, 12, 30), QTime(0, 0));
  switch (v.typeId()) {
    case QMetaType::QDate: dt.setDate(v.toDate()); break;
    case QMetaType::QTime: dt.setTime(v.toTime()); break;
    case QMetaType::QDateTime: dt = v.toDateTime(); break;
    default: break;
  }
  if (!dt.isValid()) dt = QDateTime(QDate(1899, 12, 30), QTime(0, 0));
  QString s = dt.date().toString(QStringLiteral("dd/MM/yyyy"));
  if (dt.time() != QTime(0, 0)) s += u' ' + dt.time().toString(QStringLiteral("HH:mm:ss"));
  return s;
}

QString TextoEntero(const QVariant& v) { return QString::number(v.toLongLong()); }

// XML 1.0 has no place for other control characters.
QString SinControles(QString s) {
  for (QChar& c : s)
    if (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') c = u' ';
  return s;
}

// An element name as the field's, with anything XML does not allow in a name made "_".
QString NombreElemento(const QString& campo) {
  QString n = campo;
  for (int i = 0; i < n.size(); ++i) {
    const QChar c = n[i];
    const bool ok = c.isLetter() || c == u'_' || (i > 0 && (c.isDigit() || c == u'-' || c == u'.'));
    if (!ok) n[i] = u'_';
  }
  return n.isEmpty() ? QStringLiteral("_") : n;
}

bool DialogoGuardar(QString& fichero, TTipoExportacion& tipo) {
  const QString xml = QStringLiteral("Fichero XML (*.xml)");
  FileDialogRequest r =
      SaveRequest(QStringLiteral("Guardar como"), fichero, QStringLiteral("Fichero CSV (*.csv);;") + xml);
  r.suffixFromFilter = true;
  const FileDialogAnswer a = AskFiles(QApplication::activeWindow(), r);
  if (a.files.isEmpty()) return false;
  fichero = a.files.constFirst();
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
    if (!DialogoGuardar(nombre, tipo) || nombre.isEmpty()) return false;
    Fichero = nombre;
    TipoExportacion = tipo;
  }
  // Rows are read in place, so the dataset's cursor and the controls showing it stay where they are;
  // a dataset that fetches on demand reads the rest first.
  if (Tabla) {
    HourGlass espera;
    Tabla->FetchAll();
  }
  if (TipoExportacion == TTipoExportacion::Csv)
    ExportarCsv();
  else
    ExportarXml();
  return true;
}

void TklExportar::DoRecordSave(int numreg) {
  if (OnRecordSave) OnRecordSave(*this, numreg);
}

std::vector<TklExportar::Columna> TklExportar::Columnas() const {
  std::vector<Columna> cols;
  if (!Tabla) return cols;
  const auto& infos = Tabla->FieldInfos();
  for (int i = 0; i < int(infos.size()); ++i) {
    const QString& nombre = infos[size_t(i)].name;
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
      if (slCaption && item < slCaption->size()) caption = slCaption->at(item);
    }
    cols.push_back({i, caption});
  }
  return cols;
}

int TklExportar::CampoValido() const { return Tabla ? Tabla->FieldIndex(QStringLiteral("valido")) : -1; }

bool TklExportar::RowWanted(int row, int valido) const {
  if (valido < 0) return true;
  const QVariant v = Tabla->RowValue(row, valido);
  return !v.isNull() && v.toLongLong() == 1;
}

void TklExportar::ExportarCsv() {
  std::optional<HourGlass> espera(std::in_place);
  QFile f(Fichero);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    espera.reset();
    ShowMessage(QStringLiteral("Ha ocurrido un error al crear el fichero. Compruebe que no lo tiene abierto y que "
                               "tiene permisos de escritura."),
                QApplication::applicationDisplayName(), MsgIcon::None);
    return;
  }
  const std::vector<Columna> cols = Columnas();
  auto escribe = [&f](const QString& linea) { f.write(db::ToCp1252(linea) + "\r\n"); };

  QString cabecera;
  for (const Columna& c : cols) cabecera += c.caption + u';';
  if (cabecera.startsWith(QLatin1String("ID"))) cabecera.replace(0, 2, QStringLiteral("Id"));
  escribe(cabecera);

  if (Tabla) {
    const auto& infos = Tabla->FieldInfos();
    const int valido = CampoValido();
    for (int row = 0; row < Tabla->RecordCount(); ++row) {
      if (!RowWanted(row, valido)) continue;
      QString linea;
      for (const Columna& c : cols) {
        const db::FieldInfo& fi = infos[size_t(c.field)];
        const Clase clase = ClaseDe(fi);
        const QVariant v = clase == Clase::Otro ? QVariant() : Tabla->RowValue(row, c.field);
        switch (clase) {
          case Clase::Texto: {
            QString s = v.toString();
            s.replace(u'\r', u' ').replace(u'\n', u' ').replace(u';', u',');
            linea += s;
            break;
          }
          case Clase::Entero: linea += TextoEntero(v); break;
          case Clase::Decimal: linea += QString::number(v.toDouble(), 'g', 15).replace(u'.', u','); break;
          case Clase::Fecha: linea += TextoFecha(v); break;
          case Clase::Otro:
            ShowMessage(QStringLiteral("Campo %1 tipo desconocido.").arg(fi.name), QStringLiteral("Warning"),
                        MsgIcon::Warning, mbOk);
            break;
        }
        linea += u';';
      }
      escribe(linea);
      DoRecordSave(row + 1);
    }
  }
  f.close();
  espera.reset();
  if (f.error() != QFileDevice::NoError)
    ShowMessage(QStringLiteral("Ha ocurrido un error al crear el fichero : ") + FileErrorText(f, FileAccess::Write),
                QApplication::applicationDisplayName(), MsgIcon::None);
}

void TklExportar::ExportarXml() {
  std::optional<HourGlass> espera(std::in_place);
  QByteArray doc;
  {
    QXmlStreamWriter w(&doc);
    w.setAutoFormatting(true);
    w.writeStartElement(QStringLiteral("RAIZ"));
    if (Tabla) {
      const std::vector<Columna> cols = Columnas();
      const auto& infos = Tabla->FieldInfos();
      const int valido = CampoValido();
      for (int row = 0; row < Tabla->RecordCount(); ++row) {
        if (!RowWanted(row, valido)) continue;
        w.writeStartElement(QStringLiteral("REGISTRO"));
        for (const Columna& c : cols) {
          const db::FieldInfo& fi = infos[size_t(c.field)];
          const Clase clase = ClaseDe(fi);
          const QVariant v = clase == Clase::Otro ? QVariant() : Tabla->RowValue(row, c.field);
          QString s;
          switch (clase) {
            case Clase::Texto: s = SinControles(v.toString()); break;
            case Clase::Entero: s = TextoEntero(v); break;
            case Clase::Decimal: s = QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest); break;
            case Clase::Fecha: s = TextoFecha(v); break;
            case Clase::Otro: s = QStringLiteral("Tipo desconocido"); break;
          }
          w.writeTextElement(NombreElemento(fi.name), s);
        }
        w.writeEndElement();
      }
    }
    w.writeEndElement();
  }
  QSaveFile f(Fichero);
  const bool ok = f.open(QIODevice::WriteOnly) && f.write(doc) == doc.size() && f.commit();
  espera.reset();
  if (!ok) ShowMessage(FileErrorText(f, FileAccess::Write), QStringLiteral("Error"), MsgIcon::Error);
}
