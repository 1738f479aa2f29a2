/*
 * Exercises the monthly insurer invoicing windows through GoogleTest: the list of monthly
 * invoices, the three-step wizard that issues one, the print window opened from the list, and the
 * period window that issues one invoice per visit. Fixtures derived from Visita write the rows
 * each test needs. MessageRecorder captures every message box and hands out queued answers. The
 * lambda given to WhenModal works on the dialog that the next click opens, so it is set up before
 * that click. Grab writes screenshots only when KL_SHOTS names a folder.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolTip>

#include "billing/tffacturarperiodo.h"
#include "billing/tffactmens.h"
#include "billing/tffactmensnew.h"
#include "billing/tfimprimefra.h"
#include "core/msgbox.h"
#include "core/tklconfig.h"
#include "core/widgets/tfsombra.h"
#include "core/widgets/tklcombobox.h"
#include "core/widgets/tkledfecha.h"
#include "testenv.h"
#include "visitafixture.h"
#include "widgettools.h"

namespace {

// Does nothing when KL_SHOTS is unset or empty, so a plain test run writes no files.
void Grab(QWidget* w, const char* file) {
  const QByteArray dir = qgetenv("KL_SHOTS");
  if (!dir.isEmpty()) w->grab().save(QString::fromLocal8Bit(dir) + "/" + file);
}

// SANITAS's lines: visit 100 two of them, visit 101 one; one patient's line of visit 100.
struct Insurers : Visita {
  // Ids of the insurer's lines: a and b on visit 100, c on visit 101.
  int a = 0, b = 0, c = 0;
  // Visit 101 falls on 20 March and visit 100 is moved to 1 March, so both fall inside the March
  // range. The 99.00 line billed to "P" is the patient's and must never reach the insurer's
  // invoice.
  Insurers() {
    app.Exec("update pacientes set appnom='RUIZ PEREZ, ANA' where historia=10");
    app.Exec("insert into visitas (id,historia,fecha,seguro,medico) values (101,10,'2025-03-20 18:30',5,1)");
    app.Exec("update visitas set fecha='2025-03-01 10:00', poliza='P-77' where id=100");
    a = Linea("S1", "10.00", "S");
    b = Linea("S2", "20.00", "S");
    // Two units at 5.00, so the wizard shows this line as 10,00.
    c = Linea("S0", "5.00", "S", 2, 101);
    Linea("S1", "99.00", "P");
  }
};

// Sets the filters of the wizard's first step: insurer 5 and March 2025.
void Filtros(TfFactmensnew* w) {
  w->CbSeguro->SetKeyInt(5);
  w->EdDesde->SetAsDate(QDate(2025, 3, 1));
  w->EdHasta->SetAsDate(QDate(2025, 3, 31));
}

// Returns the first row whose column-0 item carries the tag as UserRole data, or -1. Every row
// must have an item in column 0.
int Fila(QTableWidget* t, int tag) {
  for (int r = 0; r < t->rowCount(); ++r)
    if (t->item(r, 0)->data(Qt::UserRole).toInt() == tag) return r;
  return -1;
}

TEST(VentanaMensual, TheWizardIssuesTheCheckedLinesAndTheListShowsTheInvoice) {
  Insurers v;
  MessageRecorder rec;
  TfFactmens w;
  w.show();
  // Nothing has been issued yet, so the list starts empty.
  EXPECT_EQ(w.DBGrid1->rowCount(), 0);
  WhenModal<TfFactmensnew>([&](TfFactmensnew* z) {
    EXPECT_EQ(z->LbPaso->text(), "Paso 1 / 3");
    EXPECT_FALSE(z->BbAnterior->isEnabled());
    EXPECT_EQ(z->CbEmpresa->GetKeyInt(), 1);  // the only company, chosen
    // Pressing "next" before any insurer is chosen is refused; this is messages[0], checked after
    // the wizard closes.
    z->BbSiguiente->click();
    Filtros(z);
    z->BbSiguiente->click();
    EXPECT_EQ(z->LbPaso->text(), "Paso 2 / 3");
    EXPECT_EQ(z->LbSeguro->text(), "Seguro : SANITAS");
    EXPECT_EQ(z->LbFechas->text(), "01/03/2025 - 31/03/2025");
    // Two visits, 100 and 101, and three lines, a, b and c; the patient's line is not counted.
    EXPECT_EQ(z->LbTotales->text(), "Nº de visitas : 2          Nº de servicios : 3");
    QTableWidget* t = z->LvServicios;
    // Each visit row is followed by its lines: rows 0 to 2 hold visit 100 with a and b, row 3
    // holds visit 101 and row 4 holds line c.
    ASSERT_EQ(t->rowCount(), 5);
    EXPECT_EQ(t->item(0, 0)->text(), "100");
    EXPECT_EQ(t->item(0, 2)->text(), "RUIZ PEREZ, ANA");
    EXPECT_EQ(t->item(0, 5)->text(), "30,00");  // the visit's total
    EXPECT_EQ(t->item(4, 5)->text(), "10,00");  // 2 x 5,00
    // Unchecking visit 101 unchecks its line; checking the line checks the visit again.
    t->item(3, 0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(t->item(4, 0)->checkState(), Qt::Unchecked);
    // An unchecked line is painted with this background.
    EXPECT_EQ(t->item(4, 0)->background().color(), QColor(250, 170, 143));
    t->item(4, 0)->setCheckState(Qt::Checked);
    EXPECT_EQ(t->item(3, 0)->checkState(), Qt::Checked);
    // Unchecking line b leaves its visit checked: only checked lines are invoiced.
    t->item(Fila(t, v.b), 0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(t->item(0, 0)->checkState(), Qt::Checked);
    Grab(z, "factmensnew-lista.png");
    z->BbSiguiente->click();
    // On the last step "next" is disabled.
    EXPECT_FALSE(z->BbSiguiente->isEnabled());
    EXPECT_EQ(z->MeObs->toPlainText(), "Visitas del 01/03/2025 al 31/03/2025");
    z->EdFechaFra->SetAsDate(QDate(2025, 3, 31));
    Grab(z, "factmensnew-emitir.png");
    // Queues the "yes" for the confirmation that Emitir asks.
    rec.Answer(mbYes);
    z->BbEmitir->click();
    // If the wizard is still open, issuing failed. The recorded messages are reported and the
    // wizard is closed so that the modal call returns.
    if (z->isVisible()) {
      ADD_FAILURE() << rec.Texts().join("|").toStdString();
      z->reject();
    }
  });
  w.BbNueva->click();
  ASSERT_GE(rec.messages.size(), 3u) << rec.Texts().join("|").toStdString();
  EXPECT_EQ(rec.messages[0].text, "Debe seleccionar un seguro");
  // The confirmation splits its lines with "\r\n".
  EXPECT_EQ(rec.messages[1].text, "¿ Seguro que quiere emitir esta factura a \r\n\r\nSANITAS\r\n\r\ncon fecha 31/03/2025 ?");
  EXPECT_EQ(rec.messages[1].buttons, mbYes | mbNo);
  EXPECT_EQ(rec.messages.back().text, "Factura emitida correctamente.");
  ASSERT_NE(w.idFraEmitida, 0);
  // Line b is unchecked, so its class-2 base is 0.00. B0 10.00 comes from line c (2 x 5.00) and B1
  // 10.00 from line a, giving 20.00 in all. IRPF 3.00 is 15% of 20.00, the 15 being the company's
  // irpfpor. The total is 20.00 + 2.10 - 3.00 = 19.10.
  EXPECT_EQ(Visita::Cabecera(w.idFraEmitida).toStdString(), "5 N A-1 B20.00 B0:10.00 B1:10.00 B2:0.00 IVA1:2.10 IVA2:0.00 IRPF:3.00 15.00 T:19.10");
  // Only lines a and c are linked to the invoice; b stays unbilled.
  EXPECT_EQ(TestApp::Text("select list(id,' ') from (select id from fralin where idfra=? order by id)", {w.idFraEmitida}),
            QStringLiteral("%1 %2").arg(v.a).arg(v.c));
  // Exactly one log row names the monthly invoice A-1.
  EXPECT_EQ(TestApp::LogCount("accion=12 and comentario='FRAMENS=A-1'"), 1);
  // The list shows it, pending, and filters by collection state.
  ASSERT_EQ(w.DBGrid1->rowCount(), 1);
  ASSERT_NE(w.Actual(), nullptr);
  EXPECT_EQ(w.Actual()->id, w.idFraEmitida);
  // Column 0 keeps the collection state as UserRole data; "N" while nothing has been collected.
  EXPECT_EQ(w.DBGrid1->item(0, 0)->data(Qt::UserRole).toString(), "N");
  EXPECT_EQ(w.DBGrid1->item(0, 7)->text(), "SANITAS");
  EXPECT_EQ(w.DBGrid1->item(0, 13)->text(), "19,10");
  // Marks the whole amount as collected, as a collection would.
  v.app.Exec("update fracab set impcobrado=19.10, numcobro=3 where id=?", {w.idFraEmitida});
  w.CbCobro->SetKeyInt(2);
  w.CargarFacturas();
  // With filter key 2 the collected invoice disappears; with key 1 it comes back with state "S".
  EXPECT_EQ(w.DBGrid1->rowCount(), 0);
  w.CbCobro->SetKeyInt(1);
  w.CargarFacturas();
  ASSERT_EQ(w.DBGrid1->rowCount(), 1);
  EXPECT_EQ(w.DBGrid1->item(0, 0)->data(Qt::UserRole).toString(), "S");
  // Column 13 drops from 19,10 to 0,00 once the whole amount is collected.
  EXPECT_EQ(w.DBGrid1->item(0, 13)->text(), "0,00");
  Grab(&w, "factmens.png");
  // Printing opens the invoice window on it.
  WhenModal<TfImprimefra>([](TfImprimefra* p) {
    EXPECT_TRUE(p->LbFactura->text().contains("A-1")) << p->LbFactura->text().toStdString();
    p->BbSalir->click();
  });
  w.BbImprimir->click();
}

// Both refusals come from Emitir on step 3: first with every line unchecked, then with an empty
// range.
TEST(VentanaMensual, NothingCheckedOrNothingListedIsRefused) {
  Insurers v;
  MessageRecorder rec;
  TfFactmensnew z;
  z.show();
  Filtros(&z);
  z.BbSiguiente->click();
  // Unchecks every line, so the next Emitir on step 3 shows the first refusal.
  z.BbDesmarcar->click();
  z.BbSiguiente->click();
  z.BbEmitir->click();
  // Two steps back reach the filters again.
  z.BbAnterior->click();
  z.BbAnterior->click();
  z.CbSeguro->SetKeyInt(5);  // no line in this range
  z.EdDesde->SetAsDate(QDate(2024, 1, 1));
  z.EdHasta->SetAsDate(QDate(2024, 1, 31));
  z.BbSiguiente->click();
  // No line falls in January 2024. The wizard still advances, and Emitir then shows the second
  // refusal.
  EXPECT_EQ(z.LvServicios->rowCount(), 0);
  z.BbSiguiente->click();
  z.BbEmitir->click();
  EXPECT_EQ(rec.Texts(), QStringList({"No ha seleccionado ningún servicio", "No hay ningún servicio para facturar"}));
  // Neither refusal writes an invoice.
  EXPECT_EQ(v.app.Count("select count(*) from fracab"), 0);
  EXPECT_EQ(z.idFraEmitida, 0);
}

// Monthly invoices of SANITAS in the three collection states, newest first in the list: AR-1
// corrective, A-2 settled, A-1 pending.
struct Estados : Visita {
  // Ids rise in the order of the list's rows from the bottom, so row 0 is 1003, AR-1.
  Estados() {
    Mensual(1001, "A", 1, "N", "100.00", "0", 0, "", 0);
    Mensual(1002, "A", 2, "N", "80.00", "80.00", 3, "", 0);
    Mensual(1003, "AR", 1, "R", "-50.00", "0", 0, "A", 9);
  }
  // Inserts a monthly invoice of company 1 and insurer 5 dated 31 March 2025, with idvisita -1 and
  // nothing collected as an advance.
  void Mensual(int id, const char* serie, int n, const char* rect, const char* importe, const char* cobrado, int cobro,
               const char* serier, int facturar) {
    app.Exec("insert into fracab (id,idempresa,idseguro,idvisita,serie,factura,fecha,rect,importe,impcobrado,"
             "impcobradoinc,numcobro,serier,facturar) values (?,1,5,-1,?,?,'2025-03-31',?,?,?,0,?,?,?)",
             {id, QString(serie), n, QString(rect), QString(importe), QString(cobrado), cobro, QString(serier), facturar});
  }
};

TEST(VentanaMensual, TheCollectionStateIsAPictureCentredInItsColumnWithItsHintAtOnce) {
  Estados v;
  TfFactmens w;
  w.show();
  ASSERT_EQ(w.DBGrid1->rowCount(), 3);
  // With no selection and no current cell, highlighting cannot tint the pixels sampled below.
  w.DBGrid1->clearSelection();
  w.DBGrid1->setCurrentIndex({});
  Grab(&w, "factmens-estados.png");
  const QImage img = w.DBGrid1->viewport()->grab().toImage();
  const struct {
    const char* estado;
    QColor moneda;
  } filas[] = {{"R", QColor(255, 76, 84)}, {"S", QColor(46, 125, 50)}, {"N", QColor(239, 143, 0)}};
  for (int r = 0; r < 3; ++r) {
    QTableWidgetItem* it = w.DBGrid1->item(r, 0);
    EXPECT_EQ(it->text(), "") << r;
    EXPECT_EQ(it->data(Qt::UserRole).toString(), filas[r].estado) << r;
    const QRect celda = w.DBGrid1->visualItemRect(it);
    // izq starts at the right edge and der at the left, so the first matching pixel sets both.
    int n = 0, izq = celda.right(), der = celda.left();
    for (int y = celda.top(); y <= celda.bottom(); ++y)
      for (int x = celda.left(); x <= celda.right(); ++x) {
        const QColor c = img.pixelColor(x, y);
        const QColor& m = filas[r].moneda;
        // A pixel counts when the sum of its RGB differences is 30 or less, which lets antialiased
        // edges match.
        if (std::abs(c.red() - m.red()) + std::abs(c.green() - m.green()) + std::abs(c.blue() - m.blue()) > 30) continue;
        ++n;
        izq = std::min(izq, x);
        der = std::max(der, x);
      }
    // More than 40 matching pixels means a picture was drawn, not a stray dot.
    EXPECT_GT(n, 40) << "row " << r << ": no picture of the state's colour";
    // The midpoint of the matching pixels must lie within 1.5 px of the cell's centre.
    EXPECT_NEAR((izq + der) / 2.0, (celda.left() + celda.right()) / 2.0, 1.5) << r;
  }
  // The hint shows as soon as the mouse is over a state, and only there.
  const auto mueve = [&](int column) {
    const QPoint p = w.DBGrid1->visualItemRect(w.DBGrid1->item(1, column)).center();
    QMouseEvent e(QEvent::MouseMove, p, w.DBGrid1->viewport()->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w.DBGrid1->viewport(), &e);
  };
  mueve(0);
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), "Pendiente/Cobrada/Rectificada");
  mueve(2);
  // Polls for up to 100 x 20 ms = 2 s while the tip fades.
  for (int i = 0; i < 100 && QToolTip::isVisible(); ++i) QTest::qWait(20);  // it fades out
  EXPECT_FALSE(QToolTip::isVisible());
}

// The list keeps its size and its columns' order and widths between runs, also over a reload; the
// wizard its size.
TEST(VentanaMensual, TheListAndTheWizardKeepTheirLayoutBetweenRuns) {
  Estados v;
  {
    TfFactmens w;
    // The first instance sets a size, a column order and a width; the second instance below must
    // read them back.
    w.resize(711, 433);
    QHeaderView* h = w.DBGrid1->horizontalHeader();
    // Logical column 7 moves to visual position 1, which pushes logical column 1 to position 2, as
    // checked after the reload.
    h->moveSection(h->visualIndex(7), 1);  // "Seguro" second
    w.DBGrid1->setColumnWidth(6, 177);     // "Facturado por"
    w.CbCobro->SetKeyInt(2);
    // Reloading with another filter must not reset the width set just before.
    w.CargarFacturas();
    EXPECT_EQ(w.DBGrid1->columnWidth(6), 177);
    w.BbSalir->click();
    TfFactmensnew z;
    z.resize(655, 411);
    z.BbSalir->click();
  }
  TfFactmens w;
  EXPECT_EQ(w.size(), QSize(711, 433));
  QHeaderView* h = w.DBGrid1->horizontalHeader();
  EXPECT_EQ(h->logicalIndex(1), 7);
  EXPECT_EQ(h->logicalIndex(2), 1);
  EXPECT_EQ(w.DBGrid1->columnWidth(6), 177);
  // The contents follow the logical column, so insurer names are still found in column 7 after the
  // reorder.
  EXPECT_EQ(w.DBGrid1->item(0, 7)->text(), "SANITAS");
  TfFactmensnew z;
  EXPECT_EQ(z.size(), QSize(655, 411));
}

// With the shadow on, the wizard dims the list while it is open.
TEST(VentanaMensual, TheShadowCoversTheListUnderTheWizard) {
  Estados v;
  // Turns the shadow on in the global configuration, with alpha 120, before the list opens.
  klConfig->Sombra.Activo = true;
  klConfig->Sombra.Alpha = 120;
  TfFactmens w;
  w.show();
  int alfa = -1;
  WhenModal<TfFactmensnew>([&](TfFactmensnew* z) {
    // Reads the shadow over the list while the wizard is still modal.
    if (TfSombra* s = TfSombra::Of(&w)) alfa = s->AlphaBlendValue();
    z->reject();
  });
  w.BbNueva->click();
  // Turns the global shadow off again before the checks, so later tests start without it.
  klConfig->Sombra.Activo = false;
  EXPECT_EQ(alfa, 120);
  // Closing the wizard removes the shadow.
  EXPECT_EQ(TfSombra::Of(&w), nullptr);
}

TEST(VentanaPeriodo, PreviewThenOneInvoicePerVisit) {
  Insurers v;
  MessageRecorder rec;
  TfFacturarPeriodo w;
  w.show();
  // The fixed-date editor is hidden until "fixed date" is chosen.
  EXPECT_FALSE(w.EdFechaFija->isVisible());
  w.EdDesde->SetAsDate(QDate(2025, 3, 1));
  // The range ends on 20 March and still takes visit 101 at 18:30 that day, so the end date covers
  // the whole day.
  w.EdHasta->SetAsDate(QDate(2025, 3, 20));
  w.BbPreliminar->click();
  EXPECT_EQ(w.windowTitle(), "Facturar periodo - Vista preliminar");
  // Two visit rows and a total row.
  ASSERT_EQ(w.SgPreliminar->rowCount(), 3);
  EXPECT_EQ(w.SgPreliminar->item(0, 0)->text(), "100");
  EXPECT_EQ(w.SgPreliminar->item(0, 1)->text(), "SANITAS");
  EXPECT_EQ(w.SgPreliminar->item(0, 3)->text(), "2");
  EXPECT_EQ(w.SgPreliminar->item(2, 2)->text(), "Nº total de facturas : 2");
  Grab(&w, "facturarperiodo-preliminar.png");
  w.BbVolver->click();
  EXPECT_EQ(w.windowTitle(), "Facturar periodo");
  w.RbFechaFija->setChecked(true);
  EXPECT_TRUE(w.EdFechaFija->isVisible());
  w.EdFechaFija->SetAsDate(QDate(2025, 3, 31));
  // Answering "no" to the fixed-date warning stops before any invoice is issued.
  rec.Answer(mbNo);
  w.BbFacturar->click();  // the fixed date refused: nothing done
  EXPECT_EQ(v.app.Count("select count(*) from fracab"), 0);
  // The two answers are for the fixed-date warning and the final confirmation.
  rec.Answer(mbYes);
  rec.Answer(mbYes);
  w.BbFacturar->click();
  // Three messages: the refused warning, the same warning accepted, and the confirmation.
  ASSERT_EQ(rec.messages.size(), 3u);
  EXPECT_EQ(rec.messages[0].text, "Va a emitir todas las facturas con la fecha 31/03/2025\r\n\r\n¿ Continuar ?");
  EXPECT_EQ(rec.messages[2].text,
            "¿ Seguro que quiere facturar las visitas del 01/03/2025 al 20/03/2025\r\n\r\ncon los criterios seleccionados ?");
  EXPECT_EQ(w.MeResultado->toPlainText(),
            "Facturando el periodo del 01/03/2025 al 20/03/2025\nCargando inventario de facturas a emitir ...\n"
            "Visita 100 Empresa CLINICA SUR Emitido factura A-1\nVisita 101 Empresa CLINICA SUR Emitido factura A-2\n"
            "Proceso de facturación terminado.");
  // Both invoices take the fixed date. Visit 101's 8.50 is its 10.00 base less 15% IRPF (1.50);
  // class-0 lines add no VAT.
  EXPECT_EQ(TestApp::Text("select list(idvisita||':'||fecha||':'||importe,' ') from (select * from fracab order by id)"),
            "100:2025-03-31:29.60 101:2025-03-31:8.50");
  EXPECT_EQ(v.app.Count("select count(*) from fralin where idfra=0"), 1);  // the patient's line stays
  Grab(&w, "facturarperiodo-resultado.png");
}

}  // namespace
