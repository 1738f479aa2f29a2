/*
 * Reads a CIE-10 catalogue into checked records. LeeCie10Dat limits the file's size and passes its
 * bytes to LeeCie10Bytes. That function decodes each line as UTF-8 (after a byte-order mark) or as
 * Windows-1252, splits it into the five fields, and checks numbers, lengths, characters and
 * duplicates. Sets of the chapters, section pairs and diagnosis codes seen so far carry the
 * duplicate checks from line to line. Each faulty record is reported with its line number, and a
 * single error empties the record list, so the caller gets either the whole sorted catalogue or
 * messages only.
 */
#include "diagnosis/cie10dat.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>
#include <algorithm>

#include "core/db/cp1252.h"

namespace cie10 {

namespace {

// A reading that failed as a whole: no records and this one message.
Lectura Fallo(const QString& texto) {
  Lectura l;
  l.errores << texto;
  return l;
}

// Bytes that Windows-1252 leaves undefined, and control characters other than the tab.
bool ByteValido(unsigned char b) {
  if (b < 0x20) return b == '\t';
  return b != 0x7F && b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D;
}

// Parses the trimmed field as a value from 0 to 32767: " 12 " gives 12, while "40000", "-1" and
// "1a" fail. An empty field gives 0 and succeeds only when vacioEsCero.
bool Numero(const QString& s, bool vacioEsCero, int* n) {
  const QString t = s.trimmed();
  if (t.isEmpty()) {
    *n = 0;
    return vacioEsCero;
  }
  bool ok = false;
  const int v = t.toInt(&ok);
  if (!ok || v < 0 || v > 32767) return false;  // SMALLINT columns
  *n = v;
  return true;
}

}  // namespace

Lectura LeeCie10Dat(const QString& fichero) {
  QFile f(fichero);
  if (!f.open(QIODevice::ReadOnly)) return Fallo(QStringLiteral("No se puede abrir el fichero ") + fichero + QLatin1Char('.'));
  if (f.size() > kMaxBytes)
    return Fallo(QStringLiteral("El fichero ocupa más de %1 MB: no es un catálogo CIE10.").arg(kMaxBytes / (1024 * 1024)));
  // Asks for one byte more than the limit, so a file that grew after the size check is still
  // caught by the next test.
  const QByteArray datos = f.read(kMaxBytes + 1);
  if (datos.size() > kMaxBytes)
    return Fallo(QStringLiteral("El fichero ocupa más de %1 MB: no es un catálogo CIE10.").arg(kMaxBytes / (1024 * 1024)));
  return LeeCie10Bytes(datos);
}

Lectura LeeCie10Bytes(const QByteArray& datosIn) {
  // Checked here too, since a caller may pass the bytes without going through LeeCie10Dat.
  if (datosIn.size() > kMaxBytes)
    return Fallo(QStringLiteral("El fichero ocupa más de %1 MB: no es un catálogo CIE10.").arg(kMaxBytes / (1024 * 1024)));
  QByteArray datos = datosIn;
  // Only a leading byte-order mark selects UTF-8. Without it, every line is taken as Windows-1252.
  const bool utf8 = datos.startsWith("\xEF\xBB\xBF");
  if (utf8) datos.remove(0, 3);

  Lectura l;
  int errores = 0;
  // Counts every faulty record but keeps at most kMaxErrores messages. The rest are summed up
  // after the loop.
  const auto error = [&](int linea, const QString& texto) {
    if (++errores <= kMaxErrores) l.errores << QStringLiteral("Registro %1: %2").arg(linea).arg(texto);
  };
  QSet<int> capitulos;
  QSet<QPair<int, int>> secciones;
  QSet<QString> codigos;
  int linea = 0, leidas = 0;
  qsizetype pos = 0;
  while (pos < datos.size()) {
    qsizetype fin = datos.indexOf('\n', pos);
    if (fin < 0) fin = datos.size();
    QByteArray bytes = datos.mid(pos, fin - pos);
    // Moves past the newline. On a last line without one, fin is the size, so pos goes beyond it
    // and the loop ends.
    pos = fin + 1;
    // Counted before blank lines are skipped, so linea stays the file's physical line number, and
    // the messages use it.
    ++linea;
    if (bytes.endsWith('\r')) bytes.chop(1);
    if (bytes.trimmed().isEmpty()) continue;
    if (linea == 1 && bytes.trimmed().toUpper() == "TIPO;CAP;SEC;COD;DES") continue;
    // Blank lines and the header are not counted. Past the limit, everything gathered so far is
    // dropped and only this message is returned.
    if (++leidas > kMaxRegistros) {
      l.errores.clear();
      l.registros.clear();
      l.errores << QStringLiteral("El fichero tiene más de %1 registros: no es un catálogo CIE10.").arg(kMaxRegistros);
      return l;
    }

    QString texto;
    bool valido = true;
    if (utf8) {
      // Stateless, so each line is decoded on its own and a broken sequence cannot carry over into
      // the next line.
      QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
      texto = dec.decode(bytes);
      if (dec.hasError()) valido = false;
      for (const QChar c : texto)
        if (c.unicode() < 0x20 && c != QLatin1Char('\t')) valido = false;
    } else {
      for (const char c : bytes)
        if (!ByteValido(static_cast<unsigned char>(c))) valido = false;
      texto = db::FromCp1252(bytes);
    }
    const QStringList campos = texto.split(QLatin1Char(';'));
    if (campos.size() < 5) {
      error(linea, QStringLiteral("faltan campos (se esperan TIPO;CAP;SEC;COD;DES)."));
      continue;
    }
    const QString tipo = campos[0].trimmed().toUpper();
    // TIPO is judged before the validity verdict, so a line of an unknown TIPO is skipped silently
    // even when its bytes are bad.
    if (tipo.size() != 1 || !QStringLiteral("CSD").contains(tipo)) continue;
    Registro r;
    r.tipo = tipo[0];
    r.linea = linea;
    r.cod = campos[3].trimmed().toUpper();
    // Fields from the fifth on are joined again: "D;1;2;A00;Cólera; otros" gives des "Cólera;
    // otros".
    r.des = campos.mid(4).join(QLatin1Char(';')).trimmed();
    if (!valido) {
      error(linea, QStringLiteral("el texto tiene caracteres que no admite Windows-1252."));
      continue;
    }
    // An empty chapter or chapter 0 is refused for every TIPO.
    if (!Numero(campos[1], false, &r.cap) || r.cap == 0) {
      error(linea, QStringLiteral("el capítulo \"%1\" no es un número válido.").arg(campos[1].trimmed()));
      continue;
    }
    // Only a chapter may leave SEC empty, which reads as 0. Sections and diagnoses need a section
    // of at least 1.
    if (!Numero(campos[2], r.tipo == QLatin1Char('C'), &r.sec) || (r.tipo != QLatin1Char('C') && r.sec == 0)) {
      error(linea, QStringLiteral("la sección \"%1\" no es un número válido.").arg(campos[2].trimmed()));
      continue;
    }
    // Needed in the UTF-8 case, where the text may hold characters that Windows-1252 lacks. It is
    // checked on the code and the description, the fields that are stored.
    if (!db::FirstNonCp1252(r.des + r.cod).isEmpty()) {
      error(linea, QStringLiteral("el texto tiene caracteres que no admite Windows-1252."));
      continue;
    }
    if (r.des.isEmpty()) {
      error(linea, QStringLiteral("falta la descripción."));
      continue;
    }
    const int maxDesc = r.tipo == QLatin1Char('D') ? kMaxDescDiagnostico : kMaxDescGrupo;
    // Counted in Windows-1252 bytes, the unit of the column widths.
    if (const int n = db::Cp1252Length(r.des); n > maxDesc) {
      error(linea, QStringLiteral("la descripción ocupa %1 caracteres (máximo %2).").arg(n).arg(maxDesc));
      continue;
    }
    if (r.tipo == QLatin1Char('D')) {
      if (r.cod.isEmpty()) {
        error(linea, QStringLiteral("falta el código del diagnóstico."));
        continue;
      }
      if (const int n = db::Cp1252Length(r.cod); n > kMaxCodigo) {
        error(linea, QStringLiteral("el código %1 ocupa %2 caracteres (máximo %3).").arg(r.cod).arg(n).arg(kMaxCodigo));
        continue;
      }
      // Codes are compared after trimming and upper-casing, so "a00 " repeats "A00".
      if (codigos.contains(r.cod)) {
        error(linea, QStringLiteral("el código %1 está repetido.").arg(r.cod));
        continue;
      }
      codigos.insert(r.cod);
    } else if (r.tipo == QLatin1Char('C')) {
      if (capitulos.contains(r.cap)) {
        error(linea, QStringLiteral("el capítulo %1 está repetido.").arg(r.cap));
        continue;
      }
      capitulos.insert(r.cap);
      // A chapter keeps no section or code, whatever the file put there.
      r.sec = 0;
      r.cod.clear();
    } else {
      if (secciones.contains({r.cap, r.sec})) {
        error(linea, QStringLiteral("la sección %1/%2 está repetida.").arg(r.cap).arg(r.sec));
        continue;
      }
      secciones.insert({r.cap, r.sec});
      r.cod.clear();
    }
    l.registros.push_back(std::move(r));
  }
  // With kMaxErrores at 200 and 230 faulty records, 200 lines are listed and this line adds "... y
  // 30 registros erróneos más.".
  if (errores > kMaxErrores) l.errores << QStringLiteral("... y %1 registros erróneos más.").arg(errores - kMaxErrores);
  // All or nothing: one faulty record discards every sound one.
  if (!l.errores.isEmpty()) {
    l.registros.clear();
    return l;
  }
  // Reached by a file that holds only blank lines, the header or records of unknown TIPO.
  if (l.registros.empty()) return Fallo(QStringLiteral("El fichero no contiene ningún registro del CIE10."));
  // QChar order puts 'C' before 'D' before 'S'. Chapters and sections have empty codes, so
  // stable_sort keeps them in file order.
  std::stable_sort(l.registros.begin(), l.registros.end(), [](const Registro& a, const Registro& b) {
    if (a.tipo != b.tipo) return a.tipo < b.tipo;
    return a.cod < b.cod;
  });
  return l;
}

}  // namespace cie10
