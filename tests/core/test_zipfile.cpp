/*
 * Tests EscribeZip, which writes one named entry into a zip under a password, using either
 * traditional or AES-256 encryption. The first test checks real archives with the external unzip
 * and 7z tools, treating a zero return from Extrae as a successful extraction. The second test
 * checks that passwords with characters outside printable ASCII are refused, as ClaveZipNoAdmitida
 * reports. The third test checks the Spanish messages for a folder that cannot be written and for
 * a folder that does not exist.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "core/zipfile.h"
#include "herramientas.h"
#include "testenv.h"

namespace {

// An unreadable or missing file yields an empty array, so a failed extraction never compares equal
// to datos.
QByteArray Lee(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// Every printable ASCII character may stand in the password: unzip and 7-Zip open the archive with
// it as typed (7-Zip the AES one as well), and not with another.
TEST(EscribeZip, PrintableAsciiPasswordsOpenWithUnzipAnd7z) {
  // Both tools must be found on the PATH, since unzip and 7z are each run below.
  if (QStandardPaths::findExecutable("7z").isEmpty() || QStandardPaths::findExecutable("unzip").isEmpty())
    GTEST_SKIP() << "unzip and 7z are needed";
  const QByteArray datos = "%PDF-1.4 informe";
  // The same printable set is tried with both ciphers. It includes a space, quotes and a
  // backslash, which a command line could split or escape, so passing the password to the tools
  // intact is part of what is checked.
  const struct {
    const char* clave;
    ZipCifrado cifrado;
  } casos[] = {
      {"Senal7", ZipCifrado::Tradicional},
      {"A b !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~", ZipCifrado::Tradicional},
      {"A b !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~", ZipCifrado::Aes256},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.clave);
    QTemporaryDir escritorio;
    const QString zip = escritorio.filePath("Visita-57.zip");
    QString error;
    ASSERT_TRUE(EscribeZip(zip, "Visita-57.pdf", datos, QString::fromLatin1(c.clave), c.cifrado, &error))
        << error.toStdString();
    QStringList herramientas{"7z"};
    if (c.cifrado == ZipCifrado::Tradicional) herramientas << "unzip";  // unzip has no AES
    for (const QString& h : herramientas) {
      SCOPED_TRACE(h.toStdString());
      QTemporaryDir fuera;
      // ASSERT ends this case if extraction fails, before the file is compared.
      ASSERT_EQ(Extrae(h, zip, c.clave, fuera.path()), 0);
      EXPECT_EQ(Lee(fuera.filePath("Visita-57.pdf")), datos);
      // The wrong password gets its own folder, so the file from the good extraction cannot
      // satisfy the checks that follow.
      QTemporaryDir otra;
      EXPECT_NE(Extrae(h, zip, "otra", otra.path()), 0);
      EXPECT_NE(Lee(otra.filePath("Visita-57.pdf")), datos);
    }
  }
}

// A password with characters that tools read differently (an older release stored it): nothing is
// written, an older archive stays, and the message says where to change it.
TEST(EscribeZip, APasswordOutsidePrintableAsciiIsRefusedWithWhereToChangeIt) {
  // mostrados is how the offending characters are listed. Printable ones appear as themselves,
  // separated by spaces and in order of first appearance, with repeats dropped: "Clave€ñ€" gives
  // "€ ñ". The tab and the no-break space are shown as U+ code points.
  const struct {
    const char* clave;
    const char* mostrados;
  } casos[] = {
      {"Señal7", "ñ"},
      {"Clave€ñ€", "€ ñ"},
      {"tab\tnbsp\u00a0", "U+0009 U+00A0"},
      {"cara😊", "😊"},
  };
  // Both ciphers must refuse the password in the same way.
  for (const ZipCifrado cifrado : {ZipCifrado::Tradicional, ZipCifrado::Aes256}) {
    for (const auto& c : casos) {
      SCOPED_TRACE(c.clave);
      QTemporaryDir escritorio;
      const QString zip = escritorio.filePath("Visita-57.zip");
      {
        // A file already at the target path, used to prove that a refusal leaves it as it was.
        QFile viejo(zip);
        ASSERT_TRUE(viejo.open(QIODevice::WriteOnly));
        viejo.write("anterior");
      }
      // The literals are UTF-8, so they are read with fromUtf8 here, while the ASCII-only cases
      // above use fromLatin1.
      const QString clave = QString::fromUtf8(c.clave);
      EXPECT_EQ(ClaveZipNoAdmitida(clave), QString::fromUtf8(c.mostrados));
      QString error;
      EXPECT_FALSE(EscribeZip(zip, "Visita-57.pdf", "%PDF", clave, cifrado, &error));
      EXPECT_EQ(error.toStdString(), ("No se ha podido crear el fichero " + zip +
                           QString::fromUtf8(": la contraseña de los ficheros zip lleva caracteres que no todos los "
                                             "programas de compresión leen igual (") +
                           QString::fromUtf8(c.mostrados) +
                           QString::fromUtf8("), y el fichero no se podría abrir.\n\nCambie la contraseña en el menú "
                                             "Configuracion -> Configuracion -> Contraseña Zip. Use solo letras sin "
                                             "acentos ni ñ, números y signos como - _ . ! ? # $ %: así la aceptan "
                                             "todos los programas de compresión."))
                                         .toStdString());
      EXPECT_EQ(Lee(zip), "anterior");
      // Only the old file remains in the folder, so no temporary or partial file is left behind.
      EXPECT_EQ(QDir(escritorio.path()).entryList(QDir::Files), QStringList{"Visita-57.zip"});
    }
  }
  // Printable ASCII, including the space and the tilde, yields an empty string, meaning the
  // password is accepted.
  EXPECT_EQ(ClaveZipNoAdmitida("Senal7 ~"), "");
}

// A folder that cannot be written, or that is missing: the reason in Spanish, with the folder.
TEST(EscribeZip, AFolderThatCannotBeWrittenIsToldInSpanish) {
  QTemporaryDir escritorio;
  const QString zip = escritorio.filePath("Visita-57.zip");
  QString error;
  {
    // The block closes before the checks, so bloqueado is destroyed before the message and the
    // folder are inspected.
    ReadOnlyFile bloqueado(zip);
    EXPECT_FALSE(EscribeZip(zip, "Visita-57.pdf", "%PDF", "clave", ZipCifrado::Tradicional, &error));
  }
  EXPECT_EQ(error.toStdString(), ("No se ha podido crear el fichero " + zip +
                                  ": no se puede crear un fichero temporal en la carpeta " + escritorio.path() +
                                  " (no tiene permiso de escritura)")
                                     .toStdString());
  // Nothing is left in the folder once bloqueado is gone, not even a temporary file.
  EXPECT_TRUE(QDir(escritorio.path()).isEmpty());

  // For a missing subfolder, the message names that folder, which is derived from the zip path,
  // and gives a different reason.
  const QString falta = escritorio.filePath("no-existe/Visita-57.zip");
  EXPECT_FALSE(EscribeZip(falta, "Visita-57.pdf", "%PDF", "clave", ZipCifrado::Tradicional, &error));
  EXPECT_EQ(error.toStdString(), ("No se ha podido crear el fichero " + falta +
                                  ": no se puede crear un fichero temporal en la carpeta " +
                                  escritorio.filePath("no-existe") + " (la carpeta no existe)")
                                     .toStdString());
}
