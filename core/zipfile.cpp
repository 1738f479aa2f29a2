/*
 * Writes one buffer as the single password-protected entry of a new zip archive through libzip,
 * and turns each failure into a Spanish message. EscribeZip first refuses an empty password, or
 * one with characters outside printable ASCII, which ClaveZipNoAdmitida lists. It then checks the
 * cipher, opens the archive, adds and encrypts the entry, and closes. MotivoZip and MotivoSistema
 * word libzip's and the system's error codes.
 */
#include "core/zipfile.h"

#include <QFile>
#include <QList>
#include <QStringList>
#include <QFileInfo>
#include <cerrno>
#include <zip.h>

namespace {

// The system's reason, in Spanish, for the errors a user can act on.
QString MotivoSistema(int codigo) {
  switch (codigo) {
    case EACCES:
    case EPERM: return QStringLiteral("no tiene permiso de escritura");
    case ENOSPC: return QStringLiteral("el disco está lleno");
    case EDQUOT: return QStringLiteral("se ha agotado su espacio en el disco");
    case EROFS: return QStringLiteral("la unidad es de solo lectura");
    case ENOENT:
    case ENOTDIR: return QStringLiteral("la carpeta no existe");
    case EISDIR: return QStringLiteral("ya existe una carpeta con ese nombre");
    case EIO: return QStringLiteral("error de lectura o escritura en el disco");
  }
  return QStringLiteral("error del sistema nº %1").arg(codigo);
}

// libzip's error in Spanish, naming the folder where that helps.
QString MotivoZip(const zip_error_t* ze, const QString& archivo) {
  const QString carpeta = QFileInfo(archivo).absolutePath();
  QString motivo;
  switch (zip_error_code_zip(ze)) {
    case ZIP_ER_TMPOPEN: motivo = QStringLiteral("no se puede crear un fichero temporal en la carpeta ") + carpeta; break;
    case ZIP_ER_OPEN: motivo = QStringLiteral("no se puede abrir el fichero"); break;
    case ZIP_ER_RENAME: motivo = QStringLiteral("no se puede reemplazar el fichero"); break;
    case ZIP_ER_REMOVE: motivo = QStringLiteral("no se puede borrar el fichero anterior"); break;
    case ZIP_ER_WRITE:
    case ZIP_ER_CLOSE:
    case ZIP_ER_SEEK:
    case ZIP_ER_TELL: motivo = QStringLiteral("error al escribir el fichero"); break;
    case ZIP_ER_READ: motivo = QStringLiteral("error al leer el fichero"); break;
    case ZIP_ER_MEMORY: motivo = QStringLiteral("memoria insuficiente"); break;
    case ZIP_ER_ENCRNOTSUPP: motivo = QStringLiteral("método de cifrado no disponible"); break;
    default: motivo = QStringLiteral("error de compresión nº %1").arg(zip_error_code_zip(ze)); break;
  }
  // Only system errors that carry a code add their reason in brackets. For example, ZIP_ER_OPEN
  // with EACCES gives "no se puede abrir el fichero (no tiene permiso de escritura)".
  if (zip_error_system_type(ze) == ZIP_ET_SYS && zip_error_code_system(ze) != 0)
    motivo += QStringLiteral(" (") + MotivoSistema(zip_error_code_system(ze)) + QLatin1Char(')');
  return motivo;
}

}  // namespace

QString ClaveZipNoAdmitida(const QString& clave) {
  QList<char32_t> fuera;
  // Each offending character is listed once, in order of first appearance.
  for (const char32_t c : clave.toUcs4())
    if ((c < 0x20 || c > 0x7E) && !fuera.contains(c)) fuera << c;
  QStringList mostrados;
  for (const char32_t c : fuera) {
    const QString t = QString::fromUcs4(&c, 1);
    const bool visible = QChar::isPrint(c) && !QChar::isSpace(c);
    // Printable characters show as themselves, the rest as a code point: "año" followed by a tab
    // gives "ñ U+0009".
    mostrados << (visible ? t : QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper());
  }
  return mostrados.join(QLatin1Char(' '));
}

QString ReglaClaveZip() {
  return QStringLiteral(
      "Use solo letras sin acentos ni ñ, números y signos como - _ . ! ? # $ %: así la aceptan todos los programas "
      "de compresión.");
}

bool EscribeZip(const QString& archivo, const QString& entrada, const QByteArray& datos, const QString& clave,
                ZipCifrado cifrado, QString* error) {
  // The error text is optional: with a null pointer, only the false result reports the failure.
  auto falla = [&](const QString& motivo) {
    if (error) *error = QStringLiteral("No se ha podido crear el fichero %1: %2").arg(archivo, motivo);
    return false;
  };
  if (clave.isEmpty()) return falla(QStringLiteral("falta la contraseña"));
  const QString fuera = ClaveZipNoAdmitida(clave);
  if (!fuera.isEmpty())
    return falla(QStringLiteral("la contraseña de los ficheros zip lleva caracteres que no todos los programas de "
                                "compresión leen igual (") +
                 fuera +
                 QStringLiteral("), y el fichero no se podría abrir.\n\nCambie la contraseña en el menú "
                                "Configuracion -> Configuracion -> Contraseña Zip. ") +
                 ReglaClaveZip());
  const zip_uint16_t metodo = cifrado == ZipCifrado::Aes256 ? ZIP_EM_AES_256 : ZIP_EM_TRAD_PKWARE;
  // The second argument asks whether the method can encrypt, not only decrypt.
  if (!zip_encryption_method_supported(metodo, 1)) return falla(QStringLiteral("método de cifrado no disponible"));

  int codigo = 0;
  // libzip writes a temporary file beside the archive and renames it on close: a failure leaves
  // the older archive untouched.
  zip_t* za = zip_open(QFile::encodeName(archivo).constData(), ZIP_CREATE | ZIP_TRUNCATE, &codigo);
  if (!za) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, codigo);
    const QString motivo = MotivoZip(&ze, archivo);
    zip_error_fini(&ze);
    return falla(motivo);
  }
  auto abandona = [&]() {
    const QString motivo = MotivoZip(zip_get_error(za), archivo);
    // zip_discard closes without writing, so a failed step leaves the file on disk as it was.
    zip_discard(za);
    return falla(motivo);
  };
  // With a last argument of 0 libzip neither copies nor frees the buffer, and it reads the buffer
  // when the archive closes, so datos must outlive zip_close.
  zip_source_t* src = zip_source_buffer(za, datos.constData(), zip_uint64_t(datos.size()), 0);
  if (!src) return abandona();
  const zip_int64_t i = zip_file_add(za, entrada.toUtf8().constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
  if (i < 0) {
    // When zip_file_add fails the source still belongs to the caller; on success the archive owns
    // it.
    zip_source_free(src);
    return abandona();
  }
  // The password holds only printable ASCII by this point, so its Latin-1 bytes are the same on
  // every system.
  if (zip_file_set_encryption(za, zip_uint64_t(i), metodo, clave.toLatin1().constData()) < 0) return abandona();
  // The entry is compressed, encrypted and written only now, so errors of those steps surface
  // here.
  if (zip_close(za) < 0) return abandona();
  return true;
}
