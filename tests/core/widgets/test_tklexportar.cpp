/*
 * Tests TklExportar, which writes the rows of a dataset or an open query to a CSV or XML file. The
 * fixture creates and connects Tdm and inserts smslog rows 9001 to 9003, covering separators
 * inside text, non-ASCII text, negative numbers and an all-null row. Abre opens a dataset over
 * these rows. Exporta sets the path and type, runs Exportar and returns the file's bytes, and
 * Registros parses XML into lists of (element, text) pairs per record. Message boxes and file
 * dialogs are captured by recorders, so each failure is checked by the text it would show.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QXmlStreamReader>

#include "core/db/dataset.h"
#include "core/dbhelpers.h"
#include "core/filedialogs.h"
#include "core/msgbox.h"
#include "core/tdm.h"
#include "core/widgets/tklexportar.h"
#include "testenv.h"

namespace {

class ExportarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Tdm = new TTdm;
    ASSERT_TRUE(Tdm->Connect());
    const char* ins =
        "insert into smslog (id, tipo, idtipo1, idtipo2, idtipo3, fecha, texto) values (?, ?, ?, ?, ?, ?, ?)";
    ExecMain(ins,
             {9001, "A", 1, 12345, 5, QDateTime(QDate(2024, 3, 5), QTime(14, 30)), QString("a;b\r\nc")});
    ExecMain(ins,
             {9002, "B", 0, -5, -3, QDateTime(QDate(2024, 12, 31), QTime(0, 0)), QString::fromUtf8("Ñandú €")});
    ExecMain(ins, {9003, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
  }
  // The dataset goes first; then any transaction still active on Ibt is rolled back before Tdm is
  // deleted.
  void TearDown() override {
    ds.reset();
    if (Tdm->Ibt.Active()) Tdm->Ibt.Rollback();
    delete Tdm;
    Tdm = nullptr;
  }

  // id, a text, a date-time, a 64-bit integer, an amount, and a row filter.
  db::DataSet& Abre(const char* extra = "") {
    // extra is placed after the importe column, so a caller can append columns such as valido. For
    // 9001, grande is 5 * 1000000000 = 5000000000 and importe is 12345 / 10 = 1234.5; for 9002
    // they are -3000000000 and -0.5.
    ds = std::make_unique<db::DataSet>(Tdm->Ibt);
    ds->Open(QStringLiteral("select id, texto, fecha, cast(idtipo3 as bigint) * 1000000000 as grande, "
                            "cast(idtipo2 as numeric(10,2)) / 10 as importe%1 from smslog where id >= 9001 "
                            "order by id")
                 .arg(QLatin1String(extra)));
    return *ds;
  }

  QByteArray Exporta(TklExportar& e, TTipoExportacion tipo = TTipoExportacion::Csv) {
    // The file's suffix follows the type, and Fichero is set before Exportar, so the exporter
    // writes to that path.
    e.Fichero = folder.File(tipo == TTipoExportacion::Csv ? "salida.csv" : "salida.xml");
    e.TipoExportacion = tipo;
    EXPECT_TRUE(e.Exportar());
    QFile f(e.Fichero);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
  }

  // The REGISTRO elements as lists of (name, text).
  static std::vector<std::vector<std::pair<QString, QString>>> Registros(const QByteArray& xml, QString* raiz) {
    std::vector<std::vector<std::pair<QString, QString>>> out;
    QXmlStreamReader r(xml);
    // depth counts open elements: 1 is the root, 2 a record and 3 a field. readElementText
    // consumes the field's end tag, so no end event follows for it and depth is lowered by hand.
    int depth = 0;
    while (!r.atEnd()) {
      r.readNext();
      if (r.isStartElement()) {
        ++depth;
        if (depth == 1) *raiz = r.name().toString();
        if (depth == 2) {
          EXPECT_EQ(r.name(), QLatin1String("REGISTRO"));
          out.emplace_back();
        }
        if (depth == 3) {
          const QString n = r.name().toString();
          out.back().emplace_back(n, r.readElementText());
          --depth;
        }
      } else if (r.isEndElement()) {
        --depth;
      }
    }
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    return out;
  }

  TestProgramFolder folder{TestDb::Seeded};
  std::unique_ptr<db::DataSet> ds;
};

}  // namespace

// The dataset is moved off its first row to show that the export still begins at row 1, walks all
// three rows and leaves the position unchanged. OnRecordSave receives the exporter and a 1-based
// row number.
TEST_F(ExportarTest, CsvWritesEveryRowOnOneWindows1252LineEndingInSemicolon) {
  db::DataSet& t = Abre();
  t.MoveTo(1);
  TklExportar e;
  e.Tabla = &t;
  std::vector<int> numeros;
  e.OnRecordSave = [&](TklExportar& sender, int n) {
    EXPECT_EQ(&sender, &e);
    numeros.push_back(n);
  };
  // Every line ends in ';' and CR LF. In row 9001 the ';' becomes ',' and the CR and the LF each
  // become a space. A midnight time shows the date alone, and the amount uses ','. The null row
  // gives an empty text, 30/12/1899 for the date and 0 for the numbers.
  const QByteArray esperado =
      "Id;TEXTO;FECHA;GRANDE;IMPORTE;\r\n"
      "9001;a,b  c;05/03/2024 14:30:00;5000000000;1234,5;\r\n"
      "9002;\xD1" "and\xFA \x80;31/12/2024;-3000000000;-0,5;\r\n"
      "9003;;30/12/1899;0;0;\r\n";
  EXPECT_EQ(Exporta(e), esperado);
  EXPECT_EQ(numeros, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(t.RecNo(), 1);  // the grid showing the dataset does not move
}

// The XML root is RAIZ, with one REGISTRO per row and one upper-case element per field. Unlike the
// CSV, the text keeps its ';' and line break, the amount uses '.', and no XML declaration is
// written.
TEST_F(ExportarTest, XmlHasOneRegistroPerRowWithAnElementPerField) {
  TklExportar e;
  e.Tabla = &Abre();
  const QByteArray xml = Exporta(e, TTipoExportacion::Xml);
  QString raiz;
  const auto regs = Registros(xml, &raiz);
  EXPECT_EQ(raiz, "RAIZ");
  ASSERT_EQ(regs.size(), 3u);
  using P = std::pair<QString, QString>;
  EXPECT_EQ(regs[0], (std::vector<P>{{"ID", "9001"},
                                      {"TEXTO", "a;b\nc"},  // a parser reads CR LF as LF
                                      {"FECHA", "05/03/2024 14:30:00"},
                                      {"GRANDE", "5000000000"},
                                      {"IMPORTE", "1234.5"}}));
  EXPECT_EQ(regs[1][1].second, QString::fromUtf8("Ñandú €"));
  EXPECT_EQ(regs[1][3].second, "-3000000000");
  EXPECT_EQ(regs[1][4].second, "-0.5");
  EXPECT_EQ(regs[2], (std::vector<P>{{"ID", "9003"}, {"TEXTO", ""}, {"FECHA", "30/12/1899"}, {"GRANDE", "0"},
                                      {"IMPORTE", "0"}}));
  EXPECT_FALSE(xml.startsWith("<?xml"));
}

// Rows whose valido is 0 or null are skipped, and the valido column itself is never written, so
// each XML record holds the other five fields. OnRecordSave is called only for the written row.
TEST_F(ExportarTest, OnlyRowsWhoseValidoIsOneAreWrittenAndValidoNever) {
  // 9001 -> 1, 9002 -> 0, 9003 -> null
  db::DataSet& t = Abre(", case when id = 9001 then 1 when id = 9002 then 0 end as valido");
  TklExportar e;
  e.Tabla = &t;
  std::vector<int> numeros;
  e.OnRecordSave = [&](TklExportar&, int n) { numeros.push_back(n); };
  EXPECT_EQ(Exporta(e), "Id;TEXTO;FECHA;GRANDE;IMPORTE;\r\n9001;a,b  c;05/03/2024 14:30:00;5000000000;1234,5;\r\n");
  EXPECT_EQ(numeros, std::vector<int>{1});

  TklExportar x;
  x.Tabla = &t;
  QString raiz;
  const auto regs = Registros(Exporta(x, TTipoExportacion::Xml), &raiz);
  ASSERT_EQ(regs.size(), 1u);
  EXPECT_EQ(regs[0].front().second, "9001");
  EXPECT_EQ(regs[0].size(), 5u);

  // A calculated "valido", as the list windows compute it.
  ds = std::make_unique<db::DataSet>(Tdm->Ibt);
  // A calculated Valido, set to 1 only for 9003, filters rows the same way and is left out of the
  // columns too.
  ds->AddCalcField("Valido", db::FieldType::Integer);
  ds->OnCalcFields = [](db::DataSet& d) { d.FieldByName("Valido").SetInt(d.FieldByName("ID").AsInt() == 9003); };
  ds->Open("select id, tipo from smslog where id >= 9001 order by id");
  TklExportar c;
  c.Tabla = ds.get();
  EXPECT_EQ(Exporta(c), "Id;TIPO;\r\n9003;;\r\n");
}

// Only checked items whose text names a field are exported. "id" selects ID, while OTRO matches no
// field and is ignored.
TEST_F(ExportarTest, CheckListChoosesTheFieldsAndSuppliesTheirCaptions) {
  db::DataSet& t = Abre();
  QListWidget lista;
  for (const char* n : {"id", "TEXTO", "FECHA", "GRANDE", "IMPORTE", "OTRO"}) {
    auto* it = new QListWidgetItem(QString::fromLatin1(n), &lista);
    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
    it->setCheckState(Qt::Checked);
  }
  lista.item(0)->setCheckState(Qt::Unchecked);
  lista.item(2)->setCheckState(Qt::Unchecked);

  TklExportar e;
  e.Tabla = &t;
  e.CheckListBox = &lista;
  QByteArray csv = Exporta(e);
  EXPECT_TRUE(csv.startsWith("TEXTO;GRANDE;IMPORTE;\r\na,b  c;5000000000;1234,5;\r\n")) << csv.constData();

  TklExportar c;
  c.Tabla = &t;
  c.CheckListBox = &lista;
  // Captions are taken by the item's position in the list, so TEXTO, GRANDE and IMPORTE get
  // captions 1, 3 and 4.
  c.slCaption = QStringList{"Nº", "Texto", "Fecha", "Grande", "Importe €", "Otro"};
  csv = Exporta(c);
  EXPECT_TRUE(csv.startsWith("Texto;Grande;Importe \x80;\r\n")) << csv.constData();

  // Checking id again adds ID as the first element of each XML record.
  lista.item(0)->setCheckState(Qt::Checked);
  TklExportar x;
  x.Tabla = &t;
  x.CheckListBox = &lista;
  QString raiz;
  const auto regs = Registros(Exporta(x, TTipoExportacion::Xml), &raiz);
  ASSERT_EQ(regs.size(), 3u);
  QStringList nombres;
  for (const auto& p : regs[0]) nombres << p.first;
  EXPECT_EQ(nombres, (QStringList{"ID", "TEXTO", "GRANDE", "IMPORTE"}));
}

// With Fichero empty, Exportar asks through a save dialog that offers the default name and the CSV
// and XML filters. Cancelling returns false, leaves Fichero empty and creates no file.
TEST_F(ExportarTest, TheDialogDecidesFileAndTypeAndCancellingWritesNothing) {
  db::DataSet& t = Abre();
  const QString xml = folder.File("elegido.xml");
  FileDialogRecorder dialogs;
  {
    TklExportar e;
    e.Tabla = &t;
    e.NombrePorDefecto = "Registro de actividad";
    dialogs.Cancel();
    EXPECT_FALSE(e.Exportar());
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].kind, FileDialogKind::Save);
    EXPECT_EQ(dialogs.requests[0].fileName, "Registro de actividad");
    EXPECT_EQ(dialogs.requests[0].filters, QStringList({"Fichero CSV (*.csv)", "Fichero XML (*.xml)"}));
    EXPECT_TRUE(e.Fichero.isEmpty());
  }
  EXPECT_EQ(QDir(folder.Path()).entryList({"*.csv", "*.xml"}, QDir::Files).size(), 0);

  // The type chosen decides the format, and a name typed without suffix takes the type's.
  dialogs.Answer(xml.chopped(4), "Fichero XML (*.xml)");
  TklExportar e;
  e.Tabla = &t;
  EXPECT_TRUE(e.Exportar());
  EXPECT_EQ(e.Fichero, xml);
  EXPECT_EQ(e.TipoExportacion, TTipoExportacion::Xml);
  QFile f(xml);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QString raiz;
  EXPECT_EQ(Registros(f.readAll(), &raiz).size(), 3u);
  EXPECT_EQ(raiz, "RAIZ");
}

// slCaption without CheckListBox is refused before any file is created. A CSV path under folders
// that don't exist still makes Exportar return true, after a box about creating the file.
TEST_F(ExportarTest, FailuresAreReportedByMessageBoxes) {
  db::DataSet& t = Abre();
  MessageRecorder rec;
  {
    TklExportar e;
    e.Tabla = &t;
    e.slCaption = QStringList{"x"};
    e.Fichero = folder.File("nada.csv");
    EXPECT_FALSE(e.Exportar());
    EXPECT_FALSE(QFile::exists(e.Fichero));
  }
  {
    TklExportar e;
    e.Tabla = &t;
    e.Fichero = folder.File("no/existe/salida.csv");
    EXPECT_TRUE(e.Exportar());  // attempted; the box told the user
  }
  ASSERT_EQ(rec.messages.size(), 2u);
  EXPECT_EQ(rec.messages[0].text, "Error en ClaseExportar : slCaption asignado pero CheckListBox no.");
  EXPECT_EQ(rec.messages[1].text,
            "Ha ocurrido un error al crear el fichero. Compruebe que no lo tiene abierto y que tiene permisos de "
            "escritura.");
}

// An XML file that cannot be written: the box says why in Spanish and names the path.
TEST_F(ExportarTest, AnXmlFileThatCannotBeWrittenSaysWhyInSpanish) {
  db::DataSet& t = Abre();
  // The folder named carpeta.xml and the empty fichero.txt set up the three causes checked: a
  // missing folder, a file where a folder is needed, and a folder where the file should go.
  const QString d = QDir(folder.File("salidas")).absolutePath();
  ASSERT_TRUE(QDir().mkpath(d + "/carpeta.xml"));
  {
    // The scope closes the QFile, so fichero.txt exists on disk before the exports run.
    QFile f(d + "/fichero.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  const struct {
    QString ruta, texto;
  } casos[] = {
      {d + "/no/existe/x.xml", "La carpeta \"" + d + "/no/existe\" no existe."},
      {d + "/fichero.txt/x.xml", "\"" + d + "/fichero.txt\" no es una carpeta."},
      {d + "/carpeta.xml", "\"" + d + "/carpeta.xml\" es una carpeta, no un archivo."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.ruta.toStdString());
    MessageRecorder rec;
    TklExportar e;
    e.Tabla = &t;
    e.Fichero = c.ruta;
    e.TipoExportacion = TTipoExportacion::Xml;
    e.Exportar();
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].text.toStdString(), c.texto.toStdString());
  }
}

// The text cast to a blob is a field type the exporter does not handle. Its CSV cell is empty, and
// a warning box appears once per row, here twice. In the XML the element keeps its place, with
// "Tipo desconocido" as its text.
TEST_F(ExportarTest, AFieldOfAnotherTypeWarnsOnEveryRowAndKeepsItsColumn) {
  ExecMain("update smslog set texto = ? where id = 9001", {QString("x")});
  ds = std::make_unique<db::DataSet>(Tdm->Ibt);
  ds->Open("select id, cast(texto as blob sub_type 1) as nota, tipo from smslog where id in (9001, 9002) order by id");
  MessageRecorder rec;
  TklExportar e;
  e.Tabla = ds.get();
  EXPECT_EQ(Exporta(e), "Id;NOTA;TIPO;\r\n9001;;A;\r\n9002;;B;\r\n");
  ASSERT_EQ(rec.messages.size(), 2u);
  EXPECT_EQ(rec.messages[0].text, "Campo NOTA tipo desconocido.");
  EXPECT_EQ(rec.messages[0].title, "Warning");
  EXPECT_EQ(rec.messages[0].icon, MsgIcon::Warning);

  TklExportar x;
  x.Tabla = ds.get();
  QString raiz;
  const auto regs = Registros(Exporta(x, TTipoExportacion::Xml), &raiz);
  ASSERT_EQ(regs.size(), 2u);
  EXPECT_EQ(regs[0][1], (std::pair<QString, QString>{"NOTA", "Tipo desconocido"}));
}

// Only one row is fetched on Open, as RecordCount shows, yet for each type the export fetches and
// writes all three rows and leaves the dataset at RecNo 0.
TEST_F(ExportarTest, ADataSetThatFetchesOnDemandIsExportedWhole) {
  for (const TTipoExportacion tipo : {TTipoExportacion::Csv, TTipoExportacion::Xml}) {
    ds = std::make_unique<db::DataSet>(Tdm->Ibt);
    ds->SetFetchOnDemand(1);
    ds->Open("select id, tipo from smslog where id >= 9001 order by id");
    ASSERT_EQ(ds->RecordCount(), 1);
    TklExportar e;
    e.Tabla = ds.get();
    const QByteArray salida = Exporta(e, tipo);
    if (tipo == TTipoExportacion::Csv) {
      EXPECT_EQ(salida, "Id;TIPO;\r\n9001;A;\r\n9002;B;\r\n9003;;\r\n");
    } else {
      QString raiz;
      EXPECT_EQ(Registros(salida, &raiz).size(), 3u);
    }
    EXPECT_EQ(ds->RecNo(), 0);
  }
}

// An open query is written as it is fetched, each kind of column exactly as a dataset of the same
// rows writes it; the check list narrows the columns, "valido" the rows.
TEST_F(ExportarTest, AnOpenQueryIsWrittenAsADataSetOfTheSameRows) {
  // The columns cover text, fixed char, timestamp, date, time, smallint, bigint, numeric and
  // double; valido is 0 only for 9002.
  const QString sql = QStringLiteral(
      "select id, texto, cast(texto as char(14)) as fijo, fecha, cast(fecha as date) as dia, cast(fecha as time) as "
      "hora, cast(idtipo1 as smallint) as corto, cast(idtipo3 as bigint) * 1000000000 as grande, cast(idtipo2 as "
      "numeric(10,2)) / 10 as importe, cast(idtipo2 as double precision) / 8 as doble, "
      "case when id = 9002 then 0 else 1 end as valido from smslog where id >= 9001 order by id");
  // For each type, with and without the check list, the dataset's export is the expected output.
  // The query's export must match it byte for byte and must read the query to Eof.
  for (const TTipoExportacion tipo : {TTipoExportacion::Csv, TTipoExportacion::Xml}) {
    for (const bool campos : {false, true}) {
      SCOPED_TRACE(int(tipo) * 2 + campos);
      ds = std::make_unique<db::DataSet>(Tdm->Ibt);
      ds->Open(sql);
      QListWidget lista;
      for (const char* n : {"FIJO", "dia", "Importe", "HORA"}) {
        auto* it = new QListWidgetItem(QString::fromLatin1(n), &lista);
        it->setCheckState(Qt::Checked);
      }
      TklExportar d;
      d.Tabla = ds.get();
      if (campos) d.CheckListBox = &lista;
      const QByteArray esperado = Exporta(d, tipo);

      db::Query q(Tdm->Ibt, sql);
      q.Open();
      TklExportar e;
      e.Consulta = &q;
      e.CheckListBox = d.CheckListBox;
      std::vector<int> numeros;
      e.OnRecordSave = [&](TklExportar&, int n) { numeros.push_back(n); };
      EXPECT_EQ(Exporta(e, tipo), esperado);
      EXPECT_TRUE(q.Eof());
      if (tipo == TTipoExportacion::Csv) {
        // The numbers are row positions among all fetched rows, skipped ones included: 9002 is
        // left out, so the written rows report 1 and 3.
        EXPECT_EQ(numeros, (std::vector<int>{1, 3}));
      }
    }
  }
  ds = std::make_unique<db::DataSet>(Tdm->Ibt);
  ds->Open(sql);
  TklExportar d;
  d.Tabla = ds.get();
  QListWidget lista;
  // The list's order and case differ from the header written below, which follows the query's
  // column order.
  for (const char* n : {"FIJO", "dia", "Importe", "HORA", "DOBLE"}) (new QListWidgetItem(QString::fromLatin1(n), &lista))->setCheckState(Qt::Checked);
  d.CheckListBox = &lista;
  // The char(14) value appears without trailing blanks, a time alone is shown with the date
  // 30/12/1899, and the double is 12345 / 8 = 1543.125. Row 9002 is absent because its valido is
  // 0.
  EXPECT_EQ(Exporta(d), "FIJO;DIA;HORA;IMPORTE;DOBLE;\r\n"
                        "a,b  c;05/03/2024;30/12/1899 14:30:00;1234,5;1543,125;\r\n"
                        ";30/12/1899;30/12/1899;0;0;\r\n");
}
