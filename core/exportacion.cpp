/*
 * Exporta builds a Fuente over the query or, when there is none, the dataset, and hands it to the
 * text or the XML writer. Fuente walks the rows, skips those whose "valido" column is not 1, and
 * turns each column into a Celda whose kind ClaseDe works out once per field. Query rows are read
 * straight from the fetched row buffer and dataset rows through RowValue. The text writer fills a
 * Windows-1252 buffer and writes it to the file in blocks, so a failure can leave a partial file.
 * The XML writer goes through QSaveFile, which replaces the file only when everything was written.
 */
#include "core/exportacion.h"

#include <QDate>
#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <QXmlStreamWriter>
#include <charconv>
#include <cstring>

#include "core/db/cp1252.h"
#include "core/db/dataset.h"
#include "core/db/query.h"
#include "core/db/value.h"
#include "core/filehelpers.h"

namespace {

enum class Clase { Texto, Entero, Decimal, Fecha, Otro };

Clase ClaseDe(const db::FieldInfo& f) {
  switch (f.type) {
    case db::FieldType::Char:
    case db::FieldType::VarChar: return Clase::Texto;
    case db::FieldType::SmallInt:
    case db::FieldType::Integer:
    // An integer column with a negative scale holds a fixed-point number, so it is written as a
    // decimal, and DeFila leaves it to the database layer instead of reading it raw.
    case db::FieldType::BigInt: return f.scale < 0 ? Clase::Decimal : Clase::Entero;
    case db::FieldType::Float:
    case db::FieldType::Double: return Clase::Decimal;
    case db::FieldType::Date:
    case db::FieldType::Time:
    case db::FieldType::Timestamp: return Clase::Fecha;
    default: return Clase::Otro;
  }
}

// One value as it is written, whatever the source. A null date is 30/12/1899.
struct Celda {
  Clase clase = Clase::Otro;
  // Points into propio or, for a query, straight into the fetched row buffer, so a query's cell
  // must be written before the query fetches its next row.
  QByteArrayView texto;  // Windows-1252
  QByteArray propio;     // holds texto when it had to be converted
  qint64 entero = 0;
  double decimal = 0;
  QDate fecha{1899, 12, 30};
  int ms = 0;  // time of day
};

// An empty QVariant, as for a null column, gives empty text, 0, 0.0 or the null date; a time alone
// keeps the default date with its time of day.
Celda DeVariant(Clase clase, const QVariant& v) {
  Celda c;
  c.clase = clase;
  switch (clase) {
    case Clase::Texto:
      c.propio = db::ToCp1252(v.toString());
      c.texto = c.propio;
      break;
    case Clase::Entero: c.entero = v.toLongLong(); break;
    case Clase::Decimal: c.decimal = v.toDouble(); break;
    case Clase::Fecha:
      switch (v.typeId()) {
        case QMetaType::QDate: c.fecha = v.toDate(); break;
        case QMetaType::QTime: c.ms = v.toTime().msecsSinceStartOfDay(); break;
        case QMetaType::QDateTime:
          c.fecha = v.toDateTime().date();
          c.ms = v.toDateTime().time().msecsSinceStartOfDay();
          break;
        default: break;
      }
      // An invalid date, null included, also drops any time, so only the null date is printed.
      if (!c.fecha.isValid()) {
        c.fecha = QDate(1899, 12, 30);
        c.ms = 0;
      }
      break;
    case Clase::Otro: break;
  }
  return c;
}

constexpr qint64 kJulianoBase = 2400001;  // the engine's day 0, 17/11/1858

template <typename T>
T Lee(const unsigned char* p) {
  // memcpy reads the value from a possibly unaligned place in the row buffer without breaking
  // aliasing rules.
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// A column of a fetched row read where the client library put it; the common kinds without any
// conversion, the rest through the database layer.
Celda DeFila(const db::FieldInfo& f, Clase clase, const unsigned char* row) {
  // A nonzero short at nullOffset marks the column null.
  if (Lee<short>(row + f.nullOffset) != 0) return DeVariant(clase, {});
  const unsigned char* p = row + f.offset;
  Celda c;
  c.clase = clase;
  switch (f.type) {
    case db::FieldType::Char:
    case db::FieldType::VarChar: {
      // UTF-8 text takes the general path below, which converts it to Windows-1252.
      if (f.IsUtf8()) break;
      // Char data starts at the offset and is padded with spaces up to f.size; VarChar data has a
      // two-byte length in front of it.
      const char* s = reinterpret_cast<const char*>(f.type == db::FieldType::Char ? p : p + 2);
      qsizetype n = f.type == db::FieldType::Char ? f.size : Lee<unsigned short>(p);
      if (f.type == db::FieldType::Char)
        while (n > 0 && s[n - 1] == ' ') --n;
      c.texto = QByteArrayView(s, n);
      return c;
    }
    case db::FieldType::SmallInt:
    case db::FieldType::Integer:
    case db::FieldType::BigInt: {
      // Scaled integers, classed as Decimal, take the general path.
      if (clase != Clase::Entero) break;
      c.entero = f.type == db::FieldType::SmallInt ? Lee<qint16>(p) : f.type == db::FieldType::Integer ? Lee<qint32>(p) : Lee<qint64>(p);
      return c;
    }
    case db::FieldType::Date: c.fecha = QDate::fromJulianDay(Lee<qint32>(p) + kJulianoBase); return c;
    case db::FieldType::Timestamp:
      c.fecha = QDate::fromJulianDay(Lee<qint32>(p) + kJulianoBase);
      // The stored time counts tenths of a millisecond, hence the division by 10.
      c.ms = int(Lee<quint32>(p + 4) / 10);
      return c;
    // Time columns and every other type go through the database layer's conversion.
    default: break;
  }
  return DeVariant(clase, db::ValueAsVariant(f, db::StoredValue(f, row)));
}

// Writes exactly n digits, zero-padded on the left, e.g. Digitos(out, 7, 2) gives "07"; n must fit
// the 8-char buffer.
void Digitos(QByteArray& out, int v, int n) {
  char b[8];
  for (int i = n - 1; i >= 0; --i, v /= 10) b[i] = char('0' + v % 10);
  out.append(b, n);
}

// dd/mm/yyyy, and the time when it is not midnight.
void EscribeFecha(QByteArray& out, const Celda& c) {
  int y, m, d;
  c.fecha.getDate(&y, &m, &d);
  Digitos(out, d, 2);
  out += '/';
  Digitos(out, m, 2);
  out += '/';
  Digitos(out, y, 4);
  // Under one second counts as midnight; e.g. ms 3,723,000 gives s 3723, written " 01:02:03".
  if (c.ms / 1000 == 0) return;
  const int s = c.ms / 1000;
  out += ' ';
  Digitos(out, s / 3600, 2);
  out += ':';
  Digitos(out, s / 60 % 60, 2);
  out += ':';
  Digitos(out, s % 60, 2);
}

template <typename T, typename... F>
void Numero(QByteArray& out, T v, F... formato) {
  char b[64];
  // to_chars ignores the locale, so a decimal point is always "." and is swapped below.
  const auto r = std::to_chars(b, b + sizeof b, v, formato...);
  out.append(b, r.ptr - b);
}

// The text format's value: no line breaks and no ";" inside a text, "," as decimal separator.
void EscribeCsv(QByteArray& out, const Celda& c) {
  switch (c.clase) {
    case Clase::Texto: {
      const qsizetype desde = out.size();
      out.append(c.texto);
      // Only the bytes just appended are scanned, so the separators and row ends already in the
      // buffer stay as they are.
      for (char* p = out.data() + desde, *fin = out.data() + out.size(); p != fin; ++p)
        if (*p == '\r' || *p == '\n') *p = ' ';
        else if (*p == ';') *p = ',';
      break;
    }
    case Clase::Entero: Numero(out, c.entero); break;
    case Clase::Decimal: {
      const qsizetype desde = out.size();
      // At most 15 significant digits: 2.5 becomes "2.5", then "2,5".
      Numero(out, c.decimal, std::chars_format::general, 15);
      for (qsizetype i = desde; i < out.size(); ++i)
        if (out[i] == '.') out[i] = ',';
      break;
    }
    case Clase::Fecha: EscribeFecha(out, c); break;
    case Clase::Otro: break;
  }
}

// XML 1.0 has no place for other control characters.
QString SinControles(QString s) {
  // Tab, newline and carriage return stay because XML allows them.
  for (QChar& c : s)
    if (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') c = u' ';
  return s;
}

QString TextoXml(const Celda& c) {
  switch (c.clase) {
    case Clase::Texto: return SinControles(db::FromCp1252(c.texto.data(), int(c.texto.size())));
    case Clase::Entero: return QString::number(c.entero);
    // The shortest text that reads back as the same double, with "." whatever the locale.
    case Clase::Decimal: return QString::number(c.decimal, 'g', QLocale::FloatingPointShortest);
    case Clase::Fecha: {
      QByteArray b;
      EscribeFecha(b, c);
      return QString::fromLatin1(b);
    }
    case Clase::Otro: break;
  }
  return QStringLiteral("Tipo desconocido");
}

// An element name as the field's, with anything XML does not allow in a name made "_".
QString NombreElemento(const QString& campo) {
  QString n = campo;
  for (int i = 0; i < n.size(); ++i) {
    const QChar c = n[i];
    // Digits, "-" and "." are allowed only after the first character: "2 dosis" becomes "__dosis".
    const bool ok = c.isLetter() || c == u'_' || (i > 0 && (c.isDigit() || c == u'-' || c == u'.'));
    if (!ok) n[i] = u'_';
  }
  return n.isEmpty() ? QStringLiteral("_") : n;
}

// The rows to write, one at a time: a dataset's read in place (its cursor and the controls showing it
// stay where they are), a query's as they are fetched. A "valido" column other than 1 leaves a row out.
class Fuente {
 public:
  // Exporta passes a null dataset whenever a query is given, so only one source is set.
  Fuente(db::DataSet* tabla, db::Query* consulta) : tabla_(tabla), consulta_(consulta) {
    if (tabla_) infos_ = &tabla_->FieldInfos();
    if (consulta_) infos_ = &consulta_->FieldInfos();
    for (int i = 0; infos_ && i < int(infos_->size()); ++i) {
      clases_.push_back(ClaseDe((*infos_)[size_t(i)]));
      // Matched by name regardless of case; if several match, the last one counts.
      if ((*infos_)[size_t(i)].name.compare(QLatin1String("valido"), Qt::CaseInsensitive) == 0) valido_ = i;
    }
  }
  const std::vector<db::FieldInfo>& Infos() const {
    static const std::vector<db::FieldInfo> ninguno;
    return infos_ ? *infos_ : ninguno;
  }
  Clase ClaseCampo(int i) const { return clases_[size_t(i)]; }
  // Moves to the next row to write; false after the last.
  bool Siguiente() {
    do {
      if (tabla_) {
        // Dataset rows are read by index from 0, so the dataset's own cursor never moves.
        if (++fila_ >= tabla_->RecordCount()) return false;
      } else if (consulta_) {
        // The first call uses ReadAhead instead of Next, in line with writing from the query's
        // current row on.
        if (empezada_) consulta_->Next();
        else consulta_->ReadAhead();
        empezada_ = true;
        if (consulta_->Eof()) return false;
        ++fila_;
      } else {
        return false;
      }
    } while (!Quiere());
    return true;
  }
  int Numero() const { return fila_ + 1; }
  Celda Valor(int i) const {
    const Clase clase = clases_[size_t(i)];
    // An Otro column gives an empty Celda, which the text writer leaves empty and the XML writer
    // writes as "Tipo desconocido".
    if (clase == Clase::Otro) return Celda{};
    if (consulta_) return DeFila((*infos_)[size_t(i)], clase, consulta_->RowBuffer());
    return DeVariant(clase, tabla_->RowValue(fila_, i));
  }

 private:
  bool Quiere() const {
    if (valido_ < 0) return true;
    const QVariant v = consulta_ ? consulta_->Fields(valido_).AsVariant() : tabla_->RowValue(fila_, valido_);
    // A null or any value other than 1 leaves the row out.
    return !v.isNull() && v.toLongLong() == 1;
  }
  db::DataSet* tabla_;
  db::Query* consulta_;
  const std::vector<db::FieldInfo>* infos_ = nullptr;
  std::vector<Clase> clases_;
  int valido_ = -1, fila_ = -1;
  bool empezada_ = false;
};

}  // namespace

const std::vector<db::FieldInfo>& CamposDe(const Exportacion& e) {
  static const std::vector<db::FieldInfo> ninguno;
  // The query is checked first, matching the source Exporta chooses.
  if (e.consulta) return e.consulta->FieldInfos();
  if (e.tabla) return e.tabla->FieldInfos();
  return ninguno;
}

namespace {

FalloExportacion Csv(const Exportacion& e, Fuente& fuente, QString* error) {
  // QFile truncates the target at once, so a failed export leaves a partial file behind.
  QFile f(e.fichero);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    *error = FileErrorText(f, FileAccess::Write);
    return FalloExportacion::Crear;
  }
  QString cabecera;
  // Every caption, the last one too, is followed by ";", as is every value below.
  for (const ExportColumna& c : e.columnas) cabecera += c.caption + u';';
  // A header starting "ID" is written "Id": "IDHistoria;" becomes "IdHistoria;".
  if (cabecera.startsWith(QLatin1String("ID"))) cabecera.replace(0, 2, QStringLiteral("Id"));

  // Written a block at a time; a failed write ends the export.
  constexpr qsizetype kBloque = 1 << 20;
  QByteArray buf = db::ToCp1252(cabecera) + "\r\n";
  // Room beyond the block for the row that crosses it, so the buffer is seldom regrown.
  buf.reserve(kBloque + 64 * 1024);
  bool ok = true;
  const auto vuelca = [&] {
    // After the first failed or short write ok stays false, later writes are skipped and the row
    // loop stops.
    ok = ok && f.write(buf) == buf.size();
    buf.clear();
  };
  while (ok && fuente.Siguiente()) {
    for (const ExportColumna& c : e.columnas) {
      if (fuente.ClaseCampo(c.field) == Clase::Otro) {
        // Reported once per row for each such column, and the column still gets its ";".
        if (e.desconocido) e.desconocido(fuente.Infos()[size_t(c.field)].name);
      } else {
        EscribeCsv(buf, fuente.Valor(c.field));
      }
      buf += ';';
    }
    buf += "\r\n";
    if (buf.size() >= kBloque) vuelca();
    if (e.porFila) e.porFila(fuente.Numero());
  }
  vuelca();
  f.close();
  // close flushes the file, so its error is checked as well as ok.
  if (ok && f.error() == QFileDevice::NoError) return FalloExportacion::Ninguno;
  *error = FileErrorText(f, FileAccess::Write);
  return FalloExportacion::Escribir;
}

FalloExportacion Xml(const Exportacion& e, Fuente& fuente, QString* error) {
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failure
  // leaves any existing file untouched.
  QSaveFile f(e.fichero);
  bool ok = f.open(QIODevice::WriteOnly);
  if (ok) {
    QXmlStreamWriter w(&f);
    w.setAutoFormatting(true);
    w.writeStartElement(QStringLiteral("RAIZ"));
    std::vector<QString> nombres;
    // Names are built once for every field and indexed by field number, as the columns are.
    for (const db::FieldInfo& fi : fuente.Infos()) nombres.push_back(NombreElemento(fi.name));
    while (!w.hasError() && fuente.Siguiente()) {
      w.writeStartElement(QStringLiteral("REGISTRO"));
      for (const ExportColumna& c : e.columnas) w.writeTextElement(nombres[size_t(c.field)], TextoXml(fuente.Valor(c.field)));
      w.writeEndElement();
    }
    w.writeEndElement();
    // commit is skipped once the writer has an error, so the temporary file is discarded.
    ok = !w.hasError() && f.commit();
  }
  if (ok) return FalloExportacion::Ninguno;
  *error = FileErrorText(f, FileAccess::Write);
  return FalloExportacion::Escribir;
}

}  // namespace

FalloExportacion Exporta(const Exportacion& e, QString* error) {
  // A query takes precedence over a dataset when both are set.
  Fuente fuente(e.consulta ? nullptr : e.tabla, e.consulta);
  return e.tipo == TTipoExportacion::Csv ? Csv(e, fuente, error) : Xml(e, fuente, error);
}
