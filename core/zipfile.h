#pragma once
// Password-protected ZIP archives (libzip).
#include <QByteArray>
#include <QString>

enum class ZipCifrado {
  Tradicional,  // PKWARE's classic encryption: what the desktop's archive tools open
  Aes256,       // WinZip AES-256
};

// The characters of a ZIP password that archive tools do not read alike on every system, as shown
// to the user: each once, in order, separated by blanks ("ñ é"), one that cannot be seen as U+XXXX;
// empty when every character is printable ASCII. The archive stores the password's
// bytes, and a tool types them in its own code page (UTF-8 on Linux and macOS, OEM or ANSI on
// Windows): only printable ASCII gives the same bytes everywhere.
QString ClaveZipNoAdmitida(const QString& clave);
// What the settings say beside the password and when they refuse one.
QString ReglaClaveZip();

// Writes a new archive (replacing a file of that name) holding one entry with the bytes given,
// encrypted with the password. The bytes never reach the disk unencrypted. False with a Spanish
// message when the archive could not be written, or when the password holds characters that
// ClaveZipNoAdmitida refuses (it was stored by an older release: the message says where to change
// it); an older archive of that name is then left as it was.
bool EscribeZip(const QString& archivo, const QString& entrada, const QByteArray& datos, const QString& clave,
                ZipCifrado cifrado = ZipCifrado::Tradicional, QString* error = nullptr);
