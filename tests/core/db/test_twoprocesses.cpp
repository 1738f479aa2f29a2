// Two processes open one database file at once through the embedded engine.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSet>
#include <cstdio>
#include <functional>
#include <iostream>
#include <string>

#include <sys/stat.h>

#include "common/testenv.h"
#include "dbtest.h"

namespace {

// Attachments the monitoring tables show for the database, without the engine's own.
QSet<qint64> Attachments(db::Database& d) {
  db::Transaction tr(d, db::TxMode::ReadOnly);
  db::Query q(tr, "select MON$ATTACHMENT_ID from MON$ATTACHMENTS where MON$SYSTEM_FLAG = 0");
  q.Open();
  QSet<qint64> ids;
  for (; !q.Eof(); q.Next()) ids.insert(q.Fields(0).AsInt64());
  return ids;
}

QString IdList(const QSet<qint64>& ids) {
  QStringList out;
  for (qint64 id : ids) out << QString::number(id);
  out.sort();
  return out.join(',');
}

// Attaches to the file, prints "KLCHILD " and the report, and stays attached until stdin closes.
int HoldAttachment(const char* file, const std::function<QString(db::Database&)>& report) {
  try {
    db::Database d;
    d.Open(QString::fromLocal8Bit(file));
    std::printf("KLCHILD %s\n", qPrintable(report(d)));
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    d.Close();
  } catch (const db::Error& e) {
    std::printf("KLCHILD error %s\n", e.what());
    return 1;
  }
  return 0;
}

// The child: attaches to the file named by its argument, reports what it sees on stdout and
// stays attached until its stdin closes.
const TestChild kHoldAttachment("db_hold_attachment", [](int argc, char** argv) {
  if (argc < 2) return 2;
  return HoldAttachment(argv[1], [](db::Database& d) {
    return QStringLiteral("own=%1 seen=%2").arg(d.AttachmentId()).arg(IdList(Attachments(d)));
  });
});

// The child of the start-up race: says "ready", waits for "go", sets up the engine's folder named by
// its first argument and opens the database named by its second, then stays attached until its
// stdin closes.
const TestChild kRootRace("db_root_race", [](int argc, char** argv) {
  if (argc < 3) return 2;
  std::printf("KLCHILD ready\n");
  std::fflush(stdout);
  std::string go;
  std::getline(std::cin, go);
  QString error;
  if (!db::SetupFirebirdRoot(QString::fromLocal8Bit(argv[1]), &error)) {
    std::printf("KLCHILD setup %s\n", qPrintable(error));
    return 3;
  }
  return HoldAttachment(argv[2], [](db::Database&) { return QStringLiteral("open"); });
});

// Reads the child's output until a line starting with `mark` arrives or the child ends.
bool WaitFor(QProcess& p, QByteArray& out, const char* mark, int ms = 30000) {
  const QByteArray line = QByteArray("KLCHILD ") + mark;
  const QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) {
    if (out.contains(line)) return true;
    if (p.state() == QProcess::NotRunning) {
      out += p.readAllStandardOutput();
      return out.contains(line);
    }
    p.waitForReadyRead(100);
    out += p.readAllStandardOutput();
  }
  return false;
}

class TwoProcessesTest : public DbTest {};

// Two programs starting at the same moment set up a fresh engine folder together and open one file.
TEST_F(TwoProcessesTest, SimultaneousStartsShareTheEngineFolder) {
  db_.Close();
  const int rounds = qEnvironmentVariableIntValue("KL_ROOT_RACE_ROUNDS") > 0
                         ? qEnvironmentVariableIntValue("KL_ROOT_RACE_ROUNDS")
                         : 10;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("KL_TEST_CHILD", "db_root_race");
  int failures = 0;
  QStringList failed;
  for (int round = 0; round < rounds; ++round) {
    const QString root = dir_.filePath(QStringLiteral("root%1/firebird").arg(round));
    QDir().mkpath(QFileInfo(root).absolutePath());
    QProcess a, b;
    QByteArray outA, outB;
    for (QProcess* p : {&a, &b}) {
      p->setProcessEnvironment(env);
      p->start(QCoreApplication::applicationFilePath(), {root, DbPath()});
    }
    const bool ready = WaitFor(a, outA, "ready") && WaitFor(b, outB, "ready");
    a.write("go\n");
    b.write("go\n");
    const bool openA = ready && WaitFor(a, outA, "open");
    const bool openB = ready && WaitFor(b, outB, "open");
    for (QProcess* p : {&a, &b}) {
      p->closeWriteChannel();
      if (!p->waitForFinished(30000)) p->kill();
      p->waitForFinished();
    }
    outA += a.readAllStandardOutput();
    outB += b.readAllStandardOutput();
    if (!openA || !openB || a.exitCode() != 0 || b.exitCode() != 0) {
      ++failures;
      failed << QStringLiteral("%1 %2: ").arg(a.exitCode()).arg(b.exitCode()) +
                    QString::fromLocal8Bit(outA + " | " + outB).simplified();
    }
  }
  EXPECT_EQ(failures, 0) << failed.join('\n').toStdString();

  // The engine kept its lock files in the folder's own lock folder, which the group shares.
  const QString lock = dir_.filePath("root0/firebird/lock");
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(lock).constData(), &st), 0) << lock.toStdString();
  EXPECT_EQ(st.st_mode & 07777, 02770u);
  EXPECT_FALSE(QDir(lock).entryList(QDir::Files).isEmpty());
}

TEST_F(TwoProcessesTest, BothSeeEachOtherInMonAttachments) {
  const qint64 own = db_.AttachmentId();
  EXPECT_EQ(Attachments(db_), QSet<qint64>{own});

  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("KL_TEST_CHILD", "db_hold_attachment");
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QCoreApplication::applicationFilePath(), {DbPath()});
  ASSERT_TRUE(child.waitForStarted(10000)) << child.errorString().toStdString();
  struct Reap {
    QProcess& p;
    ~Reap() {
      p.closeWriteChannel();
      if (!p.waitForFinished(10000)) p.kill();
      p.waitForFinished();
    }
  } reap{child};

  QByteArray out, report;
  const QDeadlineTimer deadline(60000);
  while (report.isEmpty() && child.state() == QProcess::Running && !deadline.hasExpired()) {
    child.waitForReadyRead(1000);
    out += child.readAllStandardOutput();
    const qsizetype at = out.indexOf("KLCHILD ");
    if (at >= 0 && out.indexOf('\n', at) > at) report = out.mid(at, out.indexOf('\n', at) - at);
  }
  ASSERT_FALSE(report.isEmpty()) << out.toStdString();
  const QStringList parts = QString::fromLatin1(report).split(' ');
  ASSERT_EQ(parts.size(), 3) << report.toStdString();
  const qint64 childId = parts[1].section('=', 1).toLongLong();

  // While the child holds its attachment, each process sees both.
  EXPECT_NE(childId, own);
  EXPECT_EQ(parts[2], "seen=" + IdList({own, childId}));
  EXPECT_EQ(Attachments(db_), (QSet<qint64>{own, childId}));

  child.closeWriteChannel();
  ASSERT_TRUE(child.waitForFinished(30000));
  out += child.readAllStandardOutput();
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
  EXPECT_EQ(Attachments(db_), QSet<qint64>{own});
}

}  // namespace
