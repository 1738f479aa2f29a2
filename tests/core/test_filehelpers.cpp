/*
 * Tests the file helpers: which characters a file name may not hold, where per-user files sit in
 * the program folder, LoadFileToBlob copying a file into a blob field, and WriteWholeFile keeping
 * the old content when a write fails. The blob tests open a real document database in their own
 * TestProgramFolder during SetUp. They read values back through a separate read-only transaction,
 * after the writing transaction has committed.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <stdexcept>

#include "core/db/database.h"
#include "core/db/dataset.h"
#include "core/filehelpers.h"
#include "core/tklconfig.h"
#include "testenv.h"
#include "tests/core/qtprint.h"

namespace {

TEST(FileHelpers, IsValidFileNameRefusesTheReservedCharacters) {
  // Only an empty name and the nine ASCII characters listed fail. QChar 0x012A and 0x015C have the
  // low bytes of '*' and '\' and still pass, so the check compares whole code units.
  const std::pair<QString, bool> cases[] = {
      {"informe.pdf", true},
      {"año 2024 (copia).pdf", true},
      {QString::fromUtf8("€ recibo"), true},
      // Above code 255 nothing is reserved, not even when the low byte is "*" or "\".
      {QString(QChar(0x012A)), true},
      {QString(QChar(0x015C)), true},
      {"", false},
      {"a\"b", false},
      {"a*b", false},
      {"a/b", false},
      {"a:b", false},
      {"a<b", false},
      {"a>b", false},
      {"a?b", false},
      {"a\\b", false},
      {"a|b", false},
  };
  for (const auto& [name, valid] : cases) EXPECT_EQ(IsValidFileName(name), valid) << name.toStdString();
}

TEST(FileHelpers, PerUserFilesLiveInTheProgramFolder) {
  TestProgramFolder folder(false);
  TklConfig* saved = klConfig;
  // With no configuration loaded, the paths carry no user suffix; the saved pointer is put back at
  // the end.
  klConfig = nullptr;
  EXPECT_EQ(FormsIniPath(), folder.File("forms.ini"));
  EXPECT_EQ(BrowserHistoryPath(), folder.File("historial.dat"));

  TklConfig cfg;
  klConfig = &cfg;
  // User id 0 also gives no suffix; any other id is written as it is, so -1 gives forms-1.ini.
  const std::pair<int, const char*> users[] = {{0, ""}, {7, "7"}, {-1, "-1"}};
  for (const auto& [id, suffix] : users) {
    cfg.Usuario.Id = id;
    EXPECT_EQ(FormsIniPath(), folder.File(QStringLiteral("forms%1.ini").arg(suffix)));
    EXPECT_EQ(BrowserHistoryPath(), folder.File(QStringLiteral("historial%1.dat").arg(suffix)));
  }
  klConfig = saved;
}

class LoadFileToBlobTest : public ::testing::Test {
 protected:
  // Each test gets its own clinoradoc.db in its own program folder.
  void SetUp() override { docDb.Open(folder.File("clinoradoc.db")); }

  QString WriteFile(const QString& name, const QByteArray& data) {
    QFile f(files.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    return f.fileName();
  }

  // Uses a read-only transaction of its own, so it sees only what was committed.
  QByteArray Stored(int id) {
    db::Transaction tr(docDb, db::TxMode::ReadOnly);
    db::DataSet ds(tr);
    ds.Open("select documento from documentos where id = ?", {id});
    return ds.FieldByName("DOCUMENTO").AsBytes();
  }

  // Members are destroyed in reverse order, so docDb is closed before the temporary folders it
  // lives in are removed.
  TestProgramFolder folder;
  QTemporaryDir files;
  db::Database docDb;
};

TEST_F(LoadFileToBlobTest, CopiesTheWholeFileAndReplacesTheContent) {
  QByteArray big(200 * 1024, '\0');
  // A 200 KB pattern of varying, non-text bytes that includes zeros, so a copy that stops early,
  // stops at a zero byte or alters bytes fails the comparison.
  for (int i = 0; i < big.size(); ++i) big[i] = char((i * 7 + i / 251) & 0xFF);
  const QString bigFile = WriteFile("escaneo.pdf", big);
  const QString smallFile = WriteFile("nota.txt", "nota\r\n");

  {
    db::Transaction tr(docDb);
    db::DataSet ds(tr, "DOCUMENTOS", "ID");
    // The condition selects no row, giving an empty dataset to append to.
    ds.Open("select * from documentos where id = 0");
    ds.Append();
    ds.FieldByName("ID").SetInt(1);
    ds.FieldByName("ARCHIVO").SetString("escaneo.pdf");
    EXPECT_TRUE(LoadFileToBlob(bigFile, ds.FieldByName("DOCUMENTO")));
    ds.Post();
    tr.Commit();
  }
  EXPECT_EQ(Stored(1), big);

  {
    db::Transaction tr(docDb);
    db::DataSet ds(tr, "DOCUMENTOS", "ID");
    ds.Open("select * from documentos where id = 1");
    ds.Edit();
    // Loading into a field that already holds 200 KB must leave only the six new bytes, with
    // "\r\n" unchanged.
    EXPECT_TRUE(LoadFileToBlob(smallFile, ds.FieldByName("DOCUMENTO")));
    ds.Post();
    tr.Commit();
  }
  EXPECT_EQ(Stored(1), QByteArray("nota\r\n"));
}

TEST_F(LoadFileToBlobTest, AMissingFileRaisesAndLeavesTheField) {
  db::Transaction tr(docDb);
  db::DataSet ds(tr, "DOCUMENTOS", "ID");
  ds.Open("select * from documentos where id = 0");
  ds.Append();
  ds.FieldByName("ID").SetInt(2);
  ds.FieldByName("DOCUMENTO").SetBytes("previo");
  // A missing file raises std::runtime_error, and the field keeps the value it had before the
  // call.
  EXPECT_THROW(LoadFileToBlob(files.filePath("no-existe.pdf"), ds.FieldByName("DOCUMENTO")), std::runtime_error);
  EXPECT_EQ(ds.FieldByName("DOCUMENTO").AsBytes(), QByteArray("previo"));
}

}  // namespace

// A full disk while the new content is written: the old file stays and the failure is reported,
// whether the content fits the write buffer or not.
TEST(FileHelpers, WriteWholeFileKeepsTheOldContentWhenTheDiskIsFull) {
  QTemporaryDir dir;
  const QString path = dir.filePath("notas.txt");
  const QByteArray old(300, 'v');
  ASSERT_TRUE(WriteWholeFile(path, old));
  // Both writes exceed the 1000-byte limit; per the test's comment, the larger one is also beyond
  // the write buffer. The limit is scoped so that reading the file back is not limited.
  for (const qsizetype size : {qsizetype(2000), qsizetype(100000)}) {
    QString error;
    {
      FileSizeLimit full(1000);
      EXPECT_FALSE(WriteWholeFile(path, QByteArray(size, 'n'), &error)) << size;
    }
    EXPECT_FALSE(error.isEmpty()) << size;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), old) << size;
  }
}
