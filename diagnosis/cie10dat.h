#pragma once
// The CIE-10 catalogue file "CIE10.DAT": one record per chapter, section or diagnosis with the five
// fields TIPO, CAP, SEC, COD and DES. LeeCie10Dat is the one entry point: a second file format is
// added behind it.
//
// The format read is text, one record a line, the fields separated by ';':
//   TIPO;CAP;SEC;COD;DES
// TIPO is "C" (chapter), "S" (section) or "D" (diagnosis); a record of any other TIPO is skipped.
// CAP and SEC are whole numbers (SEC empty for a chapter), COD the diagnosis code (empty for chapters
// and sections), DES the description: the rest of the line, so it may hold ';'. The text is
// Windows-1252, or UTF-8 when the file starts with the UTF-8 byte-order mark. Blank lines and a first
// line "TIPO;CAP;SEC;COD;DES" are ignored.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace cie10 {

struct Registro {
  QChar tipo;  // 'C', 'S' or 'D'
  int cap = 0, sec = 0;
  QString cod, des;
  int linea = 0;  // line of the file, from 1
};

struct Lectura {
  std::vector<Registro> registros;  // by TIPO, then COD (stable)
  // What is wrong with the file: one line per faulty record ("Registro 12: ..."), or one line for a
  // file that cannot be read at all. Empty when every record is sound.
  QStringList errores;
  bool Ok() const { return errores.isEmpty(); }
};

inline constexpr qint64 kMaxBytes = 32 * 1024 * 1024;
inline constexpr int kMaxRegistros = 200000;
inline constexpr int kMaxErrores = 200;  // lines listed; the rest are counted
// Column widths in Windows-1252 bytes.
inline constexpr int kMaxCodigo = 10, kMaxDescGrupo = 200, kMaxDescDiagnostico = 300;

Lectura LeeCie10Dat(const QString& fichero);
// The same on the file's contents.
Lectura LeeCie10Bytes(const QByteArray& datos);

}  // namespace cie10
