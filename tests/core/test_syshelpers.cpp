/*
 * Checks the system helpers against sample inputs and against the live machine. OS records are
 * filled from os-release text, a kernel release and a machine name. Command-line lookup is checked
 * on lists and in a spawned child. Process lookup uses a renamed copy of sleep, run normally and
 * then left as an unreaped zombie. The help-page tests swap the URL handler, the global config
 * pointer and the URL opener, and put each one back before the test ends.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include "core/msgbox.h"
#include "core/syshelpers.h"
#include "core/texthelpers.h"
#include "core/tklconfig.h"
#include "testenv.h"
#include "tests/core/qtprint.h"

extern char** environ;

namespace {

// Sample os-release text mixing quoted values, an unquoted codename and an ID line that the record
// does not use.
const char kDebianOsRelease[] =
    "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
    "NAME=\"Debian GNU/Linux\"\n"
    "VERSION_ID=\"12\"\n"
    "VERSION_CODENAME=bookworm\n"
    "ID=debian\n";

// Each case runs ReadOsVersion on fixed text, so the results do not depend on the host. Only the
// last block reads the real machine through GetWindowsVersion and the global klWinVersion.
TEST(GetWindowsVersion, FillsTheRecordFromOsReleaseAndTheKernel) {
  const struct {
    const char *osRelease, *kernel, *machine;
    TklWinVersion expected;
  } cases[] = {
      {kDebianOsRelease,
       "6.1.0-18-amd64",
       "x86_64",
       {"Debian GNU/Linux", "bookworm", "6.1.0", "18-amd64", "64bit x64", "Debian GNU/Linux 12 (bookworm)", 6, 1}},
      {"NAME='Fedora Linux'\nVARIANT=\"Workstation Edition\"\nVERSION_CODENAME=\"\"\n"
       "PRETTY_NAME=\"Fedora \\\"40\\\"\"\n",
       "5.10",
       "aarch64",
       {"Fedora Linux", "Workstation Edition", "5.10.0", "None", "ARM", "Fedora \"40\"", 5, 10}},
      {"", "", "i686", {"Unknown", "", "", "None", "32bit x86", "", 0, 0}},
      {"# comment\n  NAME=Alpine\n", "4.19.0", "ia64", {"Alpine", "", "4.19.0", "None", "Itanium", "", 4, 19}},
      {"NAME=X\n", "6.2.0", "riscv64", {"X", "", "6.2.0", "None", "riscv64", "", 6, 2}},
  };
  // The cases cover several rules. The kernel release splits at its first dash into Version and
  // ServicePack, and a missing part becomes "0" or "None", so "5.10" gives "5.10.0". Edition falls
  // back to VARIANT when VERSION_CODENAME is empty. Single quotes and escaped quotes are undone.
  // Comment lines and leading blanks are skipped, and a machine name with no mapping is kept as it
  // is.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kernel);
    TklWinVersion v;
    // A stale value proves the record is overwritten, and empty os-release text must still set
    // Windows to "Unknown".
    v.Windows = "stale";
    ReadOsVersion(v, c.osRelease, c.kernel, c.machine);
    EXPECT_EQ(v.Windows, c.expected.Windows);
    EXPECT_EQ(v.Edition, c.expected.Edition);
    EXPECT_EQ(v.Version, c.expected.Version);
    EXPECT_EQ(v.ServicePack, c.expected.ServicePack);
    EXPECT_EQ(v.Arquitectura, c.expected.Arquitectura);
    EXPECT_EQ(v.NombreCompleto, c.expected.NombreCompleto);
    EXPECT_EQ(v.MajorVersion, c.expected.MajorVersion);
    EXPECT_EQ(v.MinorVersion, c.expected.MinorVersion);
  }

  ASSERT_TRUE(GetWindowsVersion());
  EXPECT_NE(klWinVersion.Windows, "Unknown");
  // On the live machine the version must always have three numeric groups, even when the kernel
  // gives only two.
  EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d+$").match(klWinVersion.Version).hasMatch())
      << klWinVersion.Version.toStdString();
  EXPECT_GT(klWinVersion.MajorVersion, 0);
}

// The index counts from one and 0 means not found. Exact mode needs the whole parameter, contained
// mode takes the first parameter holding the text, and both compare case-sensitively.
TEST(FindCmdLineParam, ExactOrContainedFromOne) {
  const QStringList params{"usuario5", "milocalidad", "local"};
  EXPECT_EQ(FindCmdLineParam("local", true, params), 3);
  EXPECT_EQ(FindCmdLineParam("local", false, params), 2);
  EXPECT_EQ(FindCmdLineParam("usuario", false, params), 1);
  EXPECT_EQ(FindCmdLineParam("usuario", true, params), 0);
  EXPECT_EQ(FindCmdLineParam("local", true, {"LOCAL"}), 0);
  EXPECT_EQ(FindCmdLineParam("local", false, {"LOCAL"}), 0);
  EXPECT_EQ(FindCmdLineParam("local", true, {}), 0);
}

// The child's exit code packs both lookups as exact index times ten plus contained index, so that
// one number carries both results.
TestChild cmdLineChild("cmdline", [](int, char**) {
  return FindCmdLineParam("local", true) * 10 + FindCmdLineParam("usu", false);
});

TEST(FindCmdLineParam, ReadsTheProgramsOwnCommandLine) {
  // "local" is exact at position 2 and "usu" is contained in position 1, so the code is 2*10+1 =
  // 21. Uppercase "LOCAL" matches neither lookup, which gives 0.
  EXPECT_EQ(RunChild("cmdline", {"usuario3", "local"}), 21);
  EXPECT_EQ(RunChild("cmdline", {"LOCAL", "x"}), 0);
}

TEST(SysHelpers, IdentifiesTheUserAndTheMachine) {
  EXPECT_FALSE(WindowsUserName().isEmpty());
  EXPECT_NE(WindowsUserName(), "Desconocido");
  EXPECT_FALSE(ComputerName().isEmpty());
  // The local address must be dotted quad text and must agree with formatting the numeric address.
  EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d+\\.\\d+$").match(LocalIpText()).hasMatch());
  EXPECT_EQ(LocalIpText(), IpToText(LocalIpAddress()));
}

TEST(SysHelpers, IpToTextPutsTheMostSignificantByteFirst) {
  // 0xC0A80114 is split high byte first: C0=192, A8=168, 01=1, 14=20.
  const std::pair<quint32, const char*> cases[] = {
      {0xC0A80114u, "192.168.1.20"}, {0x7F000001u, "127.0.0.1"}, {0u, "0.0.0.0"}, {0xFFFFFFFFu, "255.255.255.255"}};
  for (const auto& [address, text] : cases) EXPECT_EQ(IpToText(address), text);
}

// A copy of sleep under a name of its own, so no other process matches.
class ProcessTest : public ::testing::Test {
 protected:
  // The random six-digit suffix keeps the name from matching any other running process. The
  // canonical path resolves links in the temporary directory, so it compares equal to the path the
  // helpers report.
  void SetUp() override {
    name = QStringLiteral("klsl%1").arg(QRandomGenerator::global()->bounded(100000, 999999));
    path = QFileInfo(dir.path()).canonicalFilePath() + "/" + name;
    ASSERT_TRUE(QFile::copy("/bin/sleep", path));
    // The copy may lose the execute bit, and QProcess could not start it without it.
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
  }
  QTemporaryDir dir;
  QString name, path;
};

TEST_F(ProcessTest, FindsARunningExecutableByNameOrPath) {
  EXPECT_FALSE(IsExeRunning(name));
  EXPECT_EQ(ProcessExePath(name), "");

  QProcess p;
  p.start(path, {"30"});
  ASSERT_TRUE(p.waitForStarted());
  // A query matches by bare name in any case, or by full path, and each match reports the
  // canonical executable path.
  for (const QString& query : {name, name.toUpper(), path}) {
    EXPECT_TRUE(IsExeRunning(query)) << query.toStdString();
    EXPECT_EQ(ProcessExePath(query), path) << query.toStdString();
  }
  EXPECT_FALSE(IsExeRunning(name + "x"));
  EXPECT_FALSE(IsExeRunning(""));

  // The kill is waited for so the process is gone, and not a zombie, before the last check.
  p.kill();
  p.waitForFinished();
  EXPECT_FALSE(IsExeRunning(name));
}

TEST_F(ProcessTest, AProcessWithoutAReadablePathIsNamedByItsId) {
  // An ended child that was not waited for keeps its name but has no executable to read.
  pid_t pid = 0;
  const QByteArray exe = QFile::encodeName(path);
  char* argv[] = {const_cast<char*>(exe.constData()), const_cast<char*>("0"), nullptr};
  // posix_spawn is used instead of QProcess so the child is not reaped automatically and stays a
  // zombie after it exits.
  ASSERT_EQ(posix_spawn(&pid, exe.constData(), nullptr, nullptr, argv, environ), 0);
  // Polls /proc/<pid>/stat for state Z, every 10 ms for up to 500 tries (about 5 s), because the
  // child's exit is asynchronous.
  for (int i = 0; i < 500; ++i) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z ")) break;
    usleep(10000);
  }
  EXPECT_TRUE(IsExeRunning(name));
  // A zombie has no executable link to read, so its path is reported as text built from its pid.
  EXPECT_EQ(ProcessExePath(name), QStringLiteral("System process #%1").arg(pid));
  // Reaping removes the process from /proc, after which it is no longer found.
  waitpid(pid, nullptr, 0);
  EXPECT_FALSE(IsExeRunning(name));
}

TEST(SysHelpers, FileVersionTextOfTheProgramAndOfLibraries) {
  // The running program's own version has four dot-separated groups and equals KL_VERSION once
  // trailing zero groups are dropped.
  const QString own = FileVersionText(QCoreApplication::applicationFilePath());
  EXPECT_EQ(own.split('.').size(), 4) << own.toStdString();
  EXPECT_EQ(TrimVersionZeros(own), TrimVersionZeros(KL_VERSION));

  QTemporaryDir dir;
  QFile lib(dir.filePath("libdemo.so.3.0.11"));
  ASSERT_TRUE(lib.open(QIODevice::WriteOnly));
  lib.close();
  // The link name carries a different version, so the value must come from the file the link
  // resolves to.
  ASSERT_TRUE(QFile::link(lib.fileName(), dir.filePath("libdemo.so.2")));
  EXPECT_EQ(FileVersionText(dir.filePath("libdemo.so.2")), "3.0.11.0");
  EXPECT_EQ(FileVersionText(lib.fileName()), "3.0.11.0");

  QFile plain(dir.filePath("notas.txt"));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  // A file without a version suffix, or a path that does not exist, gives empty text.
  EXPECT_EQ(FileVersionText(plain.fileName()), "");
  EXPECT_EQ(FileVersionText(dir.filePath("no-existe")), "");
}

TEST(SysHelpers, TlsLibrariesArePresent) { EXPECT_TRUE(SslLibrariesPresent()); }

// QDesktopServices calls the handler slot by name through the meta-object system. That is why Open
// is a Qt slot and the moc output is included at the end.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public Q_SLOTS:
  void Open(const QUrl& url) { urls << url; }
};

TEST(AbreAyudaWeb, OpensTheTopicsPageOnTheMakersSite) {
  UrlCatcher catcher;
  // Every https URL opened during the test goes to the catcher, so no browser is launched.
  QDesktopServices::setUrlHandler("https", &catcher, "Open");
  const std::pair<const char*, const char*> cases[] = {
      {"agendaweb", "agenda-web.php"},
      {"listadopacientes", "listado-de-pacientes.php"},
      {"parrafos", "parrafos-del-informe-medico.php"},
      {"citasfuerahorario", "citas-fuera-de-horario.php"},
      {"situacionPacientes", "situacion-de-pacientes.php"},
      {"index", "index.php"},
      {"honorarios", "honorarios-medicos.php"},
      {"situacionpacientes", ""},  // keys are compared exactly
      {"", ""},
  };
  // The expected site comes from a fresh default TklConfig, on the assumption that it matches what
  // the global config used by AbreAyudaWeb holds here.
  const QString site = TklConfig().Distribuidor.UrlLarga;
  for (const auto& [topic, page] : cases) {
    catcher.urls.clear();
    // An unknown or empty topic still opens something, namely the help folder with no page, and
    // still returns true.
    EXPECT_TRUE(AbreAyudaWeb(topic));
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0].toString(), site + "/ayuda/" + page) << topic;
  }

  // AyudaWebUrl reads the global klConfig pointer, so it is pointed at a local config and restored
  // right after.
  TklConfig* saved = klConfig;
  TklConfig cfg;
  cfg.Distribuidor.UrlLarga = "https://ayuda.example.org";
  klConfig = &cfg;
  EXPECT_EQ(AyudaWebUrl("index"), "https://ayuda.example.org/ayuda/index.php");
  klConfig = saved;
  QDesktopServices::unsetUrlHandler("https");
}

TEST(AbreAyudaWeb, WithoutABrowserTellsTheAddress) {
  MessageRecorder rec;
  QList<QUrl> tried;
  // UrlOpener() returns a reference to the function used to open URLs, so assigning to it replaces
  // the opener for every caller until it is restored.
  const auto saved = UrlOpener();
  UrlOpener() = [&](const QUrl& url) {
    tried << url;
    return false;
  };
  const bool opened = AbreAyudaWeb("index");
  // Restored before any expectation, so a failing check cannot leave the stub installed for later
  // tests.
  UrlOpener() = saved;
  EXPECT_FALSE(opened);
  ASSERT_EQ(tried.size(), 1);
  ASSERT_EQ(rec.messages.size(), 1u);
  // When the opener fails, a single warning shows the address to open by hand, built from the same
  // AyudaWebUrl result.
  EXPECT_EQ(rec.messages[0].text, "No se ha podido abrir la ayuda en el navegador.\n\nPuede consultarla en la dirección:\n" +
                                      AyudaWebUrl("index"));
  EXPECT_EQ(rec.messages[0].title, "¡ Atención !");
  EXPECT_EQ(tried[0].toString(), AyudaWebUrl("index"));
}

}  // namespace

#include "test_syshelpers.moc"
