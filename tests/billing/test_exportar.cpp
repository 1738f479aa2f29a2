/*
 * Tests the data export: building column aliases for custom fields, the SQL behind each tab, the
 * files that `Exportar::Escribe` writes, and the `TfExportarDatos` window. The `Campos` fixture
 * adds custom-field columns and definitions, a visit and an invoice. Through them the tests check
 * that every usable custom field exports under a column of its own and that the chosen columns
 * reach the file. The window test drives the column dialog through `WhenModal` and the file dialog
 * through `FileDialogRecorder`, so nothing waits for a user.
 */
#include <gtest/gtest.h>

#include <QFile>

#include <QDateEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>

#include "billing/tdmexportar.h"
#include "billing/tfexportardatos.h"
#include "core/filedialogs.h"
#include "core/widgets/tfrfechas.h"
#include "core/widgets/tkldbgrid.h"
#include "widgettools.h"
#include "core/db/query.h"
#include "core/dbhelpers.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "testenv.h"

namespace {

// Traced: "Fecha de la 1ª revisión médica" keeps only the ASCII letters and digits and is cut to
// 16 characters, "Fechadela1revisi". "ñ" and "ª" are dropped, and "¿?" leaves an empty string.
TEST(Exportar, AnAliasKeepsTheTypedLettersAndDigitsUpToSixteen) {
  const struct {
    const char* nombre;
    const char* alias;
  } cases[] = {
      {"Peso (kg)", "Pesokg"},
      {"Fecha de la 1ª revisión médica", "Fechadela1revisi"},
      {"Año", "Ao"},
      {"¿?", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Exportar::AliasBase(QString::fromUtf8(c.nombre)), c.alias) << c.nombre;
}

// Traced: repeats get _2 and _3 compared without case (PESOKG_3). An empty base becomes "campo"
// plus its 1-based position (campo4). A leading digit gets "campo_", and a clash with the reserved
// names gives Seguro_2. "Campo4" clashes with the earlier campo4 and becomes Campo4_2.
TEST(Exportar, AliasesAreUniqueNeverEmptyAndStartWithALetter) {
  EXPECT_EQ(Exportar::Aliases({"Peso kg", "Peso-kg", "PESO KG", "ñ", "1ª visita", "Seguro", "Campo 4"}, {"seguro", "v.id"})
                .join(' ')
                .toStdString(),
            "Pesokg Pesokg_2 PESOKG_3 campo4 campo_1visita Seguro_2 Campo4_2");
}

// Custom fields: two whose aliases come out equal, one whose alias is empty, one starting with a digit,
// and a definition whose column is gone.
struct Campos {
  // Each `Campos` starts from its own `TestApp`, so the columns it adds do not reach other tests.
  TestApp app;
  Campos() {
    for (const char* c : {"TEXTO001", "TEXTO002", "TEXTO003", "TEXTO004"})
      app.Exec(QStringLiteral("alter table cpdatos add %1 varchar(255)").arg(QLatin1String(c)));
    // The fourth definition points at a column that does not exist. The export has to skip it
    // without failing.
    const char* defs[][2] = {{"TEXTO001", "Peso (kg)"}, {"TEXTO002", "Peso kg"}, {"TEXTO003", "¿?"},
                             {"NOEXISTE", "Perdido"},   {"TEXTO004", "1ª revisión"}};
    int id = 0;
    for (const auto& d : defs)
      app.Exec("insert into cpm1 (id,tabla,nombre,tipo,campo) values (?,'PAX',?,1,?)",
               {++id, QString::fromUtf8(d[1]), QString::fromLatin1(d[0])});
    // Visit 100 gets one custom-data row and one invoice, both dated 2025-05-05, so both the
    // visits tab and the invoicing tab find exactly one row.
    app.AddOwner(10, 100);
    app.Exec("update visitas set fecha='2025-05-05 18:30' where id=100");
    app.Exec("insert into cpdatos (id,tabla,id1,id2,id3,texto001,texto002,texto003,texto004) values (1,'PAX',100,0,0,'70','71','x','si')");
    app.Exec("insert into empresas (id,nombre,serie,predeterminada) values (1,'CLINICA SUR','A','S')");
    app.Exec("insert into fracab (id,idempresa,idseguro,idvisita,serie,factura,fecha,importe,rect) values "
             "(1,1,1,100,'A',1,'2025-05-05',10,'N')");
  }
  // The query's columns and, for the first row, "name=value" of the custom ones.
  static QStringList Ejecuta(Exportar::Pestana p) {
    // `Sql` fills `params` with the values its placeholders need, and the same vector is passed to
    // `ExecSql`.
    std::vector<QVariant> params;
    const QString sql = Exportar::Sql(Tdm->Ibt, p, QDate(2025, 1, 1), QDate(2025, 12, 31), &params);
    db::Query q(Tdm->Ibt);
    QStringList out;
    if (!ExecSql(q, sql, params)) return {"<no rows>"};
    // Only columns whose names start with PESO or CAMPO are custom fields, so the fixed columns of
    // the tab are left out.
    for (int i = 0; i < q.FieldCount(); ++i)
      if (q.Fields(i).Name().startsWith("PESO") || q.Fields(i).Name().startsWith("CAMPO"))
        out << q.Fields(i).Name() + "=" + q.Fields(i).AsString();
    return out;
  }
};

TEST(Exportar, EveryCustomFieldExportsUnderAColumnOfItsOwn) {
  Campos c;
  // "Perdido", whose column is gone, has no column. "1ª revisión" keeps "1revisin" behind the
  // "campo_" prefix, and every alias is upper-case in the result.
  const QStringList esperado{"PESOKG=70", "PESOKG_2=71", "CAMPO3=x", "CAMPO_1REVISIN=si"};
  EXPECT_EQ(Campos::Ejecuta(Exportar::Pestana::Visitas).join(' ').toStdString(), esperado.join(' ').toStdString());
  EXPECT_EQ(Campos::Ejecuta(Exportar::Pestana::Facturacion).join(' ').toStdString(), esperado.join(' ').toStdString());
  // The other tabs have no custom fields to check. Their SQL only has to run without throwing.
  for (auto p : {Exportar::Pestana::Servicios, Exportar::Pestana::Cobros, Exportar::Pestana::Pacientes}) {
    std::vector<QVariant> params;
    db::Query q(Tdm->Ibt);
    EXPECT_NO_THROW(ExecSql(q, Exportar::Sql(Tdm->Ibt, p, QDate(2025, 1, 1), QDate(2025, 12, 31), &params), params)) << int(p);
  }
}

// The file holds the chosen columns of every row of the tab, custom fields among them.
TEST(Exportar, TheFileHoldsTheChosenColumnsOfEveryRow) {
  Campos c;
  const QString csv = c.app.folder.File("visitas.csv");
  QString error;
  // The requested names are matched without case ("visita", "pesokg_2") and written upper-case in
  // the order given. The CSV uses ";" after every field, including the last one, and ends each row
  // with CRLF.
  ASSERT_TRUE(Exportar::Escribe(Tdm->Ibt, Exportar::Pestana::Visitas, QDate(2025, 5, 5), QDate(2025, 5, 5),
                                QStringList{"visita", "FECHA", "pesokg_2", "CAMPO3"}, csv, TTipoExportacion::Csv, &error))
      << error.toStdString();
  QFile f(csv);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "VISITA;FECHA;PESOKG_2;CAMPO3;\r\n100;05/05/2025 18:30:00;71;x;\r\n");

  // Every column, of no row: the visit's last day ends at 23:59:59 of the day before.
  ASSERT_TRUE(Exportar::Escribe(Tdm->Ibt, Exportar::Pestana::Visitas, QDate(2025, 5, 1), QDate(2025, 5, 4), std::nullopt, csv,
                                TTipoExportacion::Csv, &error));
  // The file is reopened to read what the second write replaced.
  f.close();
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The visit falls outside 1–4 May, so the file holds only the header row.
  EXPECT_EQ(f.readAll().count("\r\n"), 1);
  EXPECT_EQ(Exportar::NombrePorDefecto(Exportar::Pestana::Facturacion), "Facturacion");
  // A file that cannot be written says why.
  EXPECT_FALSE(Exportar::Escribe(Tdm->Ibt, Exportar::Pestana::Cobros, QDate(2025, 1, 1), QDate(2025, 12, 31), std::nullopt,
                                 c.app.folder.File("no/existe.xml"), TTipoExportacion::Xml, &error));
  // A folder that does not exist makes the write fail, and the error text is filled in.
  EXPECT_FALSE(error.isEmpty());
}

// The payment method appears twice in the services tab, once as an id and once as a name, each
// under its own column name.
TEST(Exportar, TheServicesTabNamesThePaymentMethodsIdAndNameApart) {
  TestApp app;
  std::vector<QVariant> params;
  db::Query q(Tdm->Ibt);
  ExecSql(q, Exportar::Sql(Tdm->Ibt, Exportar::Pestana::Servicios, QDate(2025, 1, 1), QDate(2025, 12, 31), &params), params);
  QStringList nombres;
  for (int i = 0; i < q.FieldCount(); ++i) nombres << q.Fields(i).Name();
  EXPECT_EQ(nombres.count("FORMA_PAGO"), 1);
  EXPECT_EQ(nombres.count("NOMBRE_FORMA_PAGO"), 1);
}

TEST(Exportar, DeactivatedAndCancelledPatientsAreOnlyTheAdministrators) {
  // The argument given to `TestApp` here sets up the current user, who is not one of the users
  // that see every patient.
  TestApp app(7);
  app.Exec("insert into pacientes (historia,nombre,appnom) values (1,'A','A')");
  app.Exec("insert into pacientes (historia,nombre,appnom,desactivado) values (2,'B','B','S')");
  app.Exec("insert into pacientes (historia,nombre,appnom,lopdno) values (3,'C','C','S')");
  // Returns the first column (historia) of every row of the patients tab, joined by spaces. The
  // dates are left empty for this tab.
  const auto historias = [] {
    std::vector<QVariant> params;
    db::Query q(Tdm->Ibt);
    QStringList out;
    for (ExecSql(q, Exportar::Sql(Tdm->Ibt, Exportar::Pestana::Pacientes, {}, {}, &params), params); !q.Eof(); q.Next())
      out << q.Fields(0).AsString();
    return out.join(' ');
  };
  EXPECT_EQ(historias(), "1");
  // After `Usuario.Id` is set to -1, the deactivated patient (2) and the lopdno patient (3) are
  // exported as well.
  klConfig->Usuario.Id = -1;
  EXPECT_EQ(historias(), "1 2 3");
}

// The window: "Ver" fills the tab's columns, all checked; the column dialog hides some from the grid
// and the export; another tab needs its own "Ver" before it exports.
TEST(TfExportarDatos, TheChosenColumnsOfTheTabShownAreExported) {
  Campos c;
  // The window is shown so that column hiding and the button states behave as they would on
  // screen.
  TfExportarDatos w;
  w.show();
  EXPECT_EQ(w.PageControl1->count(), 5);
  EXPECT_EQ(w.PageControl1->tabText(1), "Facturación");
  EXPECT_EQ(w.Fechas[0]->Label1->text(), "Fecha visita inicial");
  EXPECT_EQ(w.Fechas[3]->Label2->text(), "Fecha cobro final");
  // The starting date of each tab defaults to 1 January of the current year.
  EXPECT_EQ(w.Fechas[0]->Dtp1->date(), QDate(QDate::currentDate().year(), 1, 1));
  // Export stays disabled until "Ver" has filled the grid of the tab shown.
  EXPECT_FALSE(w.BbExportar->isEnabled());
  w.Fechas[0]->Dtp1->setDate(QDate(2025, 5, 5));
  w.Fechas[0]->Dtp2->setDate(QDate(2025, 5, 5));
  w.BbVer->click();
  ASSERT_TRUE(w.BbExportar->isEnabled());
  EXPECT_EQ(w.DBGrid1->model()->rowCount(), 1);
  QListWidget* lista = w.Columnas[0];
  // The tab's column list has one entry per grid column.
  ASSERT_EQ(lista->count(), w.DBGrid1->model()->columnCount());
  EXPECT_EQ(lista->item(0)->text(), "VISITA");
  EXPECT_EQ(lista->findItems("PESOKG_2", Qt::MatchExactly).size(), 1);

  // Keep only the visit and the second custom field.
  WhenModal<TfExpDatosSel>([](TfExpDatosSel* d) {
    // "Desmarcar" unchecks every column, and then only the first column and PESOKG_2 are checked
    // again.
    d->BbDesmarcar->click();
    d->CheckListBox1->item(0)->setCheckState(Qt::Checked);
    d->CheckListBox1->findItems("PESOKG_2", Qt::MatchExactly)[0]->setCheckState(Qt::Checked);
    d->BbOk->click();
  });
  // The handler must be registered before the click, because the click opens the dialog modally.
  w.BbSeleccionar->click();
  EXPECT_FALSE(w.DBGrid1->isColumnHidden(0));
  EXPECT_TRUE(w.DBGrid1->isColumnHidden(1));
  // A screenshot is saved only when the KL_SHOTS environment variable names a folder.
  if (const QByteArray dir = qgetenv("KL_SHOTS"); !dir.isEmpty()) w.grab().save(QString::fromLocal8Bit(dir) + "/exportardatos.png");
  // "Cancelar" changes nothing.
  WhenModal<TfExpDatosSel>([](TfExpDatosSel* d) {
    // The selection is inverted and then cancelled, and the grid keeps the columns hidden as
    // before.
    d->BbInvertir->click();
    d->BbCancelar->click();
  });
  w.BbSeleccionar->click();
  EXPECT_TRUE(w.DBGrid1->isColumnHidden(1));

  // The recorder answers the save dialog with the CSV path and filter, and keeps each request so
  // the suggested name can be checked.
  FileDialogRecorder dialogs;
  const QString csv = c.app.folder.File("visitas.csv");
  dialogs.Answer(csv, "Fichero CSV (*.csv)");
  w.BbExportar->click();
  ASSERT_EQ(dialogs.requests.size(), 1u);
  // The suggested file name is the tab's default name.
  EXPECT_EQ(dialogs.requests[0].fileName, "Visitas");
  QFile f(csv);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Only the checked columns are written, so hidden grid columns are left out of the file too.
  EXPECT_EQ(f.readAll(), "VISITA;PESOKG_2;\r\n100;71;\r\n");

  // Tab 4 has not been shown with "Ver" yet, so export and column selection stay disabled there.
  w.PageControl1->setCurrentIndex(4);
  EXPECT_FALSE(w.BbExportar->isEnabled());
  EXPECT_FALSE(w.BbSeleccionar->isEnabled());
  w.BbVer->click();
  EXPECT_TRUE(w.BbExportar->isEnabled());
  EXPECT_EQ(w.Columnas[4]->item(0)->text(), "HISTORIA");
  w.PageControl1->setCurrentIndex(0);
  w.BbVer->click();  // the tab's choice is kept
  // The selection belongs to tab 0 and survives moving to another tab and back.
  EXPECT_TRUE(w.DBGrid1->isColumnHidden(1));
  EXPECT_EQ(w.Columnas[0]->item(1)->checkState(), Qt::Unchecked);
}

}  // namespace
