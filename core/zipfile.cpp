#include "core/zipfile.h"

#include <QFile>
#include <zip.h>

bool EscribeZip(const QString& archivo, const QString& entrada, const QByteArray& datos, const QByteArray& clave,
                ZipCifrado cifrado, QString* error) {
  auto falla = [&](const QString& motivo) {
    if (error) *error = QStringLiteral("No se ha podido crear el fichero %1: %2").arg(archivo, motivo);
    return false;
  };
  if (clave.isEmpty()) return falla(QStringLiteral("falta la contraseña"));
  const zip_uint16_t metodo = cifrado == ZipCifrado::Aes256 ? ZIP_EM_AES_256 : ZIP_EM_TRAD_PKWARE;
  if (!zip_encryption_method_supported(metodo, 1)) return falla(QStringLiteral("método de cifrado no disponible"));

  int codigo = 0;
  // libzip writes a temporary file beside the archive and renames it on close: a failure leaves
  // the older archive untouched.
  zip_t* za = zip_open(QFile::encodeName(archivo).constData(), ZIP_CREATE | ZIP_TRUNCATE, &codigo);
  if (!za) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, codigo);
    const QString motivo = QString::fromLocal8Bit(zip_error_strerror(&ze));
    zip_error_fini(&ze);
    return falla(motivo);
  }
  auto abandona = [&]() {
    const QString motivo = QString::fromLocal8Bit(zip_strerror(za));
    zip_discard(za);
    return falla(motivo);
  };
  zip_source_t* src = zip_source_buffer(za, datos.constData(), zip_uint64_t(datos.size()), 0);
  if (!src) return abandona();
  const zip_int64_t i = zip_file_add(za, entrada.toUtf8().constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
  if (i < 0) {
    zip_source_free(src);
    return abandona();
  }
  if (zip_file_set_encryption(za, zip_uint64_t(i), metodo, clave.constData()) < 0) return abandona();
  if (zip_close(za) < 0) return abandona();
  return true;
}
