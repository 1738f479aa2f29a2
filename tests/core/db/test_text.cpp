// Text travels as Windows-1252 bytes, both in SQL text and in parameters.
#include <QDir>

#include "core/db/cp1252.h"
#include "core/db/dataset.h"
#include "dbtest.h"

namespace {

// N5 checks length limits in bytes and TXT holds the round-trip cases. Neither column is required.
class TextTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    Exec("create table T (ID integer not null primary key, N5 varchar(5), TXT varchar(20))");
  }
};

TEST_F(TextTest, AccentsEuroAndQuotesRoundTripAndFindTheirRow) {
  struct Case {
    QString text;
    QByteArray bytes;  // as stored
  };
  // Each text is paired with the exact bytes it must occupy in the column.
  const std::vector<Case> cases = {
      {QStringLiteral("Muñoz"), "Mu\xF1oz"},
      {QStringLiteral("€"), "\x80"},
      {QStringLiteral("Ñ"), "\xD1"},
      {QStringLiteral("D'ANGELO"), "D'ANGELO"},
      {QStringLiteral("Peña–Ibáñez “Ü”"),
       "Pe\xF1"
       "a\x96Ib\xE1\xF1"
       "ez \x93\xDC\x94"},
  };
  {
    db::Transaction tr(db_);
    db::Query ins(tr, "insert into T (ID, TXT) values (?, ?)");
    // One prepared insert is reused, and each row's ID is its case index.
    for (size_t i = 0; i < cases.size(); ++i) {
      ins.Bind(0, int(i));
      ins.Bind(1, cases[i].text);
      ins.Execute();
    }
    tr.Commit();
  }
  db::Transaction tr(db_, db::TxMode::ReadOnly);
  // octet_length reports the stored byte count, so the check below covers the size in bytes, not
  // in characters.
  db::Query q(tr, "select ID, TXT, octet_length(TXT) as LEN from T where TXT = ?");
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].text.toStdString());
    // Finding exactly one row by the same text shows the parameter is encoded the same way as the
    // inserted value.
    q.Bind(0, cases[i].text);
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldByName("ID").AsInt(), int(i));
    EXPECT_EQ(q.FieldByName("TXT").AsString(), cases[i].text);
    EXPECT_EQ(q.FieldByName("TXT").AsBytes(), cases[i].bytes);
    EXPECT_EQ(q.FieldByName("LEN").AsInt(), cases[i].bytes.size());
    q.Next();
    EXPECT_TRUE(q.Eof());
  }

  // The SQL text itself is sent in the same code page as the parameters.
  db::Query lit(tr, QStringLiteral("select ID from T where TXT = 'Muñoz' or TXT = 'D''ANGELO' order by ID"));
  lit.Open();
  std::vector<int> ids;
  for (; !lit.Eof(); lit.Next()) ids.push_back(lit.Fields(0).AsInt());
  // Rows 0 and 3 hold Muñoz and D'ANGELO. The doubled quote in the literal stands for one quote.
  EXPECT_EQ(ids, (std::vector<int>{0, 3}));
}

TEST_F(TextTest, LengthsAreBytesOfTheCodePage) {
  // Five characters, five bytes: fits where UTF-8 (six bytes) would not.
  Exec("insert into T (ID, N5) values (1, ?)", {QStringLiteral("Muñoz")});
  // The table above shows € stored as one byte, so five of them fit varchar(5).
  Exec("insert into T (ID, N5) values (2, ?)", {QStringLiteral("€€€€€")});
  EXPECT_EQ(Scalar("select N5 from T where ID = 1").toString(), QStringLiteral("Muñoz"));
  EXPECT_EQ(Scalar("select N5 from T where ID = 2").toString(), QStringLiteral("€€€€€"));
}

TEST_F(TextTest, CharactersOutsideTheCodePageAreRefusedNotReplaced) {
  Exec("create table M (ID integer not null primary key, NOMBRE varchar(20), NOTAS blob sub_type 1)");
  struct Case {
    QString text, refused;
  };
  const std::vector<Case> cases = {
      {QStringLiteral("Łukasz"), QStringLiteral("Ł")},
      {QStringLiteral("xΩ"), QStringLiteral("Ω")},
      {QStringLiteral("ñ😀€"), QStringLiteral("😀")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    // The message quotes only the first character that does not fit. For "ñ😀€" that is 😀, because
    // ñ and € both fit.
    const QString message = QStringLiteral("El carácter «%1» no se puede guardar en la base de datos.").arg(c.refused);
    EXPECT_EQ(db::FirstNonCp1252(c.text), c.refused);
    // As a parameter, to a text column and to a text blob.
    for (const char* sql : {"insert into M (ID, NOMBRE) values (1, ?)", "insert into M (ID, NOTAS) values (1, ?)"}) {
      // The refusal happens before sending, as a client error, whether the target is a varchar or
      // a text blob.
      const db::Error e = CatchDbError([&] { Exec(sql, {c.text}); });
      EXPECT_EQ(e.Message(), message);
      EXPECT_EQ(e.ClassName(), QLatin1String(db::kClientError));
    }
    // As a dataset field: the post fails and nothing is stored.
    db::Transaction tr(db_);
    db::DataSet ds(tr, "M", "ID");
    ds.Open("select * from M");
    ds.Append();
    ds.FieldByName("ID").SetInt(1);
    ds.FieldByName("NOMBRE").SetString(c.text);
    // Post fails with the same message. Cancel drops the appended row, so the commit stores
    // nothing.
    EXPECT_EQ(CatchDbError([&] { ds.Post(); }).Message(), message);
    ds.Cancel();
    tr.Commit();
    db::Transaction tr2(db_);
    db::DataSet memo(tr2, "M", "ID");
    memo.Open("select * from M");
    memo.Append();
    memo.FieldByName("ID").SetInt(1);
    // For the blob field the refusal already comes from SetString, before any Post.
    EXPECT_EQ(CatchDbError([&] { memo.FieldByName("NOTAS").SetString(c.text); }).Message(), message);
  }
  EXPECT_EQ(Count("M"), 0);

  // Text the code page holds is stored as before.
  db::Transaction tr(db_);
  db::DataSet ds(tr, "M", "ID");
  ds.Open("select * from M");
  ds.Append();
  ds.FieldByName("ID").SetInt(2);
  ds.FieldByName("NOMBRE").SetString(QStringLiteral("ñ€áü"));
  ds.FieldByName("NOTAS").SetString(QStringLiteral("Œœ‰ñ"));
  ds.Post();
  tr.Commit();
  EXPECT_EQ(Scalar("select NOMBRE from M where ID = 2").toString(), QStringLiteral("ñ€áü"));
  // The blob text is stored as code-page bytes, one byte per character here.
  EXPECT_EQ(Scalar("select NOTAS from M where ID = 2").toByteArray(), QByteArray("\x8C\x9C\x89\xF1"));
  EXPECT_TRUE(db::FirstNonCp1252(QStringLiteral("ñ€áü")).isEmpty());
}

// "Muñozz" is six characters and six bytes against a limit of five. The server rejects it, not the
// client, and what() matches Message as UTF-8.
TEST_F(TextTest, TooLongTextIsRefusedByTheServer) {
  const db::Error e =
      CatchDbError([&] { Exec("insert into T (ID, N5) values (1, ?)", {QStringLiteral("Muñozz")}); });
  EXPECT_EQ(e.ClassName(), QLatin1String(db::kServerError));
  EXPECT_TRUE(e.IsServerError());
  EXPECT_TRUE(e.Message().contains("string right truncation")) << e.Message().toStdString();
  EXPECT_TRUE(e.Message().contains("expected length 5, actual 6")) << e.Message().toStdString();
  EXPECT_STREQ(e.what(), e.Message().toUtf8().constData());
  EXPECT_EQ(Count("T"), 0);
}

TEST(SystemTableText, UnicodeColumnsReadAndCompareAsUtf8) {
  // The monitoring tables hold the database's path as UTF-8; a folder with accents is common.
  QTemporaryDir dir;
  // An accented folder and file name test path text in both directions.
  ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("Clínica"))));
  const QString path = dir.filePath(QStringLiteral("Clínica/año.fdb"));
  db::Database d;
  d.Create(path);
  {
    db::Transaction tr(d, db::TxMode::ReadOnly);
    db::Query q(tr,
                "select mon$attachment_name, cast(mon$attachment_name as char(200) character set utf8) "
                "from mon$attachments where mon$attachment_id = current_connection");
    q.Open();
    ASSERT_FALSE(q.Eof());
    // The raw column, its cast to utf8, and the variant form all read back equal to the path.
    EXPECT_EQ(q.Fields(0).AsString(), path);
    EXPECT_EQ(q.Fields(1).AsString(), path);
    EXPECT_EQ(q.Fields(0).AsVariant(), QVariant(path));

    db::Query like(tr, "select count(*) from mon$attachments where upper(mon$attachment_name) like ?");
    // upper turns año into AÑO, so the pattern with a leading % matches this attachment's name
    // once.
    like.Bind(0, QStringLiteral("%AÑO.FDB"));
    like.Open();
    EXPECT_EQ(like.Fields(0).AsInt(), 1);
  }
  d.Close();
}

}  // namespace
