#pragma once
// The user, the machine, its operating system, running processes and the web help.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

class QUrl;

// What the about box shows of the operating system. On Linux: Windows = the distribution's
// name, Edition = its variant or code name, NombreCompleto = its full name (os-release), and
// Version, ServicePack, MajorVersion, MinorVersion from the kernel release.
struct TklWinVersion {
  QString Windows;
  QString Edition;
  QString Version;  // major.minor.build
  QString ServicePack;
  QString Arquitectura;
  QString NombreCompleto;
  int MajorVersion = 0;
  int MinorVersion = 0;
};

extern TklWinVersion klWinVersion;

// Fills klWinVersion from /etc/os-release and uname.
bool GetWindowsVersion();
// The same from the given os-release text, kernel release ("6.1.0-18-amd64") and machine.
void ReadOsVersion(TklWinVersion& v, const QByteArray& osRelease, const QString& kernelRelease, const QString& machine);

// Position (from 1) of the first command-line parameter equal to the text (exact, letter case
// counts) or containing it; 0 when none does.
int FindCmdLineParam(const QString& text, bool exact);
int FindCmdLineParam(const QString& text, bool exact, const QStringList& params);

// The login name of the user running the program; "Desconocido" when it cannot be read.
QString WindowsUserName();
// The machine's host name; "" when it cannot be read.
QString ComputerName();
// The first IPv4 address of an active network interface other than loopback, most significant
// byte first in the number; 127.0.0.1 when there is none.
quint32 LocalIpAddress();
QString LocalIpText();
QString IpToText(quint32 address);  // "192.168.1.20"

// Whether a running process's executable has this file name or full path, ignoring case.
bool IsExeRunning(const QString& exeName);
// The executable path of the first such process (lowest id); "System process #<id>" when its
// path cannot be read; "" when none runs.
QString ProcessExePath(const QString& exeName);

// "a.b.c.d": the version built into the program for its own executables; for a shared library
// the version in its real file name (libfbclient.so.3.0.11 -> 3.0.11.0); else "".
QString FileVersionText(const QString& fileName);
// Whether the TLS libraries (libssl and libcrypto) can be loaded.
bool SslLibrariesPresent();

// Opens the help page of the topic in the browser ("index", "agendaweb", ...); an unknown topic
// opens the help folder. When no browser opens, a box tells the address.
bool AbreAyudaWeb(const QString& topic);
// What opens an address on the desktop (QDesktopServices::openUrl); tests replace it.
std::function<bool(const QUrl&)>& UrlOpener();
QString AyudaWebUrl(const QString& topic);
// Opens a new message to the address in the desktop's mail program. Only a well-formed plain
// address is handed over, so nothing else (a subject, an attachment) can travel in it; false when
// it is not one.
bool AbreCorreo(const QString& address);
// Opens a file with the desktop's program for it; without one, a box says so with the file's path.
bool AbreConPrograma(const QString& ruta);
