/*
 * Encodes the password behind the PWD_NETCITA_MARCA mark and decodes it by stripping the mark; an
 * unmarked value comes back unchanged.
 */
#include "core/pwdnetcita.h"

#include "core/tklencrypt.h"

QString CodificaPwdNetcita(const QString& clave) {
  if (clave.isEmpty()) return {};
  return QStringLiteral(PWD_NETCITA_MARCA) + TklEncrypt().Encripta(clave);
}

QString DescodificaPwdNetcita(const QString& guardada) {
  const QString marca = QStringLiteral(PWD_NETCITA_MARCA);
  if (!guardada.startsWith(marca)) return guardada;
  return TklEncrypt().DesEncripta(guardada.mid(marca.size()));
}
