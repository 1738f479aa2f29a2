#pragma once
// The web-appointment password as AGENDAS.PWDNETCITA keeps it: encoded with TklEncrypt behind a
// mark, so that the upgrade tells the plain values of an older database from encoded ones.
#include <QString>

#define PWD_NETCITA_MARCA "$N$"

QString CodificaPwdNetcita(const QString& clave);  // "" stays ""
// The password as typed; a stored value without the mark is taken as it is.
QString DescodificaPwdNetcita(const QString& guardada);
