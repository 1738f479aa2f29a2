/*
 * Tests the printing of invoices: the fixture builds on Visita, fills the patient, company and
 * visit fields the printed blocks are checked against, issues invoices with Tdmf::Emitir and
 * renders them with FacturaPdf into a temporary directory. Most checks read the PDF text in
 * reading order and look for whole blocks joined by newlines. The other tests cover period
 * selection by SeleccionaFacturas, the observation windows, the single-invoice print window and
 * the period print window, with the print dialog replaced by test hooks. Setting KL_SHOTS keeps
 * copies of the PDFs and window grabs there.
 */
#include <gtest/gtest.h>

#include <QDateEdit>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "billing/imprimefra.h"
#include "billing/tffacturas.h"
#include "billing/tfimprimefra.h"
#include "core/msgbox.h"
#include "core/report/reportoutput.h"
#include "core/report/tfklpreview.h"
#include "core/widgets/tfrfechas.h"
#include "core/widgets/tklcombobox.h"
#include "core/widgets/tklprogressbar.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "printqueue.h"
#include "testenv.h"
#include "visitafixture.h"
#include "widgettools.h"

namespace {

// Patient 10 (RUIZ ANA) with a 100,00 consultation at 21 % and a 20,00 dressing at 10 %.
struct Impresion : Visita {
  // Holds every PDF a test writes and is removed with the fixture, which is why Guarda copies
  // files out before that.
  QTemporaryDir dir;
  // The policy POL-77 set on visit 100 only shows on the insurer's invoice; the private one prints
  // "Póliza : Privado".
  Impresion() {
    app.Exec("update pacientes set appnom='RUIZ ANA', dni='11111111H', direccion='C/ SOL 3', cp='28002', "
             "poblacion='MADRID', provincia='MADRID' where historia=10");
    app.Exec("update empresas set direccion='AV. MAR 9', cp='41001', poblacion='SEVILLA', telefono='955000000', "
             "nif='B41000000' where id=1");
    app.Exec("update visitas set poliza='POL-77' where id=100");
  }
  // A failed issue is a non-fatal failure carrying the error text; the test goes on with a
  // default-constructed Emitida.
  Tdmf::Emitida Emite(Tdmf::Emision e) {
    Tdmf dm;
    Tdmf::Emitida f;
    QString error;
    EXPECT_TRUE(dm.Emitir(e, &f, &error)) << error.toStdString();
    return f;
  }
  // Tests that print more than once pass distinct names, so earlier files in dir are not replaced
  // and each can be kept under KL_SHOTS.
  QString Pdf(int idFra, const char* nombre = "f.pdf", const OpcionesImpfra& opciones = {}) {
    const QString file = dir.filePath(nombre);
    QString error;
    EXPECT_TRUE(FacturaPdf(idFra, file, &error, opciones)) << error.toStdString();
    Guarda(file);
    return PdfTextInOrder(file);
  }
  // With KL_SHOTS set, the PDF is kept there to be looked at.
  static void Guarda(const QString& file) {
    const QString shots = qEnvironmentVariable("KL_SHOTS");
    // The copy keeps the file's own name; QFile::copy does not overwrite, so a file already
    // present under KL_SHOTS stays as it was.
    if (!shots.isEmpty()) QFile::copy(file, shots + "/" + QFileInfo(file).fileName());
  }
  // Joins five stored columns with '|'; the other fields given in DatosFactura are not part of the
  // result.
  static QString Destinatario(int idFra) {
    return TestApp::Text("select nombre||'|'||direccion||'|'||cp||'|'||poblacion||'|'||nif from datosfactura where idfra=?",
                         {idFra});
  }
};

// The invoice lays out its lines, the totals of each VAT class and the company's block.
TEST(ImpresionFactura, ThePdfHoldsTheLinesTheVatOfEachClassAndTheTotal) {
  Impresion v;
  // The second line has quantity 2 at 10,00, so it counts 20,00 in its class.
  v.Linea("S1", "100.00");
  v.Linea("S2", "10.00", "P", 2);
  const Tdmf::Emitida f = v.Emite(Visita::Normal("P"));
  const QString t = v.Pdf(f.id);
  // Worked totals: services 100 + 20 = 120,00; VAT 21 % of 100 = 21,00 and 10 % of 20 = 2,00;
  // invoice 120 + 21 + 2 = 143,00.
  for (const char* s : {"Factura A-1", "Fecha 01/03/2025", "Paciente RUIZ ANA", "DNI 11111111H", "Póliza : Privado",
                        "CLINICA SUR\nAV. MAR 9\n41001 SEVILLA\nTel. 955000000\nNIF B41000000", "CONSULTA", "CURA",
                        "Total servicios", "120,00", "+ 21 % IVA", "21,00", "de 100,00", "+ 10 % IVA", "2,00", "de 20,00",
                        "Total factura", "143,00"})
    EXPECT_TRUE(t.contains(QString::fromUtf8(s))) << s << "\n" << t.toStdString();
  // A private invoice has no withholding, so no IRPF line appears.
  EXPECT_FALSE(t.contains("IRPF"));
}

// An exempt invoice without withholding prints only its total; withholding prints its line.
TEST(ImpresionFactura, TheSummaryShowsOnlyTheAmountsThatAreNotZero) {
  // Each case says whether the services subtotal and the withholding line must be printed.
  const struct {
    const char* letra;
    bool servicios, irpf;
  } casos[] = {{"P", false, false}, {"S", true, true}};
  for (const auto& c : casos) {
    Impresion v;
    v.Linea("S0", "30.00", c.letra);
    const Tdmf::Emitida f = v.Emite(Visita::Normal(c.letra));
    const QString t = v.Pdf(f.id);
    EXPECT_EQ(t.contains("Total servicios"), c.servicios) << c.letra << "\n" << t.toStdString();
    EXPECT_EQ(t.contains("- 15 % IRPF"), c.irpf) << t.toStdString();
    // With withholding, 15 % of 30,00 is 4,50, taken off as "- 4,50" to give 25,50; without it
    // only the 30,00 total is printed.
    EXPECT_TRUE(t.contains(c.irpf ? "- 4,50" : "Total factura")) << t.toStdString();
    EXPECT_TRUE(t.contains(c.irpf ? "25,50" : "30,00")) << t.toStdString();
  }
}

// An invoice to the patient prints the patient as the file holds them, or the other addressee given
// at issue with the patient's DNI still under "DNI"; an insurer's invoice prints the insurer.
// Printing writes no addressee.
TEST(ImpresionFactura, TheAddresseeIsThePatientTheOtherAddresseeOrTheInsurer) {
  Impresion v;
  v.Linea("S1", "100.00");
  const Tdmf::Emitida privada = v.Emite(Visita::Normal("P"));
  // The first print carries the patient's block as the fixture set it.
  const QString primera = v.Pdf(privada.id, "1.pdf");
  EXPECT_TRUE(primera.contains("RUIZ ANA\nC/ SOL 3\n28002 MADRID\nMADRID\nDNI 11111111H")) << primera.toStdString();

  // The patient changes after the invoice was issued; the reprint follows the new file data
  // because issuing to the patient stored no addressee row.
  v.app.Exec("update pacientes set appnom='RUIZ PAZ ANA', direccion='C/ LUNA 8', cp='08001', poblacion='BARCELONA' where historia=10");
  const QString segunda = v.Pdf(privada.id, "2.pdf");
  EXPECT_TRUE(segunda.contains("RUIZ PAZ ANA\nC/ LUNA 8\n08001 BARCELONA")) << segunda.toStdString();
  EXPECT_EQ(v.app.Count("select count(*) from datosfactura"), 0);

  v.Linea("S1", "50.00");
  Tdmf::Emision e = Visita::Normal("P");
  // Giving DatosFactura at issue makes this addressee the printed one and stores it for the
  // invoice.
  e.datos = Tdmf::DatosFactura{"ACME SL", "C/ MAYOR 1", "", "28001", "MADRID", "MADRID", "B12345678"};
  const Tdmf::Emitida otra = v.Emite(e);
  const QString t = v.Pdf(otra.id, "3.pdf");
  EXPECT_TRUE(t.contains("ACME SL\nC/ MAYOR 1\n28001 MADRID\nMADRID\nNIF B12345678")) << t.toStdString();
  // The patient's DNI is still printed under "DNI" next to the other addressee's NIF.
  EXPECT_TRUE(t.contains("DNI 11111111H")) << t.toStdString();
  EXPECT_EQ(Impresion::Destinatario(otra.id), "ACME SL|C/ MAYOR 1|28001|MADRID|B12345678");

  // Insurer 5 prints under its name SANITAS, with the address set here.
  v.app.Exec("update seguros set direccion='PZ. ALTA 1', cp='28003', poblacion='MADRID', nif='A28000000' where id=5");
  v.Linea("S1", "40.00", "S");
  const Tdmf::Emitida seguro = v.Emite(Visita::Normal("S"));
  const QString s = v.Pdf(seguro.id, "4.pdf");
  EXPECT_TRUE(s.contains("SANITAS\nPZ. ALTA 1\n28003 MADRID\nNIF A28000000")) << s.toStdString();
  EXPECT_TRUE(s.contains("Póliza : POL-77")) << s.toStdString();
  // Only the issue with an other addressee wrote a datosfactura row.
  EXPECT_EQ(v.app.Count("select count(*) from datosfactura"), 1);
}

// In co-payment mode the company's tax id is an NRT and the line totals print without fixed decimals.
TEST(ImpresionFactura, InCoPaymentModeTheTaxIdIsAnNrt) {
  Impresion v;
  // A global setting; it is turned back off before the checks so later tests start with it off.
  klConfig->Consulta.swCopago = true;
  v.Linea("S1", "12.50", "P", 2);
  Tdmf::Emision e = Visita::Normal("P");
  e.modo = Tdmf::Modo::ModoCopago;
  const Tdmf::Emitida f = v.Emite(e);
  const QString t = v.Pdf(f.id);
  klConfig->Consulta.swCopago = false;
  EXPECT_TRUE(t.contains("NRT B41000000")) << t.toStdString();
  EXPECT_FALSE(t.contains("NIF B41000000"));
  // The line total 2 x 12,50 prints as "25" on a line of its own, without decimals.
  EXPECT_TRUE(t.contains("\n25\n")) << t.toStdString();  // 2 x 12,50
}

// A monthly invoice: landscape, one row per service with the patient and policy of its visit, and
// the page number and count on every page.
TEST(ImpresionFactura, AMonthlyInvoiceListsEachVisitsPatientAndNumbersItsPages) {
  Impresion v;
  v.app.Exec("update empresas set nif='B41000000' where id=1");
  v.app.AddOwner(11, 101);
  v.app.Exec("update pacientes set appnom='GIL LUIS', dni='22222222J' where historia=11");
  v.app.Exec("update visitas set seguro=5, poliza='POL-88' where id=101");
  // A monthly header has idvisita -1; its amount 1500 matches the 60 lines of 25,00 moved onto it
  // below.
  v.app.Exec("insert into fracab (id,idempresa,idseguro,idvisita,serie,factura,fecha,importe,bimp1,rect) "
             "values (500,1,5,-1,'A',40,'2025-03-31',1500,1500,'N')");
  // Odd lines go to visit 101 (GIL LUIS, POL-88) and even ones to visit 100, giving 30 rows each.
  for (int i = 0; i < 60; ++i) {
    const int l = v.Linea("S1", "25.00", "S", 1, i % 2 ? 101 : 100);
    v.app.Exec("update fralin set idfra=500 where id=?", {l});
  }
  const QString file = v.dir.filePath("m.pdf");
  QString error;
  ASSERT_TRUE(FacturaPdf(500, file, &error)) << error.toStdString();
  Impresion::Guarda(file);
  const PdfFacts h = ReadPdf(file);
  EXPECT_EQ(h.pages, 2);
  // 841.89 x 595.276 points is A4 in landscape.
  EXPECT_TRUE(h.pageSize.startsWith("841.89 x 595.276")) << h.pageSize.toStdString();
  EXPECT_TRUE(h.text.contains("Pag. 1 / 2")) << h.text.toStdString();
  EXPECT_TRUE(h.text.contains("Pag. 2 / 2"));
  EXPECT_EQ(h.text.count("RUIZ ANA"), 30);
  EXPECT_EQ(h.text.count("GIL LUIS"), 30);
  EXPECT_EQ(h.text.count("POL-88"), 30);
  EXPECT_TRUE(h.text.contains("Nº Factura : A-40"));
  EXPECT_TRUE(h.text.contains("1.500,00")) << h.text.toStdString();
  EXPECT_EQ(v.app.Count("select count(*) from datosfactura"), 0);
}

// The period's selection: the corrected and corrective invoices only when asked, the kind, the order.
TEST(ImpresionFactura, ThePeriodSelectsByCompanyInsurerKindAndCorrection) {
  Impresion v;
  v.app.Exec("insert into empresas (id,nombre,serie) values (2,'DR. PEREZ','B')");
  // Each row gives id, company, insurer, visit, series, number, date and rect flag; row 4 is
  // monthly (visit -1) and row 6 lies in 2026.
  const char* filas[] = {
      "(1,1,1,100,'A',3,'2025-02-01','N')", "(2,1,5,100,'A',1,'2025-02-03','S')", "(3,1,5,100,'AR',1,'2025-02-04','R')",
      "(4,2,5,-1,'B',1,'2025-01-31','N')", "(5,1,1,100,'A',2,'2025-03-01','N')", "(6,1,1,100,'A',9,'2026-01-01','N')"};
  for (const char* f : filas)
    v.app.Exec(QStringLiteral("insert into fracab (id,idempresa,idseguro,idvisita,serie,factura,fecha,rect) values %1").arg(f));
  // The period is fixed to 2025, so row 6 never appears.
  const auto sel = [](FiltroFacturas f) {
    f.desde = QDate(2025, 1, 1);
    f.hasta = QDate(2025, 12, 31);
    return SeleccionaFacturas(f);
  };
  using F = FiltroFacturas;
  // Without rectificadas rows 2 ('S') and 3 ('R') are left out; the rest sort by series and
  // number: A-2 (5), A-3 (1), B-1 (4).
  EXPECT_EQ(sel({}), (std::vector<int>{5, 1, 4}));
  // Adding them in series and number order gives A-1 (2), A-2, A-3, AR-1 (3), B-1.
  EXPECT_EQ(sel({.rectificadas = true}), (std::vector<int>{2, 5, 1, 3, 4}));
  // By date: 31/01 (4), 01/02 (1), 03/02 (2), 04/02 (3), 01/03 (5).
  EXPECT_EQ(sel({.rectificadas = true, .orden = F::PorFecha}), (std::vector<int>{4, 1, 2, 3, 5}));
  EXPECT_EQ(sel({.orden = F::PorEmpresa}), (std::vector<int>{5, 1, 4}));
  // Patient invoices are those with a visit; only row 4 is monthly.
  EXPECT_EQ(sel({.tipo = F::Pacientes}), (std::vector<int>{5, 1}));
  EXPECT_EQ(sel({.tipo = F::Mensuales}), (std::vector<int>{4}));
  // Company 1 and insurer 5 leave only the corrected invoice and its correction.
  EXPECT_EQ(sel({.idEmpresa = 1, .idSeguro = 5, .rectificadas = true}), (std::vector<int>{2, 3}));
}

// Observations typed in the correcting and annotating windows are stored as the program stores text
// and print as typed.
TEST(ImpresionFactura, ObservationsTypedInTheWindowsPrintAsTyped) {
  Impresion v;
  v.Linea("S1", "100.00");
  const Tdmf::Emitida f = v.Emite(Visita::Normal("P"));
  Tdmf dm;
  MessageRecorder rec;
  // Confirms the question asked when correcting.
  rec.Answer(mbYes);
  TfRectificaFra r(dm, f.id, nullptr);
  EXPECT_EQ(r.MeObs->toPlainText(), "Rectificación de la factura A-1 de fecha 01/03/2025");
  r.BbFacturarClick();
  ASSERT_TRUE(r.swEmitidoFra) << rec.Texts().join('|').toStdString();
  // The corrective invoice is the newest header.
  const int idR = v.app.Count("select max(id) from fracab");
  EXPECT_EQ(TestApp::Text("select obs from fracab where id=?", {idR}), "Rectificación de la factura A-1 de fecha 01/03/2025");

  TfEditarObs o(dm, f.id, nullptr);
  o.MeObs->setPlainText("Pagó en efectivo: 121 €");
  o.BbGuardar->click();
  EXPECT_EQ(TestApp::Text("select obs from fracab where id=?", {f.id}), "Pagó en efectivo: 121 €");
  // Reopening the window shows the stored text, so storing and loading agree.
  EXPECT_EQ(TfEditarObs(dm, f.id, nullptr).MeObs->toPlainText(), "Pagó en efectivo: 121 €");

  const OpcionesImpfra conObs{.fraObs = true};
  const QString t = v.Pdf(idR, "r.pdf", conObs);
  EXPECT_TRUE(t.contains("Observaciones")) << t.toStdString();
  EXPECT_TRUE(t.contains("Rectificación de la factura A-1 de fecha 01/03/2025")) << t.toStdString();
  EXPECT_TRUE(v.Pdf(f.id, "o.pdf", conObs).contains("Pagó en efectivo: 121 €"));
  // Observations are printed only when fraObs is set.
  EXPECT_FALSE(v.Pdf(f.id, "o2.pdf").contains("Pagó en efectivo"));
}

// The window shows the invoice, starts from the user's boxes, prints with them and keeps them.
TEST(ImpresionFactura, TheWindowPrintsWithTheUsersBoxesAndKeepsThem) {
  Impresion v;
  v.Linea("S1", "100.00");
  // This line observation appears in print only when CbSerObs is checked.
  v.app.Exec("update fralin set obs='EN AYUNAS' where id=?", {v.linea});
  const Tdmf::Emitida f = v.Emite(Visita::Normal("P"));
  const int u = klConfig->Usuario.Id;
  // The user's saved box is committed so the window starts with CbSerMed checked.
  Tdm->SaveCfgInt("ImpfraSerMed", 1, u);
  CommitMain();
  MessageRecorder rec;
  DialogoImpresion dialogo;
  {
    TfImprimefra w(f.id);
    w.show();
    EXPECT_EQ(w.LbFactura->text(), "A-1");
    EXPECT_EQ(w.LbFecha->text(), "01/03/2025");
    EXPECT_EQ(w.LbImporte->text(), "121,00");
    EXPECT_EQ(w.LbEmpresa->text(), "CLINICA SUR");
    EXPECT_EQ(w.LbSeguro->text(), "PRIVADO");
    EXPECT_EQ(w.LbPaciente->text(), "RUIZ ANA");
    EXPECT_FALSE(w.LbEspecialidad->isVisible());
    EXPECT_TRUE(w.CbSerMed->isChecked());
    EXPECT_FALSE(w.CbSerObs->isChecked());
    // The preview's PDF is named after the invoice.
    QString pdf;
    // Captures the export name while the preview is open; after it closes the shared name is empty
    // again.
    WhenModal<TfklPreview>([&pdf](TfklPreview* p) {
      pdf = SharedPdfExport().FileName;
      p->close();
    });
    w.BbVer->click();
    EXPECT_EQ(pdf, "Factura A-1.pdf");
    EXPECT_TRUE(SharedPdfExport().FileName.isEmpty());
    w.CbSerMed->setChecked(false);
    w.CbSerObs->setChecked(true);
    w.BbImprimir->click();
    // DialogoImpresion counts the print dialogs opened and gives the text printed.
    EXPECT_EQ(dialogo.veces, 1);
    const QString t = dialogo.Texto();
    EXPECT_TRUE(t.contains("Factura A-1")) << t.toStdString();
    EXPECT_TRUE(t.contains("EN AYUNAS")) << t.toStdString();
    const QString shots = qEnvironmentVariable("KL_SHOTS");
    if (!shots.isEmpty()) w.grab().save(shots + "/imprimefra.png");
    w.BbSalir->click();
  }
  EXPECT_TRUE(rec.messages.empty()) << rec.Texts().join('|').toStdString();
  // The default 9 means a missing key would fail the check instead of passing as 0.
  EXPECT_EQ(Tdm->LoadCfgInt("ImpfraSerMed", 9, u, false), 0);
  EXPECT_EQ(Tdm->LoadCfgInt("ImpfraSerObs", 9, u, false), 1);
  EXPECT_EQ(Tdm->LoadCfgInt("ImpfraFraLopd", 9, u, false), 0);
}

// A period with nothing says so; a batch of patient and monthly invoices prints the patient ones
// first and the monthly ones after, each in one document.
TEST(ImpresionFactura, APeriodPrintsThePatientInvoicesAndThenTheMonthlyOnes) {
  Impresion v;
  v.Linea("S1", "100.00");
  v.Emite(Visita::Normal("P"));
  v.app.Exec("insert into fracab (id,idempresa,idseguro,idvisita,serie,factura,fecha,importe,bimp1,rect) "
             "values (500,1,5,-1,'A',40,'2025-03-31',25,25,'N')");
  const int l = v.Linea("S1", "25.00", "S");
  v.app.Exec("update fralin set idfra=500 where id=?", {l});
  MessageRecorder rec;
  DialogoImpresion dialogo;
  TfImprimeFraPer w;
  w.show();
  EXPECT_EQ(w.CbEmpresa->itemText(0), " TODAS");
  EXPECT_EQ(w.CbSeguro->itemText(0), " TODOS");
  EXPECT_EQ(w.FrFechas->Dtp1->date(), QDate(QDate::currentDate().year(), 1, 1));
  // A year with no invoices ends with the message and no print dialog.
  w.FrFechas->Dtp1->setDate(QDate(2024, 1, 1));
  w.FrFechas->Dtp2->setDate(QDate(2024, 12, 31));
  w.BbImprimir->click();
  EXPECT_EQ(rec.Texts(), QStringList({"No hay facturas."}));
  EXPECT_EQ(dialogo.veces, 0);

  w.FrFechas->Dtp2->setDate(QDate(2025, 12, 31));
  std::vector<QString> textos;
  // Each document printed goes to its own PDF, lote0 and lote1 in order, and the dialog is
  // accepted.
  report::Dialogs().print = [&](QPrinter& p, QWidget*) {
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(v.dir.filePath(QStringLiteral("lote%1.pdf").arg(textos.size())));
    textos.push_back(p.outputFileName());
    return true;
  };
  w.BbImprimir->click();
  // Two documents: the patient invoices first, the monthly one after.
  ASSERT_EQ(textos.size(), 2u);
  EXPECT_TRUE(PdfTextInOrder(textos[0]).contains("Paciente RUIZ ANA"));
  EXPECT_TRUE(PdfTextInOrder(textos[1]).contains("Nº Factura : A-40"));
  // The count stays at the earlier "No hay facturas." message, so the batch added none.
  EXPECT_EQ(rec.Texts().size(), 1);
  // After the batch the button is enabled again and the progress bar hidden.
  EXPECT_TRUE(w.BbImprimir->isEnabled());
  EXPECT_FALSE(w.Progreso->isVisible());
  const QString shots = qEnvironmentVariable("KL_SHOTS");
  if (!shots.isEmpty()) w.grab().save(shots + "/imprimefraper.png");
}

}  // namespace
