/*
 * Gathers facts about the running system for the about box and support: the operating system from
 * os-release text and the kernel release, the user, host name and IPv4 address, and running
 * processes found by scanning /proc. Process lookups all go through FindProcess, which walks the
 * numeric /proc entries in ascending id order and reads each exe link, falling back to argv[0] and
 * the kernel's command name. Help, mail and file opening all call the replaceable UrlOpener, so
 * tests can intercept them. klWinVersion is the shared result that GetWindowsVersion fills.
 */
#include "core/syshelpers.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QSysInfo>
#include <QUrl>
#include <algorithm>
#include <optional>
#include <vector>

#include "core/msgbox.h"
#include "core/texthelpers.h"
#include "core/tklconfig.h"

// Filled by GetWindowsVersion; until that runs it holds empty strings and zeros.
TklWinVersion klWinVersion;

namespace {

// One value of an os-release file, unquoted.
QString OsReleaseValue(const QByteArray& text, const char* key) {
  // Matching on "KEY=" keeps NAME from matching PRETTY_NAME lines, since those start with another
  // word; the first matching line wins.
  const QByteArray prefix = QByteArray(key) + '=';
  for (QByteArray line : text.split('\n')) {
    line = line.trimmed();
    if (!line.startsWith(prefix)) continue;
    const QString raw = QString::fromUtf8(line.mid(prefix.size()));
    // A value is unquoted only when the same quote wraps both ends; an unbalanced quote is
    // returned as it stands.
    if (raw.size() >= 2 && (raw.front() == u'"' || raw.front() == u'\'') && raw.back() == raw.front()) {
      QString v;
      const bool dq = raw.front() == u'"';
      for (qsizetype i = 1; i + 1 < raw.size(); ++i) {
        // Inside double quotes a backslash escapes the next character, so \" becomes ". The i + 2
        // bound keeps a backslash just before the closing quote as a literal. Single-quoted values
        // are copied verbatim.
        if (dq && raw[i] == u'\\' && i + 2 < raw.size()) ++i;
        v += raw[i];
      }
      return v;
    }
    return raw;
  }
  return {};
}

// Maps uname's machine field to the about box's wording; i386 to i686 count as 32-bit x86, and any
// other value is shown unchanged.
QString Architecture(const QString& machine) {
  if (machine == QLatin1String("x86_64") || machine == QLatin1String("amd64")) return QStringLiteral("64bit x64");
  if (QRegularExpression(QStringLiteral("^i[3-6]86$")).match(machine).hasMatch()) return QStringLiteral("32bit x86");
  if (machine.startsWith(QLatin1String("arm")) || machine.startsWith(QLatin1String("aarch64")))
    return QStringLiteral("ARM");
  if (machine == QLatin1String("ia64")) return QStringLiteral("Itanium");
  return machine;
}

QString ReadLink(const QString& path) {
  char buf[4096];
  // readlink adds no terminator, so n alone bounds the text; an error (no permission, not a link)
  // or an empty result gives an empty string.
  const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buf, sizeof buf - 1);
  if (n <= 0) return {};
  QString target = QFile::decodeName(QByteArray(buf, int(n)));
  // The kernel appends this suffix when the executable was removed or replaced after start;
  // dropping its 10 characters lets the path still match by name.
  if (target.endsWith(QLatin1String(" (deleted)"))) target.chop(10);
  return target;
}

QByteArray ReadSmallFile(const QString& path) {
  QFile f(path);
  // At most 64 KiB is read, which covers the small /proc and os-release files it is used on; an
  // unreadable file gives an empty array.
  return f.open(QIODevice::ReadOnly) ? f.read(65536) : QByteArray();
}

// A name matches either the whole path or only its last component, ignoring case, so both
// "/usr/bin/citaria" and "CITARIA" match a process running /usr/bin/citaria.
bool SameName(const QString& path, const QString& name) {
  return path.compare(name, Qt::CaseInsensitive) == 0 ||
         QFileInfo(path).fileName().compare(name, Qt::CaseInsensitive) == 0;
}

struct FoundProcess {
  qint64 pid;
  QString exe;  // empty when it cannot be read
};

// The first process (by id) whose executable is `name`. Processes whose executable link cannot
// be read (other users', zombies, kernel threads) are matched by their command name.
std::optional<FoundProcess> FindProcess(const QString& name) {
  if (name.isEmpty()) return std::nullopt;
  std::vector<qint64> pids;
  for (const QString& e : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool ok = false;
    const qint64 pid = e.toLongLong(&ok);
    if (ok) pids.push_back(pid);
  }
  // Sorting makes the result deterministic: the lowest matching id wins, as ProcessExePath
  // promises.
  std::sort(pids.begin(), pids.end());
  for (qint64 pid : pids) {
    const QString dir = QStringLiteral("/proc/%1/").arg(pid);
    const QString exe = ReadLink(dir + QLatin1String("exe"));
    // A readable exe link decides on its own; when it does not match, the argv[0] and command-name
    // fallbacks are not tried for that process.
    if (!exe.isEmpty()) {
      if (SameName(exe, name)) return FoundProcess{pid, exe};
      continue;
    }
    const QByteArray cmdline = ReadSmallFile(dir + QLatin1String("cmdline"));
    // cmdline holds NUL-separated arguments, so the text before the first NUL is argv[0]; kernel
    // threads have an empty cmdline.
    const QString argv0 = QFile::decodeName(cmdline.left(cmdline.indexOf('\0')));
    // The kernel keeps at most 15 characters of the command name.
    const QString comm = QString::fromUtf8(ReadSmallFile(dir + QLatin1String("comm"))).trimmed();
    // The command name is compared with only the first 15 characters of name, so a long name still
    // matches its truncated comm. Such matches carry an empty exe, which ProcessExePath turns into
    // the "System process #id" text.
    if ((!argv0.isEmpty() && SameName(argv0, name)) ||
        (!comm.isEmpty() && comm.compare(name.left(15), Qt::CaseInsensitive) == 0))
      return FoundProcess{pid, QString()};
  }
  return std::nullopt;
}

// A file counts as the program's own when it resolves to the running executable, or when it is
// named clinora or citaria in the same folder, so the other program of the pair also reports the
// built-in version.
bool IsOwnProgram(const QString& fileName) {
  const QFileInfo fi(fileName);
  const QFileInfo self(QCoreApplication::applicationFilePath());
  if (!fi.exists()) return false;
  if (fi.canonicalFilePath() == self.canonicalFilePath()) return true;
  return fi.canonicalPath() == self.canonicalPath() &&
         (fi.fileName() == QLatin1String("clinora") || fi.fileName() == QLatin1String("citaria"));
}

QString FourParts(const QString& version) {
  QStringList parts = version.split(QLatin1Char('.'));
  while (parts.size() < 4) parts << QStringLiteral("0");
  return parts.mid(0, 4).join(QLatin1Char('.'));
}

bool CanLoad(const char* name) {
  // Tries the .so.3 name, then .so.1.1, then the unversioned name; the first one that loads is
  // enough.
  for (const char* version : {"3", "1.1", ""}) {
    QLibrary lib(QString::fromLatin1(name), QString::fromLatin1(version));
    if (lib.load()) return true;
  }
  return false;
}

}  // namespace

void ReadOsVersion(TklWinVersion& v, const QByteArray& osRelease, const QString& kernelRelease,
                   const QString& machine) {
  // Resetting first means fields the inputs cannot supply end up empty or zero instead of keeping
  // values from an earlier call.
  v = TklWinVersion();
  v.Windows = OsReleaseValue(osRelease, "NAME");
  if (v.Windows.isEmpty()) v.Windows = QStringLiteral("Unknown");
  v.Edition = OsReleaseValue(osRelease, "VARIANT");
  if (v.Edition.isEmpty()) v.Edition = OsReleaseValue(osRelease, "VERSION_CODENAME");
  v.NombreCompleto = OsReleaseValue(osRelease, "PRETTY_NAME");

  // Splits "6.1.0-18-amd64" into major 6, minor 1, build 0 and the rest "18-amd64" after the
  // separator run; a missing third number counts as 0, so "5.10-custom" gives Version "5.10.0" and
  // ServicePack "custom".
  static const QRegularExpression kRelease(QStringLiteral("^(\\d+)\\.(\\d+)(?:\\.(\\d+))?[-.+_~]*(.*)$"));
  const QRegularExpressionMatch m = kRelease.match(kernelRelease.trimmed());
  if (m.hasMatch()) {
    v.MajorVersion = m.captured(1).toInt();
    v.MinorVersion = m.captured(2).toInt();
    const int build = m.captured(3).toInt();
    v.Version = QStringLiteral("%1.%2.%3").arg(v.MajorVersion).arg(v.MinorVersion).arg(build);
    v.ServicePack = m.captured(4);
  }
  // A release with no suffix, or one that does not parse, shows "None"; when it does not parse,
  // Version stays empty and both numbers stay 0.
  if (v.ServicePack.isEmpty()) v.ServicePack = QStringLiteral("None");
  v.Arquitectura = Architecture(machine);
}

bool GetWindowsVersion() {
  // /usr/lib/os-release is read only when /etc/os-release is missing, unreadable or empty.
  QByteArray osRelease = ReadSmallFile(QStringLiteral("/etc/os-release"));
  if (osRelease.isEmpty()) osRelease = ReadSmallFile(QStringLiteral("/usr/lib/os-release"));
  struct utsname u {};
  QString release, machine;
  // If uname fails, the empty release and machine still go through ReadOsVersion, giving
  // ServicePack "None" and an empty architecture.
  if (::uname(&u) == 0) {
    release = QString::fromLocal8Bit(u.release);
    machine = QString::fromLocal8Bit(u.machine);
  }
  ReadOsVersion(klWinVersion, osRelease, release, machine);
  return true;
}

// The exact test compares whole parameters and the other is a substring test; both are
// case-sensitive. Positions start at 1 so that 0 can mean not found.
int FindCmdLineParam(const QString& text, bool exact, const QStringList& params) {
  for (qsizetype i = 0; i < params.size(); ++i)
    if (exact ? params[i] == text : params[i].contains(text)) return int(i + 1);
  return 0;
}

int FindCmdLineParam(const QString& text, bool exact) {
  // mid(1) drops the program path, so position 1 is the first real parameter.
  return FindCmdLineParam(text, exact, QCoreApplication::arguments().mid(1));
}

QString WindowsUserName() {
  // The password entry of the real user id comes first; USER from the environment is used only
  // when that lookup fails or gives an empty name.
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name && *pw->pw_name)
    return QString::fromLocal8Bit(pw->pw_name);
  const QString env = qEnvironmentVariable("USER");
  return env.isEmpty() ? QStringLiteral("Desconocido") : env;
}

QString ComputerName() { return QSysInfo::machineHostName(); }

quint32 LocalIpAddress() {
  for (const QNetworkInterface& ni : QNetworkInterface::allInterfaces()) {
    const auto flags = ni.flags();
    // Interfaces that are down or loopback are skipped; the first IPv4 non-loopback address in
    // Qt's interface order is returned.
    if (!(flags & QNetworkInterface::IsUp) || (flags & QNetworkInterface::IsLoopBack)) continue;
    for (const QNetworkAddressEntry& e : ni.addressEntries())
      if (e.ip().protocol() == QAbstractSocket::IPv4Protocol && !e.ip().isLoopback()) return e.ip().toIPv4Address();
  }
  return 0x7F000001;
}

QString IpToText(quint32 a) {
  return QStringLiteral("%1.%2.%3.%4").arg(a >> 24).arg((a >> 16) & 0xFF).arg((a >> 8) & 0xFF).arg(a & 0xFF);
}

QString LocalIpText() { return IpToText(LocalIpAddress()); }

bool IsExeRunning(const QString& exeName) { return FindProcess(exeName).has_value(); }

QString ProcessExePath(const QString& exeName) {
  const std::optional<FoundProcess> p = FindProcess(exeName);
  if (!p) return {};
  return p->exe.isEmpty() ? QStringLiteral("System process #%1").arg(p->pid) : p->exe;
}

QString FileVersionText(const QString& fileName) {
  if (IsOwnProgram(fileName)) return FourParts(QStringLiteral(KL_VERSION));
  static const QRegularExpression kSoVersion(QStringLiteral("\\.so\\.(\\d+(?:\\.\\d+){0,3})$"));
  const QRegularExpressionMatch m = kSoVersion.match(QFileInfo(fileName).canonicalFilePath());
  return m.hasMatch() ? FourParts(m.captured(1)) : QString();
}

bool SslLibrariesPresent() { return CanLoad("ssl") && CanLoad("crypto"); }

QString AyudaWebUrl(const QString& topic) {
  static const std::pair<const char*, const char*> kPages[] = {
      {"agendaweb", "agenda-web.php"},
      {"listadopacientes", "listado-de-pacientes.php"},
      {"parrafos", "parrafos-del-informe-medico.php"},
      {"citasfuerahorario", "citas-fuera-de-horario.php"},
      {"situacionPacientes", "situacion-de-pacientes.php"},
      {"index", "index.php"},
      {"honorarios", "honorarios-medicos.php"},
  };
  QString page;
  // The loop does not stop at a match; the keys are distinct, so at most one sets page. An unknown
  // topic leaves it empty, which yields the /ayuda/ folder.
  for (const auto& [key, file] : kPages)
    if (topic == QLatin1String(key)) page = QLatin1String(file);
  // Without a loaded configuration, a default-constructed TklConfig supplies the distributor's
  // address.
  const QString site = klConfig ? klConfig->Distribuidor.UrlLarga : TklConfig().Distribuidor.UrlLarga;
  return site + QStringLiteral("/ayuda/") + page;
}

std::function<bool(const QUrl&)>& UrlOpener() {
  // A function-local static, built on first use and shared by all callers, so a test that assigns
  // it changes help, mail and file opening alike until it is set back.
  static std::function<bool(const QUrl&)> opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  return opener;
}

bool AbreCorreo(const QString& address) {
  // The address is checked before the mailto URL is built, so a rejected address never reaches the
  // opener; the opener's own result is ignored.
  if (!EsEmailValido(address)) return false;
  UrlOpener()(QUrl(QStringLiteral("mailto:") + address));
  return true;
}

bool AbreConPrograma(const QString& ruta) {
  // fromLocalFile builds a file URL, so characters such as # in the path stay part of the file
  // name.
  if (UrlOpener()(QUrl::fromLocalFile(ruta))) return true;
  ShowMessage(QStringLiteral("No hay ningún programa para abrir el documento:\n") + ruta, QStringLiteral("!"),
              MsgIcon::Warning);
  return false;
}

bool AbreAyudaWeb(const QString& topic) {
  const QString url = AyudaWebUrl(topic);
  // The address goes into the message so the user can still reach the help by hand.
  if (UrlOpener()(QUrl(url))) return true;
  MsgAtencion(QStringLiteral("No se ha podido abrir la ayuda en el navegador.\n\nPuede consultarla en la dirección:\n") +
              url);
  return false;
}
