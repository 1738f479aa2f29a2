/*
 * Tests the schema text, its diff, the table filler and the row reader from dbschema.h. SchemaText
 * turns a database's structure into one text line per object or property, so two databases compare
 * as plain strings. SchemaDiff lists the lines found on only one side, marked with - or +. The
 * DbSchema fixture builds the main and documents databases from DDL once per suite and gives each
 * test its own copies, so a test can change them freely. FillEveryTable writes n rows into every
 * table, and TableRows reads each row back as a map from column to text.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <algorithm>
#include <QFile>
#include <QTemporaryDir>

#include "core/basedll.h"
#include "core/db/database.h"
#include "core/db/query.h"
#include "core/dbcreate.h"
#include "dbschema.h"
#include "testenv.h"

namespace {

// Runs one statement with optional positional parameters in its own snapshot transaction and
// commits it, so each change is visible to the next call.
void Exec(db::Database& d, const QString& sql, const std::vector<QVariant>& params = {}) {
  db::Transaction tr(d, db::TxMode::Snapshot);
  db::Query q(tr, sql);
  q.BindAll(params);
  q.Execute();
  tr.Commit();
}

// Same count helper as in the creation tests: one read-only transaction per call, returning the
// first field.
int Count(db::Database& d, const QString& sql) {
  db::Transaction tr(d, db::TxMode::ReadOnly);
  db::Query q(tr, sql);
  q.Open();
  return q.Fields(0).AsInt();
}

// The main and documents databases are built once; each test works on copies.
class DbSchema : public ::testing::Test {
 protected:
  // Builds both databases once for the suite, and each test copies these files instead of running
  // the DDL again.
  static void SetUpTestSuite() {
    built_ = new QTemporaryDir;
    QString error;
    ASSERT_TRUE(CreateDatabaseFromDdl(built_->filePath("main.db"), MemoGdb(), &error)) << error.toStdString();
    ASSERT_TRUE(CreateDatabaseFromDdl(built_->filePath("doc.db"), MemoGdbDoc(), &error)) << error.toStdString();
  }
  static void TearDownTestSuite() {
    delete built_;
    built_ = nullptr;
  }
  // A copy of the built database `name` ("main.db", "doc.db"), opened.
  db::Database& Copy(const QString& name) {
    // The name is prefixed with the number of databases already opened, so copies within one test
    // never collide: the first is 0main.db, the next 1main.db.
    const QString path = dir_.filePath(QString::number(dbs_.size()) + name);
    EXPECT_TRUE(QFile::copy(built_->filePath(name), path));
    dbs_.push_back(std::make_unique<db::Database>());
    dbs_.back()->Open(path);
    return *dbs_.back();
  }
  db::Database& Empty() {
    // The count is taken after the push, so the first empty database of a test is named 1empty.db.
    dbs_.push_back(std::make_unique<db::Database>());
    dbs_.back()->Create(dir_.filePath(QString::number(dbs_.size()) + "empty.db"));
    return *dbs_.back();
  }

  // built_ belongs to the suite. dir_ and dbs_ belong to one test, and dbs_ keeps alive the
  // databases whose references were handed out. Because dbs_ is declared after dir_, the databases
  // are destroyed before the folder is removed.
  static QTemporaryDir* built_;
  QTemporaryDir dir_;
  std::vector<std::unique_ptr<db::Database>> dbs_;
};
QTemporaryDir* DbSchema::built_ = nullptr;

}  // namespace

TEST_F(DbSchema, TwoNewMainDatabasesHaveTheSameText) {
  db::Database& a = Copy("main.db");
  db::Database b;
  QString error;
  // A fresh rebuild from the same DDL must give the same text as the suite's copy. When
  // kTimedBuild is set, producing the main database's text must take under 2 s.
  ASSERT_TRUE(CreateDatabaseFromDdl(dir_.filePath("again.db"), MemoGdb(), &error)) << error.toStdString();
  b.Open(dir_.filePath("again.db"));
  QElapsedTimer t;
  t.start();
  const QString text = SchemaText(a);
  if (kTimedBuild) {
    EXPECT_LT(t.elapsed(), 2000);
  }
  EXPECT_EQ(text, SchemaText(b)) << SchemaDiff(text, SchemaText(b)).toStdString();

  // What the text is made of, as written for the main database.
  const QStringList lines = text.split('\n');
  // These sample lines fix the format. Table lines start with TABLE and the table name, followed
  // by COLUMN, PRIMARY KEY, INDEX, TRIGGER or FOREIGN KEY with types, defaults and rules in upper
  // case. Generators and views stand on lines of their own.
  for (const char* line : {
           "TABLE CIECAP",
           "TABLE CIECAP COLUMN DESC VARCHAR(200)",
           "TABLE CIECAP COLUMN CAPITULO SMALLINT NOT NULL",
           "TABLE CIECAP PRIMARY KEY (ID)",
           "TABLE CIEDIA INDEX CIEDIA_CODIGO UNIQUE (CODIGO)",
           "TABLE PACIENTES COLUMN NOMBRE VARCHAR(30) DEFAULT ''",
           "TABLE PACIENTES_CAMBIOS COLUMN FECHA TIMESTAMP DEFAULT CURRENT_TIMESTAMP NOT NULL",
           "TABLE PACIENTES TRIGGER PACIENTES_CAMBIOS_AIUD AFTER INSERT OR UPDATE OR DELETE POSITION 100 ACTIVE",
           "TABLE VISITAS FOREIGN KEY VIS_PAC (HISTORIA) REFERENCES PACIENTES (HISTORIA) ON UPDATE RESTRICT ON "
           "DELETE CASCADE",
           "TABLE FRACAB COLUMN TOTIVA NUMERIC(18,2) COMPUTED BY (IMPIVA1+IMPIVA2+IMPIVA3)",
           "GENERATOR IDCONFIG",
       })
    EXPECT_TRUE(lines.contains(line)) << line;
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith("VIEW VW_SERCIA (CIA, TARIFA, CODIGO"); }));
  EXPECT_FALSE(text.contains("RDB$")) << "no system objects or generated names";
  EXPECT_FALSE(text.contains("INTEG_"));
  // Equal texts give an empty diff.
  EXPECT_EQ(SchemaDiff(text, text), "");
}

TEST_F(DbSchema, TheSameStructureBuiltAnotherWayHasTheSameText) {
  db::Database& a = Empty();
  for (const char* sql : {
           "create table T (ID integer not null primary key, NOMBRE varchar(20) default 'a  b', "
           "FLAG char(1) default 'N' not null, IMPORTE numeric(10,2), \"DESC\" varchar(5), "
           "TOTAL computed by (IMPORTE * 2))",
           "create table H (ID integer not null, T_ID integer, primary key (ID), unique (T_ID))",
           "alter table H add constraint H_T foreign key (T_ID) references T (ID) on delete set null",
           "create index T_NOMBRE on T (NOMBRE)",
           "create generator G1",
       })
    Exec(a, sql);
  // Columns in another order, added later, constraints unnamed and named, blanks and case of the
  // default clause different, the generator moved on.
  db::Database& b = Empty();
  for (const char* sql : {
           "create table T (\"DESC\" varchar(5), ID integer not null, IMPORTE numeric(10,2))",
           "alter table T add constraint PK_T primary key (ID)",
           "alter table T add FLAG char(1)   DEFAULT    'N' not null",
           "alter table T add TOTAL computed by (IMPORTE  *  2)",
           "alter table T add NOMBRE varchar(20) default 'a  b'",
           "create table H (T_ID integer, ID integer not null)",
           "alter table H add primary key (ID)",
           "alter table H add constraint UQ unique (T_ID)",
           "alter table H add constraint H_T foreign key (T_ID) references T (ID) on delete set null",
           "create index T_NOMBRE on T (NOMBRE)",
           "create generator G1",
           "set generator G1 to 50",
       })
    Exec(b, sql);
  // The texts must match despite the differences listed above, so none of them may reach
  // SchemaText.
  EXPECT_EQ(SchemaText(a), SchemaText(b)) << SchemaDiff(SchemaText(a), SchemaText(b)).toStdString();
  EXPECT_TRUE(SchemaText(a).contains("TABLE T COLUMN NOMBRE VARCHAR(20) DEFAULT 'a  b'\n"))
      << "blanks inside a literal are kept";
}

TEST_F(DbSchema, AChangeShowsInTheDiff) {
  const struct {
    const char* change;
    const char* diff;
  } cases[] = {
      {"alter table CIECAP add EXTRA integer", "+ TABLE CIECAP COLUMN EXTRA INTEGER"},
      {"create descending index CIECAP_TIPO on CIECAP (TIPO, CAPITULO)",
       "+ TABLE CIECAP INDEX CIECAP_TIPO DESC (TIPO, CAPITULO)"},
      {"alter table PACIENTES alter NOMBRE type varchar(40)",
       "- TABLE PACIENTES COLUMN NOMBRE VARCHAR(30) DEFAULT ''\n"
       "+ TABLE PACIENTES COLUMN NOMBRE VARCHAR(40) DEFAULT ''"},
      {"alter table VISITAS drop constraint VIS_PAC",
       "- TABLE VISITAS FOREIGN KEY VIS_PAC (HISTORIA) REFERENCES PACIENTES (HISTORIA) ON UPDATE RESTRICT ON "
       "DELETE CASCADE"},
      {"alter table CIEDIA alter TIPO set default 'X'",
       "- TABLE CIEDIA COLUMN TIPO CHAR(1)\n+ TABLE CIEDIA COLUMN TIPO CHAR(1) DEFAULT 'X'"},
      {"alter table CIECAP alter TIPO set not null",
       "- TABLE CIECAP COLUMN TIPO CHAR(1)\n+ TABLE CIECAP COLUMN TIPO CHAR(1) NOT NULL"},
      {"alter trigger PACIENTES_CAMBIOS_AIUD inactive",
       "- TABLE PACIENTES TRIGGER PACIENTES_CAMBIOS_AIUD AFTER INSERT OR UPDATE OR DELETE POSITION 100 ACTIVE\n"
       "+ TABLE PACIENTES TRIGGER PACIENTES_CAMBIOS_AIUD AFTER INSERT OR UPDATE OR DELETE POSITION 100 INACTIVE"},
      {"drop generator IDCONFIG", "- GENERATOR IDCONFIG"},
      {"set generator IDCONFIG to 77", ""},
  };
  // Each case starts from a new copy and is compared with the untouched text, so changes never
  // pile up. A changed line shows as its - line followed by its + line. Moving a generator's value
  // shows no difference.
  const QString before = SchemaText(Copy("main.db"));
  for (const auto& c : cases) {
    db::Database& d = Copy("main.db");
    Exec(d, c.change);
    EXPECT_EQ(SchemaDiff(before, SchemaText(d)), c.diff) << c.change;
  }
}

TEST_F(DbSchema, FillEveryTablePutsTheRowsInEveryTableOfTheMainDatabase) {
  db::Database& d = Copy("main.db");
  const QString schema = SchemaText(d);
  FillEveryTable(d, 3);
  // The fill must leave the structure exactly as it found it.
  EXPECT_EQ(SchemaText(d), schema) << "the triggers are active again";

  const Rows rows = TableRows(d);
  // There is one row list per user table, each holding exactly the requested count. The joins show
  // that the rows link up through their keys.
  EXPECT_EQ(rows.size(), size_t(Count(d, "select count(*) from rdb$relations where rdb$system_flag = 0 and "
                                        "rdb$view_blr is null")));
  for (const auto& [table, list] : rows) EXPECT_EQ(list.size(), 3u) << table.toStdString();
  EXPECT_EQ(Count(d, "select count(*) from VISITAS v join PACIENTES p on p.HISTORIA = v.HISTORIA"), 3);
  EXPECT_EQ(Count(d, "select count(*) from RESULTADOS r join VISITAS v on v.ID = r.VISITA"), 3);
  EXPECT_EQ(Count(d, "select count(*) from PACIENTES_CAMBIOS"), 3) << "the trigger did not write";

  // Row 2 of a few tables, column by column.
  const auto& pac = rows.at("PACIENTES")[1];
  EXPECT_EQ(pac.at("HISTORIA"), "2");
  EXPECT_EQ(pac.at("NOMBRE"), "T2");
  EXPECT_EQ(pac.at("SEXO"), "B");
  EXPECT_EQ(pac.at("FNACI"), "2020-01-02");
  EXPECT_EQ(rows.at("CIECAP")[1].at("DESC"), "T2");
  const auto& fra = rows.at("FRACAB")[1];
  EXPECT_EQ(fra.at("IMPIVA1"), "2.25");
  EXPECT_EQ(fra.at("TOTIVA"), "6.75") << "computed from the three";
  EXPECT_EQ(rows.at("VISITAS")[1].at("FECHA"), "2020-01-02 10:30:00.000");
}

TEST_F(DbSchema, FillEveryTableWorksOnTheDocumentsDatabaseAndOnMissingColumns) {
  db::Database& doc = Copy("doc.db");
  FillEveryTable(doc, 4);
  const Rows docRows = TableRows(doc);
  ASSERT_EQ(docRows.count("DOCUMENTOS"), 1u);
  for (const auto& [table, list] : docRows) EXPECT_EQ(list.size(), 4u) << table.toStdString();
  EXPECT_EQ(Count(doc, "select count(*) from PERMISOS"), 4);
  EXPECT_EQ(docRows.at("DOCUMENTOS")[3].at("DOCUMENTO"), "B4");

  // An older database: columns missing here and there, a table without a key; more rows than
  // single letters and short texts have room for in T<i>.
  db::Database& old = Copy("main.db");
  for (const char* sql : {
           "alter table PACIENTES drop NOMBRE",
           "alter table VISITAS drop POLIZA",
           "alter table CIEDIA drop \"DESC\"",
           "create table SINCLAVE (A varchar(2), B char(1), C numeric(3,2))",
       })
    Exec(old, sql);
  // Twelve rows go into a copy whose columns and tables differ from the DDL, and every table must
  // still take all twelve.
  FillEveryTable(old, 12);
  const Rows rows = TableRows(old);
  for (const auto& [table, list] : rows) EXPECT_EQ(list.size(), 12u) << table.toStdString();
  // A dropped column simply does not appear in the rows read back.
  EXPECT_EQ(rows.at("PACIENTES")[11].count("NOMBRE"), 0u);
  // Without a key the rows come by every column: "10".."12" before "T1".."T9"; 10.25 has no room in
  // NUMERIC(3,2).
  const std::vector<std::map<QString, QString>> sinClave = {{{"A", "10"}, {"B", "J"}, {"C", "0.1"}},
                                                            {{"A", "T1"}, {"B", "A"}, {"C", "1.25"}}};
  EXPECT_EQ(rows.at("SINCLAVE")[0], sinClave[0]);
  EXPECT_EQ(rows.at("SINCLAVE")[3], sinClave[1]);
}

TEST_F(DbSchema, TableRowsGivesCanonicalTextsInKeyOrder) {
  db::Database& d = Empty();
  Exec(d, "create table K (ID integer not null primary key, N numeric(9,3), D double precision, C char(5), "
          "B blob sub_type 1, F date, X bigint)");
  Exec(d, "create table L (A integer, B varchar(3))");
  Exec(d, "insert into K values (2, 1.500, 0.1, 'ab', 'texto ñ', '2021-03-04', -7)");
  Exec(d, "insert into K (ID, N) values (1, -0.05)");
  Exec(d, "insert into L values (2, 'x')");
  Exec(d, "insert into L values (1, 'z')");
  Exec(d, "insert into L values (1, 'y')");
  // Trailing zeros are dropped from decimals (1.500 reads 1.5), nulls read as <null>, a text blob
  // reads as its text and a date as year-month-day. K's rows come in primary-key order, while L
  // has no key and is ordered by every column.
  const Rows rows = TableRows(d);
  const std::vector<std::map<QString, QString>> k = {
      {{"ID", "1"}, {"N", "-0.05"}, {"D", "<null>"}, {"C", "<null>"}, {"B", "<null>"}, {"F", "<null>"}, {"X", "<null>"}},
      {{"ID", "2"}, {"N", "1.5"}, {"D", "0.1"}, {"C", "ab"}, {"B", "texto ñ"}, {"F", "2021-03-04"}, {"X", "-7"}},
  };
  EXPECT_EQ(rows.at("K"), k);
  const std::vector<std::map<QString, QString>> l = {
      {{"A", "1"}, {"B", "y"}}, {{"A", "1"}, {"B", "z"}}, {{"A", "2"}, {"B", "x"}}};
  EXPECT_EQ(rows.at("L"), l) << "without a key, by every column";
}
