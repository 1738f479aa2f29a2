/*
 * Tests the billing master data: invoice series with their counters per company, and the deleting
 * or saving of companies, insurers, payment methods and VAT periods. Each test seeds a TestApp
 * database through the helpers here, calls a Tdm module, and checks both the returned message and
 * the rows, generators or documents left behind. Documents live in a separate store reached
 * through ExecDocs, CommitDocs and TestApp::DocText. Series counters are database generators,
 * looked up by name in rdb$generators.
 */
#include <gtest/gtest.h>

#include "billing/tdmempresas.h"
#include "billing/tdmf.h"
#include "billing/tdmformasp.h"
#include "billing/tdmiva.h"
#include "billing/tdmseguros.h"
#include "core/dbhelpers.h"
#include "core/tdm.h"
#include "testenv.h"

namespace {

// Adds a company named "EMPRESA <id>", not the default and without IRPF, with the given series
// (empty by default).
void Empresa(TestApp& app, int id, const char* serie = "") {
  app.Exec("insert into empresas (id,nombre,serie,predeterminada,irpfsw,irpfpor) values (?,?,?,'N','N',0)",
           {id, QStringLiteral("EMPRESA %1").arg(id), QString::fromLatin1(serie)});
}
// Adds a zero-amount ordinary invoice dated 2025-03-01 for insurer 1 and visit 1; only the
// company, series and number vary.
void Factura(TestApp& app, int id, int empresa, const char* serie, int numero) {
  app.Exec("insert into fracab (id,idempresa,idseguro,idvisita,serie,factura,fecha,importe,rect) "
           "values (?,?,1,1,?,?,'2025-03-01',0,'N')",
           {id, empresa, QString::fromLatin1(serie), numero});
}
// Writes to the documents store, with the owner in idtipo1, and commits that store straight away.
void Documento(int id, const char* tipo, int owner) {
  ExecDocs("insert into documentos (id,tipo,idtipo1,idtipo2,idtipo3,archivo) values (?,?,?,0,0,'a.pdf')",
           {id, QString::fromLatin1(tipo), owner});
  CommitDocs();
}
// True when a generator of exactly that name exists.
bool Generador(const QString& nombre) {
  return TestApp::Text("select 1 from rdb$generators where rdb$generator_name=?", {nombre}) == "1";
}

TEST(Series, ANewSeriesGetsBothGeneratorsAndAUsedOneKeepsItsCounters) {
  TestApp app;
  Empresa(app, 1);
  TdmEmpresas dm;
  QString error;
  // "AR" is refused for ending in R and "A-1" for its dash; after both attempts the company still
  // has no series.
  EXPECT_FALSE(dm.PonerSerie(1, "AR", &error));
  EXPECT_TRUE(error.startsWith("Las series de facturación no pueden acabar en R"));
  EXPECT_FALSE(dm.PonerSerie(1, "A-1", &error));
  EXPECT_EQ(error, "Las series de facturación sólo pueden contener letras y/o números");
  EXPECT_EQ(TestApp::Text("select coalesce(serie,'') from empresas where id=1"), "");

  ASSERT_TRUE(dm.PonerSerie(1, "R", &error)) << error.toStdString();
  // Accepting "R" creates a generator for the series and one for its corrective series, which
  // appends R; both are named after the company id padded to six digits.
  EXPECT_TRUE(Generador("FRA000001R"));
  EXPECT_TRUE(Generador("FRA000001RR"));
  EXPECT_EQ(TestApp::Text("select serie from empresas where id=1"), "R");
  TdmEmpresas::InfoSerie s = dm.Serie(1);
  EXPECT_EQ(s.serie, "R");
  EXPECT_EQ(s.ultima, 0);

  // Sets the last number of the series to 12 and that of its corrective series to 3.
  ASSERT_TRUE(dm.CambiarContadores(1, 12, 3, &error)) << error.toStdString();
  s = dm.Serie(1);
  EXPECT_EQ(s.ultima, 12);
  EXPECT_EQ(s.ultimaR, 3);
  ASSERT_TRUE(dm.PonerSerie(1, "B", &error));
  // A series never used before starts at 0.
  EXPECT_EQ(dm.Serie(1).ultima, 0);
  EXPECT_TRUE(TdmEmpresas::SerieUsada(1, "R"));
  EXPECT_FALSE(TdmEmpresas::SerieUsada(1, "C"));
  ASSERT_TRUE(dm.PonerSerie(1, "R", &error));  // back to R: its numbering goes on
  EXPECT_EQ(dm.Serie(1).ultima, 12);
  EXPECT_EQ(dm.Serie(1).ultimaR, 3);

  const auto usadas = TdmEmpresas::SeriesUsadas(1);
  QStringList series;
  for (const auto& u : usadas) series << QStringLiteral("%1=%2").arg(u.serie).arg(u.ultima);
  // Every series the company has had is listed together with its corrective one, in series order,
  // each with its last number.
  EXPECT_EQ(series, QStringList({"B=0", "BR=0", "R=12", "RR=3"}));
}

TEST(Series, RepairTakesTheHighestNumberOfTheSeriesInEveryCompany) {
  TestApp app;
  Empresa(app, 1);
  Empresa(app, 2);
  TdmEmpresas dm;
  QString error;
  ASSERT_TRUE(dm.PonerSerie(1, "A", &error));
  ASSERT_TRUE(dm.PonerSerie(2, "A", &error));
  Factura(app, 1, 1, "A", 7);
  Factura(app, 2, 2, "A", 5);
  Factura(app, 3, 1, "AR", 2);
  Factura(app, 4, 1, "B", 40);
  // Company 2's series A gets the highest A number across all companies: 7, from company 1's A-7,
  // not its own A-5. Its AR counter takes 2 from AR-2. B-40 is in no series of company 2 and is
  // ignored.
  ASSERT_TRUE(dm.ArreglarContadores(2, &error)) << error.toStdString();
  EXPECT_EQ(dm.Serie(2).ultima, 7);
  EXPECT_EQ(dm.Serie(2).ultimaR, 2);
  EXPECT_EQ(dm.Serie(1).ultima, 0);  // the other company's counter stays
  const auto usadas = TdmEmpresas::SeriesUsadas(2);
  ASSERT_EQ(usadas.size(), 2u);
  // The entry's date is that of the invoice that set the counter.
  EXPECT_EQ(usadas[0].fecha.date(), QDate(2025, 3, 1));  // the date of A-7
}

TEST(Empresas, ADeleteIsRefusedWhileInvoicesOrPendingLinesUseTheCompany) {
  TestApp app;
  Empresa(app, 2);
  TdmEmpresas dm;
  QString error;
  ASSERT_TRUE(dm.PonerSerie(2, "A", &error));
  ASSERT_TRUE(dm.PonerSerie(2, "B", &error));
  // One document is owned by company 2 and one by company 3, which doesn't exist; only the first
  // should go with the company.
  Documento(1, "EMP", 2);
  Documento(2, "EMP", 3);
  // A line with idfra 0 for company 2 counts as a pending service.
  app.Exec("insert into fralin (id,idfra,idvisita,codser,cant,pvp,idmedico,idempresa) values (1,0,1,'X',1,10,1,2)");
  EXPECT_EQ(TdmEmpresas::CompruebaBorrar(2),
            "Hay 1 servicios para facturar en esta empresa/profesional\n\ny por lo tanto no se puede eliminar.");
  EXPECT_FALSE(dm.Eliminar(2, &error));
  EXPECT_TRUE(error.startsWith("Hay 1 servicios para facturar"));
  EXPECT_EQ(TdmEmpresas::CuentaDocumentos(2), 1);
  // Once an invoice exists, the invoice message is given instead of the pending one.
  Factura(app, 1, 2, "A", 1);
  EXPECT_EQ(TdmEmpresas::CompruebaBorrar(2),
            "Hay 1 facturas de esta empresa/profesional\n\ny por lo tanto no se puede eliminar");

  app.Exec("delete from fracab");
  app.Exec("delete from fralin");
  ASSERT_TRUE(dm.Eliminar(2, &error)) << error.toStdString();
  EXPECT_EQ(app.Count("select count(*) from empresas where id=2"), 0);
  // Deleting the company drops the generators of both series it had, A and B, along with their
  // corrective ones.
  for (const char* g : {"FRA000002A", "FRA000002AR", "FRA000002B", "FRA000002BR"}) EXPECT_FALSE(Generador(g)) << g;
  EXPECT_EQ(TestApp::DocText("select count(*) from documentos"), "1");  // only the other owner's
}

TEST(Empresas, SavingTheDefaultCompanyTakesItFromTheOtherOne) {
  TestApp app;
  Empresa(app, 1);
  app.Exec("update empresas set predeterminada='S' where id=1");
  // Restarts the id sequence so the new company's id comes from it; the check below reads that id
  // back rather than assuming one.
  app.Exec("alter sequence idempresas restart with 1");
  TdmEmpresas dm;
  dm.Cargar();
  dm.Nuevo();
  QString error;
  bool cambio = false;
  // Nuevo leaves the name empty, so the first save fails.
  EXPECT_FALSE(dm.Guardar(true, &error, &cambio));
  EXPECT_EQ(error, "Debe introducir un nombre");
  dm.Ibds.FieldByName("NOMBRE").SetString("  CLINICA NUEVA ");
  ASSERT_TRUE(dm.Guardar(true, &error, &cambio)) << error.toStdString();
  EXPECT_TRUE(cambio);
  // Company 1 loses the default flag and the new company takes it; cambio reports that the flag
  // moved.
  EXPECT_EQ(TestApp::Text("select list(id||predeterminada, ',') from (select id,predeterminada from empresas order by id)"),
            QStringLiteral("1N,%1S").arg(dm.Ibds.FieldByName("ID").AsInt()));
  // The stored name is trimmed of its leading and trailing spaces.
  EXPECT_EQ(dm.Ibds.FieldByName("NOMBRE").AsString(), "CLINICA NUEVA");
  EXPECT_EQ(dm.Ibds.FieldByName("COLORI").AsInt(), 15780518);
  dm.Ibds.Edit();
  ASSERT_TRUE(dm.Guardar(true, &error, &cambio));
  EXPECT_FALSE(cambio);  // already the only default
}

TEST(Seguros, ADeleteListsWhatUsesTheInsurerElseTakesItsPricesSchedulesAndDocuments) {
  TestApp app;
  app.Exec("insert into seguros (id,nombre) values (5,'SANITAS')");
  app.AddOwner(10);
  app.Exec("update pacientes set seguro=5 where historia=10");
  app.Exec("insert into fracab (id,idempresa,idseguro,idvisita,serie,factura) values (1,1,5,1,'A',1)");
  app.Exec("insert into fracab (id,idempresa,idseguro,idvisita,serie,factura) values (2,1,5,1,'A',2)");
  // Insurer 1 is refused outright, whatever uses it.
  EXPECT_EQ(TdmSeguros::CompruebaBorrar(1), "El seguro de PRIVADOS no se puede borrar.");
  // The message counts each kind of use on its own line, before the closing sentence.
  EXPECT_EQ(TdmSeguros::CompruebaBorrar(5),
            "Hay 1 pacientes que utilizan este seguro\nHay 2 facturas que utilizan este seguro\n"
            "Por lo tanto no se puede eliminar.\n");
  TdmSeguros dm;
  QString error;
  EXPECT_FALSE(dm.Eliminar(5, &error));
  EXPECT_EQ(app.Count("select count(*) from seguros where id=5"), 1);

  app.Exec("delete from fracab");
  app.Exec("update pacientes set seguro=1");
  app.Exec("insert into tarifas (id,cia,nombre) values (1,5,'PLUS')");
  app.Exec("insert into serviciocia (id,cia,tarifa,codigo,precio) values (1,5,0,'X',10)");
  app.Exec("insert into serviciocia (id,cia,tarifa,codigo,precio) values (2,5,1,'X',12)");
  app.Exec("insert into serviciocia (id,cia,tarifa,codigo,precio) values (3,1,0,'X',15)");
  Documento(1, "SEG", 5);
  Documento(2, "EMP", 5);
  // With no patient or invoice left, the delete removes the insurer's rate schedules and its
  // prices under any schedule. It keeps insurer 1's price, and keeps the EMP document even though
  // its owner is 5.
  ASSERT_TRUE(dm.Eliminar(5, &error)) << error.toStdString();
  EXPECT_EQ(app.Count("select count(*) from seguros where id=5"), 0);
  EXPECT_EQ(app.Count("select count(*) from tarifas"), 0);
  EXPECT_EQ(TestApp::Text("select list(id) from serviciocia"), "3");
  EXPECT_EQ(TestApp::DocText("select list(tipo) from documentos"), "EMP");
}

TEST(Seguros, TheColourResetStoresZeroAndEmptyDaysAreZero) {
  TestApp app;
  app.Exec("insert into seguros (id,nombre,agcolor) values (5,'SANITAS',255)");
  TdmSeguros dm;
  dm.Cargar();
  ASSERT_TRUE(dm.Ibds.Locate("ID", 5));
  QString error;
  ASSERT_TRUE(dm.PonerColor(0, &error)) << error.toStdString();
  EXPECT_EQ(TestApp::Text("select agcolor||'/'||agdias from seguros where id=5"), "0/0");
  dm.Nuevo();
  // A new insurer needs a name.
  EXPECT_FALSE(dm.Guardar(&error));
  EXPECT_EQ(error, "Debe introducir un nombre de seguro");
  dm.Ibds.FieldByName("NOMBRE").SetString("ADESLAS ");
  // Days left empty are stored as 0.
  dm.Ibds.FieldByName("AGDIAS").Clear();
  ASSERT_TRUE(dm.Guardar(&error));
  EXPECT_EQ(TestApp::Text("select agdias from seguros where nombre='ADESLAS'"), "0");
}

TEST(FormasPago, ContadoStaysAndAMethodInUseCannotBeDeleted) {
  TestApp app;
  // Editing and deleting payment method 1 give the same refusal.
  EXPECT_EQ(TdmFormasp::CompruebaEditar(1), "La forma de pago CONTADO no se puede eliminar ni editar.");
  EXPECT_EQ(TdmFormasp::CompruebaBorrar(1), "La forma de pago CONTADO no se puede eliminar ni editar.");
  // This line uses method 2, which blocks its deletion.
  app.Exec("insert into fralin (id,idfra,idvisita,codser,cant,pvp,idmedico,idempresa,formap) values (1,5,1,'X',1,10,1,1,2)");
  TdmFormasp dm;
  dm.Cargar();
  QString error;
  EXPECT_FALSE(dm.Eliminar(2, &error));
  EXPECT_EQ(error, "Esta forma de pago está siendo utilizada y no se puede eliminar.");
  ASSERT_TRUE(dm.Eliminar(3, &error)) << error.toStdString();
  // Method 3 is gone; 1 and 2 remain.
  EXPECT_EQ(TestApp::Text("select list(id) from (select id from formaspago order by id)"), "1,2");
  dm.Nuevo();
  dm.Ibds.FieldByName("NOMBRE").SetString("transferencia");
  dm.Ibds.FieldByName("TIPO").SetString("X");
  EXPECT_FALSE(dm.Guardar(&error));
  EXPECT_EQ(error, "Seleccione el tipo : Privados o Seguros.");
  dm.Ibds.FieldByName("TIPO").SetString("P");
  ASSERT_TRUE(dm.Guardar(&error));
  // The name is saved in upper case, and the new row gets id 4.
  EXPECT_EQ(TestApp::Text("select nombre||tipo from formaspago where id=4"), "TRANSFERENCIAP");
}

TEST(Iva, PeriodsOfOneClassMustNotOverlap) {
  // A null QDate stands for an open start or end.
  const QDate open;
  const struct {
    QDate ini, fin, ini2, fin2;
    bool solapan;
  } cases[] = {
      {{2012, 7, 1}, open, {2010, 1, 1}, {2012, 6, 30}, false},
      {{2012, 1, 1}, open, {2010, 1, 1}, {2012, 6, 30}, true},
      {{2012, 1, 1}, open, {2012, 7, 1}, open, true},
      {{2012, 6, 30}, {2013, 6, 30}, {2012, 7, 1}, open, true},   // the open second period
      {{2012, 6, 30}, {2013, 6, 30}, {2010, 1, 1}, {2012, 6, 30}, false},  // begins the day the other ends
      {{2009, 1, 1}, {2010, 1, 1}, {2010, 1, 1}, {2012, 6, 30}, false},
      {open, {2009, 12, 31}, {2010, 1, 1}, {2012, 6, 30}, false},
      {open, {2010, 6, 1}, {2010, 1, 1}, {2012, 6, 30}, true},
      {{2011, 1, 1}, {2011, 2, 1}, {2010, 1, 1}, {2012, 6, 30}, true},  // inside
  };
  // Worked example: the first case, from 2012-07-01 onward against 2010-01-01 to 2012-06-30,
  // starts the day after the other ends and does not overlap; starting on 2012-01-01 instead falls
  // inside and does. Periods that share only one day, one ending as the other begins, count as not
  // overlapping.
  for (const auto& c : cases)
    EXPECT_EQ(TdmIva::Solapan(c.ini, c.fin, c.ini2, c.fin2), c.solapan)
        << c.ini.toString().toStdString() << " " << c.fin.toString().toStdString() << " / "
        << c.ini2.toString().toStdString();

  TestApp app;
  app.Exec("delete from iva2 where codigo=1");
  TdmIva dm;
  dm.Cargar(1);
  QString error;
  dm.Nuevo(1);
  dm.Ibds.FieldByName("INI").SetDate({2010, 1, 1});
  dm.Ibds.FieldByName("FIN").SetDate({2012, 6, 30});
  dm.Ibds.FieldByName("IVA").SetInt(18);
  ASSERT_TRUE(dm.Guardar(&error)) << error.toStdString();
  dm.Nuevo(1);
  dm.Ibds.FieldByName("INI").SetDate({2012, 7, 1});
  dm.Ibds.FieldByName("IVA").SetInt(21);
  ASSERT_TRUE(dm.Guardar(&error)) << error.toStdString();
  // An open end is stored and read back as 30/12/1899.
  EXPECT_EQ(TestApp::Text("select fin from iva2 where iva=21"), "30/12/1899");
  dm.Nuevo(1);
  dm.Ibds.FieldByName("INI").SetDate({2012, 1, 1});
  // An open period from 2012-01-01 overlaps both saved periods.
  EXPECT_FALSE(dm.Guardar(&error));
  EXPECT_EQ(error, "El IVA que está introduciendo se solapa con otros apuntes.");
  dm.Ibds.Cancel();
  // Editing a period is checked against the others only.
  ASSERT_TRUE(dm.Ibds.Locate("IVA", 21));
  dm.Ibds.Edit();
  dm.Ibds.FieldByName("INI").SetDate({2012, 6, 30});
  // INI moves onto 30/06/2012, the day the 18 period ends; the check passes because the edited row
  // isn't compared with itself and a single shared day is allowed.
  EXPECT_TRUE(dm.Guardar(&error)) << error.toStdString();
  // On the shared day the period that begins then gives the rate.
  Tdmf f;
  // On 30/06/2012 both periods cover the date and entry 1 of por gives 21; a day earlier only the
  // 18 period applies.
  EXPECT_EQ(Tdmf::IvaEnFecha(f.IbtFactRo, {2012, 6, 30}).por[1], 21);
  EXPECT_EQ(Tdmf::IvaEnFecha(f.IbtFactRo, {2012, 6, 29}).por[1], 18);
  ASSERT_TRUE(dm.Eliminar(&error));
  // Eliminar takes no id and removes one of the two periods, leaving one.
  EXPECT_EQ(app.Count("select count(*) from iva2 where codigo=1"), 1);
}

}  // namespace
