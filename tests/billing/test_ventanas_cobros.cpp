/*
 * Tests the billing collections windows: the collections list, the entry dialog for one
 * collection, the picker of pending invoices, and the pending and journal reports. Each test
 * builds the Cobrar fixture, which adds four invoices to the Visita data, then drives the windows
 * through their buttons and slots. Each WhenModal body is registered before the click that opens
 * its dialog. MessageRecorder holds the message boxes shown and the answers queued for them.
 * Results are read back from fracab through Estado, from log counts and from the texts of prepared
 * reports.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTextLayout>
#include <functional>
#include <memory>

#include "billing/informescobros.h"
#include "billing/tfbrowsefraspdtescobro.h"
#include "billing/tfcobros.h"
#include "billing/tfcobrosintro.h"
#include "billing/tffraspdtescobro.h"
#include "core/msgbox.h"
#include "core/report/tklreport.h"
#include "core/widgets/tklcombobox.h"
#include "core/widgets/tkledfecha.h"
#include "testenv.h"
#include "visitafixture.h"
#include "widgettools.h"

namespace {

// Writes a screenshot only when KL_SHOTS names a directory; with the variable unset or empty,
// nothing is saved.
void Grab(QWidget* w, const char* file) {
  const QByteArray dir = qgetenv("KL_SHOTS");
  if (!dir.isEmpty()) w->grab().save(QString::fromLocal8Bit(dir) + "/" + file);
}

// Company 1's invoices to SANITAS: A-1 of 100,00 for visit 100, A-2 monthly of 80,00, A-3 of
// 50,00 already settled; A-4 to ADESLAS.
struct Cobrar : Visita {
  // Ids of the first three invoices, kept for Estado checks; A-4's id is not needed.
  int a1 = 0, a2 = 0, a3 = 0;
  Cobrar() {
    app.Exec("insert into seguros (id,nombre) values (6,'ADESLAS')");
    app.Exec("update pacientes set appnom='RUIZ PEREZ, ANA' where historia=10");
    a1 = Factura(1, "100.00", 100, 5, "2025-03-01");
    a2 = Factura(2, "80.00", -1, 5, "2025-03-31");
    // A-3 is marked as collected in collection 99 for its full 50, so the picker leaves it out and
    // typing it is refused.
    a3 = Factura(3, "50.00", 100, 5, "2025-02-01");
    app.Exec("update fracab set numcobro=99, impcobrado=50 where id=?", {a3});
    Factura(4, "70.00", 100, 6, "2025-03-02");
  }
  // Inserts invoice n of series A for company 1 with id 1000+n and returns that id, so n=2 gives
  // id 1002 and number 2; a visit of -1 is the one the windows show as monthly rather than by
  // patient name.
  int Factura(int n, const char* importe, int visita, int seguro, const char* fecha) {
    app.Exec("insert into fracab (id,idempresa,idseguro,idvisita,serie,factura,fecha,rect,importe,facturar) "
             "values (?,1,?,?,'A',?,?,'N',?,0)",
             {1000 + n, seguro, visita, n, QString(fecha), QString(importe)});
    return 1000 + n;
  }
  // Joins collected, uncollectable and collection number with spaces, with NULLs read as 0; e.g. a
  // fully paid A-2 in collection 7 reads "80.00 0.00 7".
  static QString Estado(int idFra) {
    return TestApp::Text(
        "select coalesce(impcobrado,0)||' '||coalesce(impcobradoinc,0)||' '||coalesce(numcobro,0) from fracab where id=?", {idFra});
  }
};

// QLineEdit::setText does not emit textEdited, so the signal is emitted by hand to run the
// handlers a user's typing would.
void Teclea(QLineEdit* e, const QString& t) {
  e->setText(t);
  Q_EMIT e->textEdited(t);
}

TEST(VentanaCobros, ANewCollectionOfPickedAndTypedInvoices) {
  Cobrar v;
  MessageRecorder rec;
  TfCobros w;
  w.show();
  // With a single company the company combo is fixed and disabled.
  EXPECT_FALSE(w.CbEmpresa->isEnabled());  // the only company
  WhenModal<TfCobrosintro>([&](TfCobrosintro* c) {
    EXPECT_EQ(c->LbNumero->text(), "Nuevo");
    // With no insurer chosen this only shows the first recorded message, checked at the end of the
    // test.
    c->BbBuscar->click();  // no insurer yet
    c->CbSeguro->SetKeyInt(5);
    WhenModal<TfBrowseFrasPdtesCobro>([&](TfBrowseFrasPdtesCobro* p) {
      EXPECT_EQ(p->windowTitle(), "Facturas pendientes de CLINICA SUR - SANITAS");
      // A-2 (31 March) comes before A-1 (1 March); A-3 is settled and A-4 belongs to ADESLAS.
      ASSERT_EQ(p->DBGrid1->rowCount(), 2);  // newest first; not the settled one nor ADESLAS's
      EXPECT_EQ(p->DBGrid1->item(0, 3)->text(), "Mensual");
      EXPECT_EQ(p->DBGrid1->item(1, 3)->text(), "RUIZ PEREZ, ANA");
      EXPECT_FALSE(p->BbActual->isEnabled());
      p->DBGrid1->selectRow(0);
      EXPECT_TRUE(p->BbActual->isEnabled());
      EXPECT_EQ(p->LbSeleccionadas->text(), "Nº de facturas seleccionadas : 1");
      Grab(p, "browsefraspdtescobro.png");
      p->BbActual->click();
    });
    // Called directly because the insurer is now set; this is the call that opens the picker
    // above.
    c->BbBuscarClick();
    ASSERT_EQ(c->SgLineas->rowCount(), 1);
    EXPECT_EQ(c->SgLineas->item(0, 3)->text(), "Factura mensual");
    EXPECT_EQ(c->SgLineas->item(0, 7)->text(), "80,00");
    // A-1 typed by number: 0 collected proposes the whole pending amount as uncollectable; 30,00
    // proposes 70,00, lowered to 0 to leave the rest pending.
    c->BbNuevaFraClick();
    EXPECT_FALSE(c->BbNuevaFra->isEnabled());
    EXPECT_FALSE(c->SgLineas->isEnabled());
    Teclea(c->EdSerie, "a");
    // A-3 is already in collection 99, which gives the second message and resets the number to 0.
    Teclea(c->EdFactura, "3");
    c->SalirFactura();
    EXPECT_EQ(c->EdFactura->text(), "0");
    Teclea(c->EdFactura, "1");
    c->SalirFactura();
    // Collecting 0 of A-1 proposes its whole 100,00 as uncollectable.
    Teclea(c->EdImporte, "0");
    c->SalirImporte();
    EXPECT_EQ(c->EdImporteInc->text(), "100,00");
    // 130 is above the 100,00 pending: the third message, and the amount is lowered to 100,00.
    Teclea(c->EdImporte, "130");
    c->SalirImporte();
    EXPECT_EQ(c->EdImporte->text(), "100,00");
    Teclea(c->EdImporte, "30");
    c->SalirImporte();
    EXPECT_EQ(c->EdImporteInc->text(), "70,00");
    // 30 proposed 70,00 uncollectable; 0 leaves those 70,00 pending instead.
    Teclea(c->EdImporteInc, "0");
    c->SalirImporteInc();
    c->BbGuardarFraClick();
    ASSERT_EQ(c->SgLineas->rowCount(), 2);
    EXPECT_TRUE(c->BbNuevaFra->isEnabled());
    Grab(c, "cobrosintro.png");
    c->BbGuardarClick();
    // A dialog still open means the save failed; the messages are reported and the dialog rejected
    // so the modal loop ends.
    if (c->isVisible()) {
      ADD_FAILURE() << rec.Texts().join("|").toStdString();
      c->reject();
    }
  });
  w.BbNuevo->click();
  EXPECT_EQ(rec.Texts(), QStringList({"Seleccione una empresa y un seguro.",
                                      QStringLiteral("Esta factura ya está cobrada en el cobro nº 99"),
                                      "El importe introducido es superior al pendiente de cobro."}));
  EXPECT_TRUE(w.swRecargarCobros);
  ASSERT_EQ(w.DBGrid1->rowCount(), 1);
  const int id = w.Actual();
  // 80,00 from A-2 plus 30,00 from A-1.
  EXPECT_EQ(w.DBGrid1->item(0, 4)->text(), "110,00");
  // The partly collected A-1 keeps collection number 0, while the fully collected A-2 points to
  // the new collection.
  EXPECT_EQ(Cobrar::Estado(v.a1), "30.00 0.00 0");
  EXPECT_EQ(Cobrar::Estado(v.a2), QStringLiteral("80.00 0.00 %1").arg(id));
  EXPECT_EQ(TestApp::LogCount("accion=21 and comentario=?", {QStringLiteral("COBRO=%1").arg(id)}), 1);
  Grab(&w, "cobros.png");

  // Modified: A-1 removed; its total goes back.
  WhenModal<TfCobrosintro>([&](TfCobrosintro* c) {
    EXPECT_EQ(c->LbNumero->text(), QString::number(id));
    ASSERT_EQ(c->SgLineas->rowCount(), 2);
    EXPECT_EQ(c->SgLineas->item(0, 3)->text(), "Mensual");
    // Row 1 is A-1's line; row 0 is the monthly one.
    c->SgLineas->setCurrentCell(1, 0);
    c->BbEliminarClick();
    c->BbGuardarClick();
    if (c->isVisible()) c->reject();
  });
  // Answers are consumed in order: first the confirmation to modify, then the one to remove the
  // line.
  rec.Answer(mbYes);  // modify
  rec.Answer(mbYes);  // remove the line
  w.BbModificar->click();
  // Removing the line gives A-1's 30,00 back, and the total drops to A-2's 80,00.
  EXPECT_EQ(Cobrar::Estado(v.a1), "0.00 0.00 0");
  EXPECT_EQ(w.DBGrid1->item(0, 4)->text(), "80,00");
  EXPECT_EQ(TestApp::LogCount("accion=22"), 1);

  // The collection's report.
  TklReport r;
  report::MemTable tabla;
  QString error;
  TdmCobros dm;
  ASSERT_TRUE(InformesCobros::Cobro(r, tabla, {id, QDate(2025, 4, 1), "CLINICA SUR", "SANITAS", {}}, dm.LineasCobro(id), &error))
      << error.toStdString();
  QStringList textos;
  // Only the first page is read; the collection has a single page, as the "1 / 1" footer checked
  // below shows.
  for (const report::PageItem& item : r.Prepared().pages.at(0).items)
    if (const auto* t = std::get_if<report::TextItem>(&item)) textos << t->layout->text();
  EXPECT_TRUE(textos.contains(QStringLiteral("Nº Cobro : %1").arg(id))) << textos.join("|").toStdString();
  for (const char* t : {"Listado de cobro", "Empresa : CLINICA SUR", "Mensual", "80,00", "Listado de cobro  1 / 1"})
    EXPECT_TRUE(textos.contains(QString::fromUtf8(t))) << t << " in " << textos.join("|").toStdString();
}

// A save refused for duplicated lines, or failing in the database, leaves the dialog and its lines
// as they were, and a later save succeeds.
TEST(VentanaCobros, AFailedSaveKeepsTheWindowAndItsLines) {
  Cobrar v;
  MessageRecorder rec;
  TfCobrosintro c(0);
  c.show();
  c.CbSeguro->SetKeyInt(5);
  c.InsertarFra(v.a1);
  c.InsertarFra(v.a1);
  // The same invoice twice is refused with the first message.
  c.BbGuardarClick();  // twice the same invoice
  c.BbEliminarClick();
  EXPECT_EQ(c.SgLineas->rowCount(), 1);
  {
    // The save made while otro holds an update on A-1's row is the one expected to fail with the
    // error message; Suelta lets it go before the retry.
    OtroPuesto otro;
    otro.Retiene(QStringLiteral("update fracab set obs='x' where id=%1").arg(v.a1));
    c.BbGuardarClick();
    otro.Suelta();
  }
  ASSERT_EQ(rec.messages.size(), 3u);
  EXPECT_EQ(rec.messages[0].text, "La factura A-1 esta introducida por lo menos 2 veces.");
  EXPECT_TRUE(rec.messages[2].text.startsWith("Ha ocurrido un error al guardar el cobro.")) << rec.messages[2].text.toStdString();
  EXPECT_EQ(rec.messages[2].title, "!");
  // Nothing is written: swGuardado stays false and no cobcab row exists, yet the remaining line is
  // kept.
  EXPECT_FALSE(c.swGuardado);
  EXPECT_EQ(c.Cobro().lineas.size(), 1u);
  EXPECT_EQ(v.app.Count("select count(*) from cobcab"), 0);
  c.BbGuardarClick();  // free again: the same lines are saved
  EXPECT_TRUE(c.swGuardado);
  // With no amount typed the line collects A-1's whole 100, and the invoice points to the only
  // cobcab row.
  EXPECT_EQ(Cobrar::Estado(v.a1), "100.00 0.00 " + TestApp::Text("select id from cobcab"));
}

TEST(VentanaCobros, ThePendingReportAndTheJournal) {
  Cobrar v;
  TdmCobros dm;
  TdmCobros::Cobro c{0, 1, 5, QDate(2025, 4, 2), QStringLiteral("TRANSFERENCIA"), {}};
  TdmCobros::Linea l;
  QString error;
  ASSERT_TRUE(dm.LineaDeFactura(v.a1, &l, &error));
  // 60 of A-1's 100 leaves 40,00 pending, the amount the pending report must show.
  l.importe = *Money::Parse("60");
  c.lineas = {l};
  ASSERT_TRUE(dm.Guarda(c, &error)) << error.toStdString();
  const auto textos = [](TklReport& r) {
    QStringList out;
    for (const auto& page : r.Prepared().pages)
      for (const report::PageItem& item : page.items)
        if (const auto* t = std::get_if<report::TextItem>(&item)) out << t->layout->text();
    return out;
  };

  TfFrasPdtesCobro p;
  p.EdDesde->SetAsDate(QDate(2025, 1, 1));
  p.EdHasta->SetAsDate(QDate(2025, 12, 31));
  TklReport r;
  report::MemTable tabla;
  ASSERT_TRUE(p.Prepara(r, tabla, &error)) << error.toStdString();
  QStringList t = textos(r);
  // SANITAS owes 40 (A-1) + 80 (A-2) = 120; the company owes 120 + 70 (ADESLAS's A-4) = 190; A-3
  // is settled.
  for (const char* s : {"Facturas pendientes de cobro De 01/01/2025 a 31/12/2025", "CLINICA SUR", "SANITAS", "ADESLAS", "Mensual",
                        "40,00", "Total pendiente de SANITAS", "120,00", "Total pendiente de CLINICA SUR", "190,00"})
    EXPECT_TRUE(t.contains(QString::fromUtf8(s))) << s << " in " << t.join("|").toStdString();
  EXPECT_FALSE(t.contains("50,00"));  // the settled invoice
  Grab(&p, "fraspdtescobro.png");

  TfDiariocobros d;
  d.EdDesde->SetAsDate(QDate(2025, 1, 1));
  d.EdHasta->SetAsDate(QDate(2025, 12, 31));
  TklReport rd;
  ASSERT_TRUE(d.Prepara(rd, tabla, &error)) << error.toStdString();
  t = textos(rd);
  for (const char* s : {"Diario de cobros De 01/01/2025 a 31/12/2025", "TRANSFERENCIA", "60,00", "Total CLINICA SUR", "Total :   "})
    EXPECT_TRUE(t.contains(QString::fromUtf8(s))) << s << " in " << t.join("|").toStdString();
  // Rb2 switches the journal to its detailed form, which adds the patient, the invoice amount and
  // its date.
  d.Rb2->setChecked(true);
  TklReport rdet;
  ASSERT_TRUE(d.Prepara(rdet, tabla, &error)) << error.toStdString();
  t = textos(rdet);
  for (const char* s : {"RUIZ PEREZ, ANA", "100,00", "01/03/2025"})
    EXPECT_TRUE(t.contains(QString::fromUtf8(s))) << s << " in " << t.join("|").toStdString();
  Grab(&d, "diariocobros.png");
}

}  // namespace

namespace {

// The list, the entry and the picker keep their size and their columns' order and widths between
// runs; a reload of the list keeps the widths the user left.
TEST(VentanaCobros, TheWindowsKeepTheirLayoutBetweenRuns) {
  // Collection 7 with one line on A-3 gives the list and the entry dialog a row; the picker's rows
  // are A-1 and A-2.
  Cobrar v;
  v.app.Exec("insert into cobcab (id,idemp,idseg,fecha,importe,importeinc) values (7,1,5,'2025-02-10',50,0)");
  v.app.Exec("insert into coblin (id,idcab,idfra,serie,factura,importe,importeinc) values (1,7,?,'A',3,50,0)", {v.a3});
  // One case for each window: how to open it, the object name of its grid, and a size different
  // for each window.
  const struct {
    std::function<QDialog*()> abre;
    const char* rejilla;
    QSize tam;
  } casos[] = {
      {[] { return new TfCobros; }, "DBGrid1", QSize(701, 401)},
      {[] { return new TfCobrosintro(7); }, "SgLineas", QSize(702, 402)},
      {[] { return new TfBrowseFrasPdtesCobro(1, 5, "CLINICA SUR", "SANITAS"); }, "DBGrid1", QSize(703, 403)},
  };
  // The first pass changes size, column order and width and rejects each window; the second pass
  // reopens them and expects what the first one left.
  for (const auto& c : casos) {
    std::unique_ptr<QDialog> w(c.abre());
    auto* g = w->findChild<QTableWidget*>(c.rejilla);
    ASSERT_NE(g, nullptr) << c.rejilla;
    ASSERT_GT(g->rowCount(), 0) << w->objectName().toStdString();
    w->resize(c.tam);
    // Moves logical column 3 to the front, so logical 0 becomes visual 1, as checked in the second
    // pass.
    g->horizontalHeader()->moveSection(g->horizontalHeader()->visualIndex(3), 0);
    g->setColumnWidth(2, 151);
    // Only the list can be reloaded; the reload must keep the 151 the user set.
    if (auto* lista = qobject_cast<TfCobros*>(w.get())) {
      lista->RefreshList();
      EXPECT_EQ(g->columnWidth(2), 151);
    }
    w->reject();
  }
  for (const auto& c : casos) {
    std::unique_ptr<QDialog> w(c.abre());
    const std::string nombre = w->objectName().toStdString();
    auto* g = w->findChild<QTableWidget*>(c.rejilla);
    EXPECT_EQ(w->size(), c.tam) << nombre;
    EXPECT_EQ(g->horizontalHeader()->logicalIndex(0), 3) << nombre;
    EXPECT_EQ(g->horizontalHeader()->logicalIndex(1), 0) << nombre;
    EXPECT_EQ(g->columnWidth(2), 151) << nombre;
  }
}

// The insurer lookup of a collection turns red when its list closes with nothing chosen.
TEST(VentanaCobros, AnEmptyLookupTurnsRedWhenItsListCloses) {
  // The lookup is red only when its list closes with no key; an open list, or a list closed after
  // a key is set, is not red.
  Cobrar v;
  TfCobrosintro c(0);
  c.show();
  // Red is judged on the combo's Button palette colour.
  const auto rojo = [&] { return c.CbSeguro->palette().color(QPalette::Button) == QColor(Qt::red); };
  EXPECT_FALSE(rojo());
  c.CbSeguro->showPopup();
  c.CbSeguro->hidePopup();
  EXPECT_TRUE(rojo());
  c.CbSeguro->showPopup();
  EXPECT_FALSE(rojo()) << "an open list is in the window's colour";
  c.CbSeguro->hidePopup();
  EXPECT_TRUE(rojo());
  c.CbSeguro->SetKeyInt(5);
  EXPECT_FALSE(rojo());
  c.CbSeguro->showPopup();
  c.CbSeguro->hidePopup();
  EXPECT_FALSE(rojo());
  Grab(&c, "cobrosintro-rojo.png");
}

}  // namespace
