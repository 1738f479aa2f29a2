// Two processes open one database file at once through the embedded engine.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSet>
#include <cstdio>
#include <iostream>
#include <string>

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

// The child: attaches to the file named by its argument, reports what it sees on stdout and
// stays attached until its stdin closes.
const TestChild kHoldAttachment("db_hold_attachment", [](int argc, char** argv) {
  if (argc < 2) return 2;
  try {
    db::Database d;
    d.Open(QString::fromLocal8Bit(argv[1]));
    const QSet<qint64> ids = Attachments(d);
    std::printf("KLCHILD own=%lld seen=%s\n", static_cast<long long>(d.AttachmentId()),
                qPrintable(IdList(ids)));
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
});

class TwoProcessesTest : public DbTest {};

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
