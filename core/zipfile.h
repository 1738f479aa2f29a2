#pragma once
// Password-protected ZIP archives (libzip).
#include <QByteArray>
#include <QString>

enum class ZipCifrado {
  Tradicional,  // PKWARE's classic encryption: what the desktop's archive tools open
  Aes256,       // WinZip AES-256
};

// Writes a new archive (replacing a file of that name) holding one entry with the bytes given,
// encrypted with the password (bytes as typed, in the system's 8-bit code page). The bytes never
// reach the disk unencrypted. False with a Spanish message when the archive could not be written;
// an older archive of that name is then left as it was.
bool EscribeZip(const QString& archivo, const QString& entrada, const QByteArray& datos, const QByteArray& clave,
                ZipCifrado cifrado = ZipCifrado::Tradicional, QString* error = nullptr);
