// Events posted by other attachments reach an EventListener as signals.
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <atomic>
#include <map>
#include <thread>

#include "common/testenv.h"
#include "core/db/events.h"
#include "dbtest.h"

namespace {

void Post(db::Database& d, const QStringList& names) {
  QString body;
  for (const QString& n : names) body += "post_event '" + n + "'; ";
  db::Transaction tr(d, db::TxMode::Snapshot);
  db::Query q(tr, "execute block as begin " + body + "end");
  q.Execute();
  tr.Commit();
}

// The child: posts each event named after the database path, one transaction each.
const TestChild kPostEvents("db_post_events", [](int argc, char** argv) {
  if (argc < 3) return 2;
  try {
    db::Database d;
    d.Open(QString::fromLocal8Bit(argv[1]));
    for (int i = 2; i < argc; ++i) Post(d, {QString::fromLocal8Bit(argv[i])});
    d.Close();
  } catch (const db::Error& e) {
    std::printf("%s\n", e.what());
    return 1;
  }
  return 0;
});

class EventListenerTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    other_.Open(DbPath());
  }
  void TearDown() override {
    other_.Close();
    DbTest::TearDown();
  }
  // Sum of the counts reported per name, after waiting `ms` for more.
  static std::map<QString, int> Totals(QSignalSpy& spy, int ms) {
    QTest::qWait(ms);
    std::map<QString, int> t;
    for (const QList<QVariant>& args : spy) t[args[0].toString()] += args[1].toInt();
    return t;
  }
  // The attachment of the listener: neither this test's two nor the one asking.
  qint64 ListenerAttachment() {
    return Scalar("select max(mon$attachment_id) from mon$attachments where mon$system_flag = 0 "
                  "and mon$attachment_id <> current_connection and mon$attachment_id <> ?",
                  {other_.AttachmentId()})
        .toLongLong();
  }
  // Ends it as an administrator would.
  void Kill(qint64 attachment) { Exec("delete from mon$attachments where mon$attachment_id = ?", {attachment}); }
  db::Database other_;
};

TEST_F(EventListenerTest, APostOfAnotherConnectionArrivesOnTheOwnersThreadWithinASecond) {
  db::EventListener l(db_, {"X", "Y"});
  QThread* delivered = nullptr;
  QObject::connect(&l, &db::EventListener::Posted, [&] { delivered = QThread::currentThread(); });
  QSignalSpy spy(&l, &db::EventListener::Posted);
  QString error;
  ASSERT_TRUE(l.Start(&error)) << error.toStdString();
  EXPECT_TRUE(l.IsListening());

  QElapsedTimer t;
  t.start();
  Post(other_, {"X"});
  ASSERT_TRUE(spy.wait(1000));
  std::printf("event delivered %lld ms after the commit began\n", static_cast<long long>(t.elapsed()));
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy[0][0].toString(), "X");
  EXPECT_EQ(spy[0][1].toInt(), 1);
  EXPECT_EQ(delivered, QThread::currentThread());

  // Interest is queued again after each delivery: later posts keep arriving, each counted once.
  for (int i = 0; i < 5; ++i) {
    spy.clear();
    Post(other_, {i % 2 ? "X" : "Y"});
    ASSERT_TRUE(spy.wait(1000)) << i;
    EXPECT_EQ(Totals(spy, 50), (std::map<QString, int>{{i % 2 ? "X" : "Y", 1}})) << i;
  }
}

TEST_F(EventListenerTest, CountsPostsOfOneTransactionAndIgnoresOthersAndEarlierOnes) {
  Post(other_, {"X", "X", "X"});  // before the listener: its starting point, not a post
  db::EventListener l(db_, {"X", "Y"});
  QSignalSpy spy(&l, &db::EventListener::Posted);
  QString error;
  ASSERT_TRUE(l.Start(&error)) << error.toStdString();
  EXPECT_EQ(Totals(spy, 300), (std::map<QString, int>{}));

  Post(other_, {"Z"});  // not listened to
  Post(other_, {"X", "Y", "X"});
  ASSERT_TRUE(spy.wait(1000));
  EXPECT_EQ(Totals(spy, 200), (std::map<QString, int>{{"X", 2}, {"Y", 1}}));

  // A transaction that is rolled back posts nothing.
  spy.clear();
  {
    db::Transaction tr(other_, db::TxMode::Snapshot);
    db::Query q(tr, "execute block as begin post_event 'X'; end");
    q.Execute();
    tr.Rollback();
  }
  EXPECT_EQ(Totals(spy, 300), (std::map<QString, int>{}));
}

TEST_F(EventListenerTest, PostsOfAnotherProcessArrive) {
  db::EventListener l(db_, {"PACIENTES"});
  QSignalSpy spy(&l, &db::EventListener::Posted);
  QString error;
  ASSERT_TRUE(l.Start(&error)) << error.toStdString();
  QByteArray out;
  ASSERT_EQ(RunChild("db_post_events", {DbPath(), "PACIENTES", "OTRO", "PACIENTES"}, 60000, &out), 0)
      << out.toStdString();
  ASSERT_TRUE(spy.count() > 0 || spy.wait(1000));
  EXPECT_EQ(Totals(spy, 200), (std::map<QString, int>{{"PACIENTES", 2}}));
}

TEST_F(EventListenerTest, UsesAnAttachmentOfItsOwnAndDetachesIt) {
  auto attachments = [&] {
    return Scalar("select count(*) from mon$attachments where mon$system_flag = 0").toInt();
  };
  const int before = attachments();
  db::Transaction mine(db_, db::TxMode::Snapshot);
  mine.Start();
  {
    db::EventListener l(db_, {"X"});
    QString error;
    ASSERT_TRUE(l.Start(&error)) << error.toStdString();
    EXPECT_EQ(attachments(), before + 1);
    EXPECT_TRUE(mine.Active());
  }
  EXPECT_EQ(attachments(), before);
  EXPECT_TRUE(mine.Active());
}

TEST_F(EventListenerTest, StartReportsWhatFails) {
  for (const QStringList& names : {QStringList{}, QStringList{QString(256, 'A')}}) {
    db::EventListener l(db_, names);
    QString error;
    EXPECT_FALSE(l.Start(&error)) << names.join(",").toStdString();
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(l.IsListening());
  }
  // A database that has gone since it was opened.
  const QString path = dir_.filePath("gone.fdb");
  db::Database gone;
  gone.Create(path);
  db::EventListener orphan(gone, {"X"});
  gone.Close();
  ASSERT_TRUE(QFile::remove(path));
  QString error;
  EXPECT_FALSE(orphan.Start(&error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(orphan.IsListening());

  db::EventListener twice(db_, {"X"});
  ASSERT_TRUE(twice.Start(&error)) << error.toStdString();
  EXPECT_FALSE(twice.Start(&error));
  EXPECT_TRUE(twice.IsListening());
}

// Listeners come and go while another thread keeps posting; run under AddressSanitizer this shows
// that no callback reaches a listener or callback object that has gone.
TEST_F(EventListenerTest, DestroyingAListenerWhilePostsArriveIsClean) {
  std::atomic<bool> stop{false};
  std::atomic<int> posts{0};
  std::thread poster([&] {
    db::Database d;
    d.Open(DbPath());
    while (!stop) {
      Post(d, {"X"});
      ++posts;
    }
    d.Close();
  });
  int received = 0;
  for (int i = 0; i < 40; ++i) {
    auto l = std::make_unique<db::EventListener>(db_, QStringList{"X"});
    QObject::connect(l.get(), &db::EventListener::Posted, [&](const QString&, int n) { received += n; });
    QString error;
    ASSERT_TRUE(l->Start(&error)) << error.toStdString();
    QTest::qWait(i % 4 * 5);  // some go before their first delivery, some after a few
    if (i % 2) QThread::usleep(2000);  // deliveries wait in the queue while the listener goes
    l.reset();
    QCoreApplication::processEvents();
  }
  stop = true;
  poster.join();
  EXPECT_GT(posts.load(), 0);
  EXPECT_GT(received, 0);
}

// An administrator ends the listener's attachment: it attaches again by itself, reports each name
// once for what it may have missed, and then reports posts as before.
TEST_F(EventListenerTest, ALostAttachmentIsAttachedAgainAndCatchesUp) {
  db::EventListener l(db_, {"X", "Y"});
  l.SetRetryDelays(200, 800);
  l.SetCheckInterval(200);
  QSignalSpy spy(&l, &db::EventListener::Posted);
  QString error;
  ASSERT_TRUE(l.Start(&error)) << error.toStdString();
  const qint64 first = ListenerAttachment();
  ASSERT_GT(first, 0);

  Kill(first);
  Post(other_, {"X"});
  QElapsedTimer t;
  t.start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return spy.count() >= 2; }, 10000));
  std::printf("caught up %lld ms after the attachment was ended\n", static_cast<long long>(t.elapsed()));
  EXPECT_EQ(Totals(spy, 300), (std::map<QString, int>{{"X", 1}, {"Y", 1}}));
  EXPECT_TRUE(l.IsListening());
  const qint64 second = ListenerAttachment();
  EXPECT_GT(second, first);

  spy.clear();
  Post(other_, {"Y"});
  ASSERT_TRUE(spy.wait(1000));
  EXPECT_EQ(Totals(spy, 200), (std::map<QString, int>{{"Y", 1}}));

  // The database cannot be reached for a while: the attempts go on, further apart, until it can.
  const QString moved = DbPath() + ".movida";
  ASSERT_TRUE(QFile::rename(DbPath(), moved));
  spy.clear();
  Kill(second);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !l.IsListening(); }, 5000));
  QTest::qWait(1500);
  EXPECT_EQ(spy.count(), 0);
  EXPECT_FALSE(l.IsListening());
  ASSERT_TRUE(QFile::rename(moved, DbPath()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return spy.count() >= 2; }, 10000));
  EXPECT_EQ(Totals(spy, 200), (std::map<QString, int>{{"X", 1}, {"Y", 1}}));
  spy.clear();
  Post(other_, {"X"});
  ASSERT_TRUE(spy.wait(1000));
  EXPECT_EQ(Totals(spy, 200), (std::map<QString, int>{{"X", 1}}));
}

// A listener that goes while it waits to attach again leaves nothing behind: no attachment, and no
// attempt that runs later.
TEST_F(EventListenerTest, ALostListenerGoesCleanlyWhileItWaitsToAttachAgain) {
  auto attachments = [&] {
    return Scalar("select count(*) from mon$attachments where mon$system_flag = 0").toInt();
  };
  const int before = attachments();
  for (const int retryMs : {200, 600}) {
    auto l = std::make_unique<db::EventListener>(db_, QStringList{"X"});
    l->SetRetryDelays(retryMs, retryMs);
    l->SetCheckInterval(100);
    int received = 0;
    QObject::connect(l.get(), &db::EventListener::Posted, [&](const QString&, int n) { received += n; });
    QString error;
    ASSERT_TRUE(l->Start(&error)) << error.toStdString();
    Kill(ListenerAttachment());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !l->IsListening(); }, 5000));
    l.reset();
    QTest::qWait(retryMs + 300);
    EXPECT_EQ(received, 0) << retryMs;
    EXPECT_EQ(attachments(), before) << retryMs;
  }
}

}  // namespace
