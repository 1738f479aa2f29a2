/*
 * Tests TklIniFile, an INI reader and writer whose every change goes straight to disk. Each TEST_F
 * gets a fresh QTemporaryDir from the TklIniFileTest fixture. Its SetFile and File helpers write
 * and read raw bytes, so the tests pin the exact on-disk layout: CRLF endings, a blank line before
 * each appended section, and one byte per character. Lookups ignore the case of section and key
 * names. Lines that are not keys are kept in place, and a second object on the same file sees each
 * write at once. Failure cases cover a missing folder, a directory path, a size limit and a
 * write-only file; the last runs in a child process registered as "ini_write_unreadable" and
 * started with RunChild.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <unistd.h>

#include "core/tklinifile.h"
#include "tests/core/qtprint.h"
#include "testenv.h"

namespace {

// Every write to the file of its argument, as a user the file does not let read (root gives up its
// rights first); 0 when each write is refused, 4 when the file cannot even be seen.
const TestChild kWriteUnreadable("ini_write_unreadable", [](int argc, char** argv) {
  // Exit code 2 means a missing argument, 3 a failed switch of identity and 4 an invisible file.
  // Otherwise each operation that wrongly succeeds sets its own bit (8, 16, 32, 64, 128), so the
  // status shows which ones were let through.
  if (argc < 2) return 2;
  // The group is changed before the user because once setuid drops root, the process may no longer
  // change its group.
  if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 3;
  const QString path = QString::fromLocal8Bit(argv[1]);
  if (!QFileInfo::exists(path)) return 4;
  TklIniFile ini(path);
  int failed = 0;
  if (ini.ReadString("Config", "DefUser", "def") != "def") failed |= 8;
  if (ini.WriteString("Config", "Nuevo", "1")) failed |= 16;
  if (ini.WriteString("Otra", "Nuevo", "1")) failed |= 32;
  if (ini.DeleteKey("Config", "DefUser")) failed |= 64;
  if (ini.EraseSection("General")) failed |= 128;
  return failed;
});

class TklIniFileTest : public ::testing::Test {
 protected:
  // Every file lives in the per-test temporary directory, so tests never share or leave files.
  QString Path(const QString& name = "kalvendra.ini") const { return dir.filePath(name); }

  void SetFile(const QByteArray& bytes) {
    QFile f(Path());
    // ASSERT_TRUE in a void helper returns only from the helper; the calling test carries on, and
    // its checks then fail against the wrong content.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }

  QByteArray File() const {
    QFile f(Path());
    // A missing or unreadable file gives an empty array, so any expected content fails to match.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  QTemporaryDir dir;
};

TEST_F(TklIniFileTest, RoundTripWritesThroughToDisk) {
  TklIniFile ini(Path());
  EXPECT_TRUE(ini.WriteString("Datos", "Nombre", "Ana García"));
  EXPECT_TRUE(ini.WriteInteger("Datos", "Edad", -42));
  EXPECT_TRUE(ini.WriteBool("Datos", "Activo", true));
  EXPECT_TRUE(ini.WriteBool("Datos", "Baja", false));
  EXPECT_TRUE(ini.WriteString("Datos", "Vacio", ""));
  EXPECT_TRUE(ini.WriteString("General", "Usuario", "3"));

  // Booleans are stored as 1 and 0, an empty value as a bare "Key=", and each new section is
  // preceded by a blank line.
  EXPECT_EQ(File(),
            "[Datos]\r\nNombre=Ana Garc\xED" "a\r\nEdad=-42\r\nActivo=1\r\nBaja=0\r\nVacio=\r\n"
            "\r\n[General]\r\nUsuario=3\r\n");

  // Opened only after the writes, so everything it returns must come from the file.
  const TklIniFile other(Path());  // nothing cached
  EXPECT_EQ(other.ReadString("Datos", "Nombre", "x"), "Ana García");
  EXPECT_EQ(other.ReadInteger("Datos", "Edad", 0), -42);
  EXPECT_TRUE(other.ReadBool("Datos", "Activo", false));
  EXPECT_FALSE(other.ReadBool("Datos", "Baja", true));
  EXPECT_EQ(other.ReadString("Datos", "Vacio", "x"), "");
  EXPECT_TRUE(other.ValueExists("Datos", "Vacio"));
  EXPECT_EQ(other.ReadString("General", "Usuario"), "3");
  EXPECT_EQ(other.ReadSections(), QStringList({"Datos", "General"}));

  // Rewriting a value replaces its line.
  EXPECT_TRUE(ini.WriteString("Datos", "Edad", "43"));
  // The rewrite made through ini is seen by the other object without reopening it, and the key
  // occurs only once in the file.
  EXPECT_EQ(other.ReadInteger("Datos", "Edad", 0), 43);
  EXPECT_EQ(File().count("Edad="), 1);
}

TEST_F(TklIniFileTest, NamesAreCaseInsensitive) {
  SetFile("[Config]\r\nRuta = /srv/datos\r\n");
  TklIniFile ini(Path());
  EXPECT_EQ(ini.ReadString("CONFIG", "ruta"), "/srv/datos");
  EXPECT_TRUE(ini.SectionExists("config"));
  EXPECT_TRUE(ini.ValueExists("cOnFiG", "RUTA"));
  EXPECT_TRUE(ini.WriteString("config", "RUTA", "/otra"));
  // Rewriting keeps the key's original spelling and the text before '=' (including its space);
  // only the value after '=' is replaced.
  EXPECT_EQ(File(), "[Config]\r\nRuta =/otra\r\n");

  // Accented names as well.
  EXPECT_TRUE(ini.WriteString("Población", "AÑO", "2025"));
  // Case folding covers accented letters too: the section and key written as "Población"/"AÑO" are
  // found as "POBLACIÓN"/"año".
  EXPECT_EQ(ini.ReadInteger("POBLACIÓN", "año", 0), 2025);
}

TEST_F(TklIniFileTest, OtherLinesCommentsAndOrderAreKept) {
  SetFile(
      "; kalvendra\r\n"
      "suelta=1\r\n"
      "[General]\r\n"
      "; usuario recordado\r\n"
      "Usuario=3\r\n"
      "linea sin igual\r\n"
      "\r\n"
      "; siguiente\r\n"
      "[Red]\n"  // LF alone is read as well
      "Servidor=localhost\n");
  TklIniFile ini(Path());
  // A key line above the first header belongs to no section, and a comment line never counts as a
  // key.
  EXPECT_EQ(ini.ReadString("General", "suelta", "no"), "no");  // before any section
  EXPECT_EQ(ini.ReadString("General", "; usuario recordado", "no"), "no");
  // Only lines with '=' are keys; "linea sin igual" stays in the file but is not listed.
  EXPECT_EQ(ini.ReadSection("General"), QStringList({"Usuario"}));

  EXPECT_TRUE(ini.WriteString("General", "Usuario", "7"));
  EXPECT_TRUE(ini.WriteString("General", "Nuevo", "a"));
  EXPECT_TRUE(ini.WriteString("Red", "Puerto", "3050"));
  EXPECT_TRUE(ini.WriteString("Otra", "Clave", "b"));
  // A new key goes after the last key of its section, ahead of the blank line and comment before
  // the next header. LF-only lines come back with CRLF, and an unknown section is appended at the
  // end after a blank line.
  EXPECT_EQ(File(),
            "; kalvendra\r\n"
            "suelta=1\r\n"
            "[General]\r\n"
            "; usuario recordado\r\n"
            "Usuario=7\r\n"
            "linea sin igual\r\n"
            "Nuevo=a\r\n"
            "\r\n"
            "; siguiente\r\n"
            "[Red]\r\n"
            "Servidor=localhost\r\n"
            "Puerto=3050\r\n"
            "\r\n"
            "[Otra]\r\n"
            "Clave=b\r\n");
}

TEST_F(TklIniFileTest, ValuesAreTrimmedAndUnquoted) {
  // Blanks round keys and values are trimmed. One matching pair of double or single quotes is
  // stripped, leaving the blanks inside them; a lone quote stays part of the value.
  SetFile("[S]\r\n  Clave  =  valor con blancos  \r\nComillas=\"  dentro  \"\r\nSimples='x'\r\nUna=\"x\r\n");
  const TklIniFile ini(Path());
  EXPECT_EQ(ini.ReadString("S", "Clave"), "valor con blancos");
  EXPECT_EQ(ini.ReadString("S", "Comillas"), "  dentro  ");
  EXPECT_EQ(ini.ReadString("S", "Simples"), "x");
  EXPECT_EQ(ini.ReadString("S", "Una"), "\"x");
  EXPECT_EQ(ini.ReadSectionValues("S"),
            QStringList({"Clave=valor con blancos", "Comillas=  dentro  ", "Simples=x", "Una=\"x"}));
}

TEST_F(TklIniFileTest, ReadIntegerAndReadBool) {
  SetFile(
      "[N]\r\nDec=42\r\nNeg= -7 \r\nDolar=$FF\r\nHex=0x1f\r\nTexto=abc\r\nMezcla=12abc\r\nVacio=\r\n"
      "Enorme=99999999999\r\nDos=2\r\nCero=0\r\nVerdad=true\r\nDoble=--5\r\n");
  const TklIniFile ini(Path());
  const struct {
    const char* key;
    int expected;
  } cases[] = {{"Dec", 42},     {"Neg", -7},    {"Dolar", 255},  {"Hex", 31},    {"Texto", -1}, {"Mezcla", -1},
               {"Vacio", -1},   {"Enorme", -1}, {"Falta", -1},   {"Cero", 0},    {"Doble", -1}};
  for (const auto& c : cases) EXPECT_EQ(ini.ReadInteger("N", c.key, -1), c.expected) << c.key;

  // ReadBool reads the value as an integer: non-zero is true and zero is false. Text that is not a
  // number, such as "true", gives back whatever default is passed.
  EXPECT_TRUE(ini.ReadBool("N", "Dos", false));
  EXPECT_FALSE(ini.ReadBool("N", "Cero", true));
  EXPECT_TRUE(ini.ReadBool("N", "Verdad", true));  // not a number: the default
  EXPECT_FALSE(ini.ReadBool("N", "Verdad", false));
  EXPECT_TRUE(ini.ReadBool("N", "Falta", true));
}

TEST_F(TklIniFileTest, SectionsAndKeysCanBeListedAndRemoved) {
  SetFile("[A]\r\nUno=1\r\nDos=2\r\n\r\n[Vacia]\r\n; solo un comentario\r\n\r\n[B]\r\nTres=3\r\n[a]\r\nCuatro=4\r\n");
  TklIniFile ini(Path());
  // "[A]" and "[a]" are the same section. It is listed once, in its first spelling, and
  // ReadSection returns only the keys of its first occurrence, so "Cuatro" is not among them.
  EXPECT_EQ(ini.ReadSections(), QStringList({"A", "Vacia", "B"}));
  EXPECT_EQ(ini.ReadSection("a"), QStringList({"Uno", "Dos"}));
  EXPECT_EQ(ini.ReadSectionValues("A"), QStringList({"Uno=1", "Dos=2"}));
  EXPECT_TRUE(ini.ReadSection("Falta").isEmpty());
  EXPECT_FALSE(ini.SectionExists("Vacia"));  // a section without keys does not count
  EXPECT_FALSE(ini.SectionExists("Falta"));
  EXPECT_FALSE(ini.ValueExists("A", "Tres"));

  EXPECT_TRUE(ini.DeleteKey("A", "uno"));
  // Removing a key or section that is not there still reports true.
  EXPECT_TRUE(ini.DeleteKey("A", "Falta"));
  EXPECT_TRUE(ini.DeleteKey("Falta", "Uno"));
  EXPECT_EQ(ini.ReadSection("A"), QStringList({"Dos"}));

  EXPECT_TRUE(ini.EraseSection("a"));  // both sections of that name
  EXPECT_TRUE(ini.EraseSection("Falta"));
  // Erasing a section also removes the blank line that followed its keys, so the file now starts
  // at "[Vacia]".
  EXPECT_EQ(File(), "[Vacia]\r\n; solo un comentario\r\n\r\n[B]\r\nTres=3\r\n");
}

// Reads and removals on a missing file neither fail nor create it; only the first write creates
// it.
TEST_F(TklIniFileTest, MissingFileReadsEmptyAndIsCreatedOnWrite) {
  TklIniFile ini(Path("nuevo.ini"));
  EXPECT_EQ(ini.ReadString("S", "K", "def"), "def");
  EXPECT_EQ(ini.ReadInteger("S", "K", 5), 5);
  EXPECT_TRUE(ini.ReadSections().isEmpty());
  EXPECT_FALSE(ini.SectionExists("S"));
  EXPECT_TRUE(ini.EraseSection("S"));
  EXPECT_TRUE(ini.DeleteKey("S", "K"));
  EXPECT_FALSE(QFile::exists(Path("nuevo.ini")));

  EXPECT_TRUE(ini.WriteString("S", "K", "v"));
  EXPECT_EQ(ini.ReadString("S", "K"), "v");
}

// Every Write* returns false when the file cannot be written, whether its folder is missing or the
// path is a directory; reads then return the default.
TEST_F(TklIniFileTest, UnwritablePathReturnsFalse) {
  TklIniFile inMissingDir(Path("no/existe/x.ini"));
  EXPECT_FALSE(inMissingDir.WriteString("S", "K", "v"));
  EXPECT_FALSE(inMissingDir.WriteInteger("S", "K", 1));
  EXPECT_FALSE(inMissingDir.WriteBool("S", "K", true));

  ASSERT_TRUE(QDir(dir.path()).mkdir("carpeta"));
  TklIniFile isDir(Path("carpeta"));
  EXPECT_FALSE(isDir.WriteString("S", "K", "v"));
  EXPECT_EQ(isDir.ReadString("S", "K", "def"), "def");
}

// Two objects on one file (the two programs, or two windows): each sees the other's writes at
// once, even when they land within the same tick of the file's time stamp and keep its size.
TEST_F(TklIniFileTest, WritesOfAnotherObjectAreSeenAtOnce) {
  TklIniFile a(Path()), b(Path());
  ASSERT_TRUE(a.WriteString("Config", "DefUser", "0"));
  // Each value is one digit, so a rewrite never changes the file size. Over 200 rounds, many
  // writes fall within one tick of the time stamp, so only rereading the content finds the change.
  for (int i = 1; i <= 200; ++i) {
    const QString v = QString::number(i % 10);
    // Before b writes, a must still see the value of the previous round, or "-" in the first.
    ASSERT_EQ(a.ReadString("Config", "Turno", "-"), i == 1 ? "-" : QString::number((i - 1) % 10));
    ASSERT_TRUE(b.WriteString("Config", "Turno", v));
    ASSERT_EQ(a.ReadString("Config", "Turno"), v) << i;
    ASSERT_TRUE(a.WriteString("Config", "DefUser", v));  // keeps b's line
    ASSERT_EQ(b.ReadString("Config", "Turno"), v) << i;
    ASSERT_EQ(b.ReadString("Config", "DefUser"), v) << i;
  }
}

TEST_F(TklIniFileTest, AWriteThatDoesNotFitLeavesTheFileAsItWas) {
  const QByteArray before = "[General]\r\nPathDb=\r\n[Config]\r\nDefUser=7\r\n";
  SetFile(before);
  TklIniFile ini(Path());
  {
    // While full is alive, the file may grow only 10 bytes beyond its current size, so the
    // 500-character value cannot be written.
    FileSizeLimit full(before.size() + 10);
    EXPECT_FALSE(ini.WriteString("Config", "Notas", QString(500, 'x')));
  }
  // The failed write leaves the old bytes on disk, and the object still reads the old value.
  EXPECT_EQ(File(), before);
  EXPECT_EQ(ini.ReadInteger("Config", "DefUser", 0), 7);
}

TEST_F(TklIniFileTest, AFileThatCannotBeReadIsNotOverwritten) {
  const QByteArray before = "[General]\r\nPathDb=C:\\Datos\r\n[Config]\r\nDefUser=7\r\n";
  SetFile(before);
  const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup |
                   QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
  // The folder is opened to everyone so the child, no longer root, can reach the file inside it.
  ASSERT_TRUE(QFile::setPermissions(dir.path(), all));
  // Writable but not readable: a file that cannot be written is refused before it is read.
  ASSERT_TRUE(QFile::setPermissions(Path(), QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));
  // 0 means the child read only the default and every write and removal was refused, so the unread
  // content was never replaced by a file built from nothing.
  EXPECT_EQ(RunChild("ini_write_unreadable", {Path()}), 0);
  // Read access is given back so that File() can compare the content.
  ASSERT_TRUE(QFile::setPermissions(Path(), QFile::ReadOwner | QFile::WriteOwner));
  EXPECT_EQ(File(), before);
}

TEST_F(TklIniFileTest, TextIsWindows1252OnDisk) {
  // The raw bytes written by SetFile must read back as the accented text and the euro sign. A
  // write encodes new text the same way, as File() then shows.
  SetFile("[Cl\xEDnica]\r\nPoblaci\xF3n=M\xF3stoles\r\nMoneda=\x80\r\n");
  TklIniFile ini(Path());
  EXPECT_EQ(ini.ReadString("Clínica", "Población"), "Móstoles");
  EXPECT_EQ(ini.ReadString("Clínica", "Moneda"), "€");

  EXPECT_TRUE(ini.WriteString("Clínica", "Dirección", "Calle Ñandú, 5 – 2º"));
  EXPECT_EQ(File(),
            "[Cl\xEDnica]\r\nPoblaci\xF3n=M\xF3stoles\r\nMoneda=\x80\r\n"
            "Direcci\xF3n=Calle \xD1" "and\xFA, 5 \x96 2\xBA\r\n");
  EXPECT_EQ(ini.ReadString("clínica", "dirección"), "Calle Ñandú, 5 – 2º");
}

}  // namespace
