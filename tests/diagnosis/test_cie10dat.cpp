// The reader of the catalogue file "CIE10.DAT": the records it gives, and what it says of faulty,
// truncated and hostile files. Fixtures are written by the tests.
#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "core/db/cp1252.h"
#include "diagnosis/cie10dat.h"

namespace {

QByteArray Cp(const char* utf8) { return db::ToCp1252(QString::fromUtf8(utf8)); }

// Chapter 4, its section 2 with two diagnoses, and a chapter 10 with one.
const char* const kValido =
    "TIPO;CAP;SEC;COD;DES\r\n"
    "C;4;;;ENFERMEDADES ENDOCRINAS, NUTRICIONALES Y METABÓLICAS\r\n"
    "S;4;2;;DIABETES MELLITUS\r\n"
    "D;4;2;e11.9;Diabetes mellitus tipo 2; sin complicaciones\r\n"
    "D;4;2;E10;Diabetes mellitus tipo 1\r\n"
    "X;4;2;E99;un registro de otro tipo se salta\r\n"
    "\r\n"
    "C;10;;;ENFERMEDADES DEL SISTEMA RESPIRATORIO\r\n"
    "D;10;6;J45;Asma\r\n";

QStringList Resumen(const cie10::Lectura& l) {
  QStringList out;
  for (const auto& r : l.registros) out << QStringLiteral("%1|%2|%3|%4|%5").arg(r.tipo).arg(r.cap).arg(r.sec).arg(r.cod, r.des);
  return out;
}

}  // namespace

TEST(Cie10Dat, GivesTheFiveFieldsByTipoThenCode) {
  const QStringList esperado{
      "C|4|0||ENFERMEDADES ENDOCRINAS, NUTRICIONALES Y METABÓLICAS",
      "C|10|0||ENFERMEDADES DEL SISTEMA RESPIRATORIO",
      "D|4|2|E10|Diabetes mellitus tipo 1",
      "D|4|2|E11.9|Diabetes mellitus tipo 2; sin complicaciones",  // DES keeps its ';'
      "D|10|6|J45|Asma",
      "S|4|2||DIABETES MELLITUS",
  };
  const cie10::Lectura l = cie10::LeeCie10Bytes(Cp(kValido));
  EXPECT_EQ(l.errores, QStringList());
  EXPECT_EQ(Resumen(l), esperado);
  // The same text in UTF-8 with its byte-order mark, through a file.
  QTemporaryDir dir;
  QFile f(dir.filePath("CIE10.DAT"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("\xEF\xBB\xBF" + QByteArray(kValido));
  f.close();
  EXPECT_EQ(Resumen(cie10::LeeCie10Dat(f.fileName())), esperado);
}

// Each faulty record is named with its line, and a file with any gives no records at all.
TEST(Cie10Dat, FaultyRecordsAreReportedOneByOne) {
  const QByteArray largo300 = QByteArray(300, 'A'), largo201 = QByteArray(201, 'B');
  const struct {
    QByteArray linea;
    const char* error;
  } casos[] = {
      {"D;4;2;E11", "Registro 2: faltan campos (se esperan TIPO;CAP;SEC;COD;DES)."},
      {"D;cuatro;2;E11;X", "Registro 2: el capítulo \"cuatro\" no es un número válido."},
      {"C;40000;;;X", "Registro 2: el capítulo \"40000\" no es un número válido."},
      {"C;-3;;;X", "Registro 2: el capítulo \"-3\" no es un número válido."},
      {"S;4;;;SIN NUMERO", "Registro 2: la sección \"\" no es un número válido."},
      {"D;4;2;;SIN CODIGO", "Registro 2: falta el código del diagnóstico."},
      {"D;4;2;E11.12345678;LARGO", "Registro 2: el código E11.12345678 ocupa 12 caracteres (máximo 10)."},
      {"D;4;2;E12;" + largo300 + "X", "Registro 2: la descripción ocupa 301 caracteres (máximo 300)."},
      {"S;4;3;;" + largo201, "Registro 2: la descripción ocupa 201 caracteres (máximo 200)."},
      {"D;4;2;E12;", "Registro 2: falta la descripción."},
      {"D;4;2;E12;Byte \x81 sin definir", "Registro 2: el texto tiene caracteres que no admite Windows-1252."},
      {"D;4;2;E12;Nulo \0 dentro", "Registro 2: el texto tiene caracteres que no admite Windows-1252."},
      {"D;4;2;E10;Repetido", "Registro 2: el código E10 está repetido."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.error);
    QByteArray datos = "D;4;2;E10;Diabetes\n" + c.linea + "\n";
    if (c.linea.contains("Nulo")) datos = "D;4;2;E10;Diabetes\nD;4;2;E12;Nulo " + QByteArray(1, '\0') + " dentro\n";
    const cie10::Lectura l = cie10::LeeCie10Bytes(datos);
    EXPECT_EQ(l.errores, QStringList{QString::fromUtf8(c.error)});
    EXPECT_TRUE(l.registros.empty());
  }
  // Exactly at the columns' widths is fine; a UTF-8 file with a character outside Windows-1252 is not.
  EXPECT_TRUE(cie10::LeeCie10Bytes("D;4;2;E11.123456;" + largo300 + "\nC;4;;;" + QByteArray(200, 'C') + "\n").Ok());
  const cie10::Lectura utf8 = cie10::LeeCie10Bytes("\xEF\xBB\xBF" "C;4;;;Capítulo\nD;4;2;E11;Ω omega\n");
  EXPECT_EQ(utf8.errores, QStringList{"Registro 2: el texto tiene caracteres que no admite Windows-1252."});
}

TEST(Cie10Dat, HostileFilesGiveOneClearError) {
  QTemporaryDir dir;
  const QString grande = dir.filePath("grande.DAT");
  {
    QFile f(grande);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(cie10::kMaxBytes + 1));
  }
  const struct {
    cie10::Lectura lectura;
    const char* error;
  } casos[] = {
      {cie10::LeeCie10Dat(dir.filePath("no-existe.DAT")), "No se puede abrir el fichero "},
      {cie10::LeeCie10Dat(grande), "El fichero ocupa más de 32 MB: no es un catálogo CIE10."},
      {cie10::LeeCie10Bytes({}), "El fichero no contiene ningún registro del CIE10."},
      {cie10::LeeCie10Bytes("TIPO;CAP;SEC;COD;DES\r\n"), "El fichero no contiene ningún registro del CIE10."},
      {cie10::LeeCie10Bytes(QByteArray(cie10::kMaxRegistros + 1, 'x').replace('x', "C;1;;;X\n")),
       "El fichero tiene más de 200000 registros: no es un catálogo CIE10."},
  };
  for (const auto& c : casos) {
    ASSERT_EQ(c.lectura.errores.size(), 1) << c.error;
    EXPECT_TRUE(c.lectura.errores[0].startsWith(QString::fromUtf8(c.error))) << c.lectura.errores[0].toStdString();
    EXPECT_TRUE(c.lectura.registros.empty());
  }
  // A binary file lists at most kMaxErrores lines and counts the rest.
  QByteArray binario;
  for (int i = 0; i < 1000; ++i) binario += QByteArray("\x96\x19\xE0\xBD\x01\x00\n", 7);
  const cie10::Lectura l = cie10::LeeCie10Bytes(binario);
  EXPECT_EQ(l.errores.size(), cie10::kMaxErrores + 1);
  EXPECT_EQ(l.errores.last(), "... y 800 registros erróneos más.");
}

// Cut at every byte, or with random bytes changed, the file never gives a record that was not in it.
TEST(Cie10Dat, TruncatedAndMangledFilesNeverGiveForeignRecords) {
  const QByteArray valido = Cp(kValido);
  const QStringList todos = Resumen(cie10::LeeCie10Bytes(valido));
  for (int n = 0; n <= valido.size(); ++n) {
    const cie10::Lectura l = cie10::LeeCie10Bytes(valido.left(n));
    EXPECT_TRUE(l.Ok() || l.registros.empty()) << n;
    // A record cut in its description comes whole up to the cut.
    for (const QString& r : Resumen(l))
      EXPECT_TRUE(std::any_of(todos.begin(), todos.end(), [&](const QString& t) { return t.startsWith(r); }))
          << n << " " << r.toStdString();
  }
  QRandomGenerator rnd(41);
  for (int i = 0; i < 3000; ++i) {
    QByteArray m = valido;
    for (int k = 0; k < 1 + int(rnd.bounded(6)); ++k) m[rnd.bounded(int(m.size()))] = char(rnd.bounded(256));
    const cie10::Lectura l = cie10::LeeCie10Bytes(m);
    for (const auto& r : l.registros) {
      EXPECT_TRUE(QStringLiteral("CSD").contains(r.tipo));
      EXPECT_TRUE(r.cap > 0 && r.cap <= 32767);
      EXPECT_LE(db::Cp1252Length(r.cod), cie10::kMaxCodigo);
      EXPECT_LE(db::Cp1252Length(r.des), cie10::kMaxDescDiagnostico);
      EXPECT_TRUE(db::FirstNonCp1252(r.des).isEmpty());
    }
  }
}
