/*
 * Tests the billing reports: the invoice journal (its query, totals, sort keys and header text),
 * the list of visits pending invoicing with its kinds and filters, and the two windows built on
 * them. Fixtures seed a TestApp database with companies, insurers, invoices, visits and lines.
 * Data tests call the Informes functions directly. Window tests drive TfDiariofact and
 * TfVispdtefact with clicks and key presses, then read back grid cells, status labels, modal
 * windows, messages and TklReport texts. Each test builds its own fixture, so none depends on rows
 * left by another.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTextLayout>
#include <QToolButton>

#include "billing/tdminformes.h"
#include "billing/tfdiariofact.h"
#include "billing/tfimprimefra.h"
#include "billing/tfvispdtefact.h"
#include "core/report/tklreport.h"
#include "core/msgbox.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/widgets/gridhelpers.h"
#include "core/widgets/tfrfechas.h"
#include "core/widgets/tklcombobox.h"
#include "testenv.h"
#include "textosinforme.h"
#include "widgettools.h"

namespace {

using Informes::FilaDiario;
using Informes::Orden;

// Two companies, two insurers and invoices of 2025 (and one of 2024): ordinary, a corrected one (S)
// with its corrective (R), and a monthly one.
struct Facturas {
  // Owns the test database; every insert below goes through it, and the Informes calls read it
  // through Tdm->Ibt.
  TestApp app;
  Facturas() {
    app.Exec("insert into empresas (id,nombre,serie,predeterminada) values (1,'CLINICA SUR','A','S')");
    app.Exec("insert into empresas (id,nombre,serie,predeterminada) values (2,'DRA. LOPEZ','B','N')");
    app.Exec("insert into seguros (id,nombre) values (5,'SANITAS')");
    app.Exec("insert into seguros (id,nombre) values (6,'ADESLAS')");
    //      id emp seg visita serie fra  fecha         base    irpf  iva   total   rect serier facturar
    Fra(1, 1, 5, 100, "A", 1, "2025-01-10", "100.00", "15.00", "0.00", "85.00", "N", "", 0);
    // Invoice 2 (series A, rect S) is the corrected one and invoice 3 (series AR, rect R, amounts
    // negated) is its corrective; each names the other's series in serier, so together they add 0
    // to the totals. Invoice 4 has visit -1, shown as "Mensual". Invoice 5 uses insurer 1, which
    // the reports show as PRIVADO. Invoice 6 falls in 2024, outside every range below.
    Fra(2, 1, 6, 101, "A", 2, "2025-02-01", "50.00", "0.00", "10.50", "60.50", "S", "AR", 1);
    Fra(3, 1, 6, 101, "AR", 1, "2025-02-02", "-50.00", "0.00", "-10.50", "-60.50", "R", "A", 2);
    Fra(4, 2, 5, -1, "B", 1, "2025-03-31", "200.00", "30.00", "0.00", "170.00", "N", "", 0);
    Fra(5, 2, 1, 102, "B", 2, "2025-12-31", "20.00", "0.00", "4.20", "24.20", "N", "", 0);
    Fra(6, 1, 5, 103, "A", 9, "2024-12-31", "1.00", "0.00", "0.00", "1.00", "N", "", 0);
  }
  // An empty serier and a zero facturar are bound as NULL, not as an empty string or 0.
  void Fra(int id, int emp, int seg, int visita, const char* serie, int fra, const char* fecha, const char* base,
           const char* irpf, const char* iva, const char* total, const char* rect, const char* serier, int facturar) {
    app.Exec("insert into fracab (id,idempresa,idseguro,idvisita,serie,factura,fecha,bimp1,irpfimp,impiva1,importe,rect,"
             "serier,facturar) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
             {id, emp, seg, visita, QString(serie), fra, QString(fecha), QString(base), QString(irpf), QString(iva),
              QString(total), QString(rect), *serier ? QVariant(QString(serier)) : QVariant(), facturar ? QVariant(facturar) : QVariant()});
  }
  // Reads the whole of 2025; 0 for company or insurer leaves that filter off, as Leer() returning
  // all five 2025 invoices shows.
  static std::vector<FilaDiario> Leer(int empresa = 0, int seguro = 0) {
    Informes::FiltroDiario f{QDate(2025, 1, 1), QDate(2025, 12, 31), empresa, seguro};
    return Informes::Diario(Tdm->Ibt, f);
  }
  // Joins the row ids with single spaces so that a whole order compares as one string.
  static QString Ids(const std::vector<FilaDiario>& filas) {
    QStringList s;
    for (const auto& r : filas) s << QString::number(r.id);
    return s.join(' ');
  }
};

TEST(Diario, ListsTheRangesInvoicesOfTheCompanyAndInsurerChosen) {
  Facturas db;
  auto filas = Facturas::Leer();
  // The query's own order isn't relied on; sorting by date ascending gives the fixed order the
  // indexes below use (filas[3] is invoice 4, filas[4] is invoice 5).
  Informes::Ordena(filas, Orden::Fecha, false);
  EXPECT_EQ(Facturas::Ids(filas), "1 2 3 4 5");  // the last day of the range included, the year before not
  EXPECT_EQ(Facturas::Ids(Facturas::Leer(1)), "1 2 3");
  // Insurer 5 alone matches invoices 1 and 4, which come from both companies.
  EXPECT_EQ(Facturas::Ids(Facturas::Leer(0, 5)), "1 4");
  EXPECT_EQ(Facturas::Ids(Facturas::Leer(2, 5)), "4");

  const FilaDiario& m = filas[3];
  EXPECT_EQ(m.nomEmpresa, "DRA. LOPEZ");
  EXPECT_EQ(m.nomSeguro, "SANITAS");
  EXPECT_EQ(Informes::TextoVisita(m.idVisita), "Mensual");
  EXPECT_EQ(Informes::TextoVisita(filas[0].idVisita), "100");
  EXPECT_EQ(m.bimp1.Texto(), "200,00");
  EXPECT_EQ(m.irpfimp.Texto(), "30,00");
  EXPECT_EQ(filas[4].totiva.Texto(), "4,20");  // TOTIVA, computed from the VAT amounts
  EXPECT_TRUE(m.Ordinaria());
  EXPECT_FALSE(filas[1].Ordinaria());  // corrected
  EXPECT_FALSE(filas[2].Ordinaria());  // corrective
}

TEST(Diario, TotalsLeaveOutCorrectedAndCorrectiveInvoicesWhenAsked) {
  Facturas db;
  const auto filas = Facturas::Leer();
  const auto todas = Informes::Totales(filas, false);
  EXPECT_EQ(todas.facturas, 5);
  // All five rows: 85 + 60,50 - 60,50 + 170 + 24,20 = 279,20; bases 100 + 50 - 50 + 200 + 20 =
  // 320; VAT 10,50 - 10,50 + 4,20 = 4,20.
  EXPECT_EQ(todas.importe.Texto(), "279,20");
  EXPECT_EQ(todas.base.Texto(), "320,00");
  EXPECT_EQ(todas.irpf.Texto(), "45,00");
  EXPECT_EQ(todas.iva.Texto(), "4,20");
  const auto ordinarias = Informes::Totales(filas, true);
  // Only invoices 1, 4 and 5 (rect N) count, and 85 + 170 + 24,20 still gives 279,20.
  EXPECT_EQ(ordinarias.facturas, 3);
  EXPECT_EQ(ordinarias.importe.Texto(), "279,20");  // the correction and its corrective cancel out
  EXPECT_EQ(ordinarias.iva.Texto(), "4,20");

  Informes::FiltroDiario f{QDate(2025, 1, 1), QDate(2025, 12, 31), 2, 5};
  EXPECT_EQ(Informes::TextoDiario(f, "DRA. LOPEZ", "SANITAS"), "de 01/01/2025 a 31/12/2025 - DRA. LOPEZ - SANITAS");
  // A filter with no company or insurer set drops the names passed and leaves just the range.
  EXPECT_EQ(Informes::TextoDiario({QDate(2025, 1, 1), QDate(2025, 6, 30)}, "x", "y"), "de 01/01/2025 a 30/06/2025");
}

TEST(Diario, EachColumnSortsByItsKeyInBothDirections) {
  Facturas db;
  // Invoice 7 also tests ties on series: A-3 sorts after A-2 and before AR-1.
  db.Fra(7, 2, 6, 104, "A", 3, "2025-01-10", "85.00", "0.00", "0.00", "85.00", "N", "", 0);  // ties invoice 1 on date and total
  // Worked example: by Irpf descending, 30,00 (invoice 4) and 15,00 (invoice 1) lead, and the four
  // zero rows follow by date descending (31/12, 02/02, 01/02, 10/01), giving 5 3 2 7. By Empresa
  // descending, DRA. LOPEZ's rows likewise come by date descending: 5 4 7.
  const struct {
    Orden orden;
    bool desc;
    const char* ids;
  } cases[] = {
      {Orden::Serie, false, "1 2 7 3 4 5"},   // series, then number
      {Orden::Serie, true, "5 4 3 7 2 1"},
      {Orden::Factura, false, "1 3 4 2 5 7"},  // number, then series
      {Orden::Fecha, false, "1 7 2 3 4 5"},    // date, then series and number
      {Orden::Fecha, true, "5 4 3 2 7 1"},     // every key field descending
      {Orden::Visita, false, "4 1 2 3 5 7"},   // the monthly one (-1) first; same visit by date
      {Orden::Importe, false, "3 5 2 1 7 4"},  // equal keys keep the order before
      {Orden::Seguro, false, "7 2 3 5 1 4"},   // ADESLAS, PRIVADO, SANITAS; then date
      {Orden::Empresa, true, "5 4 7 3 2 1"},
      {Orden::Base, false, "3 5 2 7 1 4"},
      {Orden::Irpf, true, "4 1 5 3 2 7"},
  };
  // Each case sorts a copy of this date-ordered list, so equal keys show whether Ordena keeps the
  // order it was given: by Importe, invoices 1 and 7 (both 85,00) stay 1 then 7.
  auto base = Facturas::Leer();
  Informes::Ordena(base, Orden::Fecha, false);
  for (const auto& c : cases) {
    auto filas = base;
    Informes::Ordena(filas, c.orden, c.desc);
    // The message names a failing case by its enum value and its direction.
    EXPECT_EQ(Facturas::Ids(filas), c.ids) << int(c.orden) << (c.desc ? " desc" : " asc");
  }
}

// Doctors 7 (inactive) and 8; patient 10; visits of 2025 by doctor, insurer and the state of their lines.
struct Visitas {
  TestApp app;
  int linea = 0;
  Visitas() {
    app.Exec("insert into medicos (id,nombre,activo,tipo) values (7,'DR. ALBA','N','M')");
    app.Exec("insert into medicos (id,nombre,activo,tipo) values (8,'DRA. BRAVO','S','M')");
    app.Exec("insert into seguros (id,nombre) values (5,'SANITAS')");
    app.AddOwner(10);
    app.Exec("update pacientes set appnom='RUIZ, ANA' where historia=10");
    // Invoice 1 is ordinary (rect N) and invoice 2 is corrected (rect S); lines point at one of
    // them or at 0, which the tests treat as not yet invoiced.
    app.Exec("insert into fracab (id,idempresa,idseguro,idvisita,serie,factura,fecha,importe,rect) values "
             "(1,1,1,0,'A',1,'2025-03-01',10,'N')");
    app.Exec("insert into fracab (id,idempresa,idseguro,idvisita,serie,factura,fecha,importe,rect,facturar) values "
             "(2,1,1,0,'A',2,'2025-03-01',10,'S',1)");
  }
  // The defaults give doctor 8, insurer 5 and patient 10; fecha carries a time, so the upper bound
  // of the range is tested with one.
  void Visita(int id, const char* fecha, int medico = 8, int seguro = 5, int historia = 10) {
    app.Exec("insert into visitas (id,historia,fecha,medico,seguro) values (?,?,?,?,?)",
             {id, historia, QString(fecha), medico, seguro});
  }
  // Each call adds a line with the next id from linea; idfra 0 leaves it pending, 1 puts it on the
  // ordinary invoice and 2 on the corrected one.
  void Linea(int visita, int idfra) {
    app.Exec("insert into fralin (id,idfra,idvisita,codser,cant,pvp,idmedico,idempresa,facturara,fecha) "
             "values (?,?,?,'S1',1,10,8,1,'P','2025-03-01')",
             {++linea, idfra, visita});
  }
  // Formats each row as "visit principal|otro|appnom|tipo", one row per line, so a test compares
  // the whole listing, order included.
  static QString Lista(const Informes::FiltroPendientes& f) {
    QStringList s;
    for (const auto& r : Informes::VisitasPendientes(Tdm->Ibt, f))
      s << QStringLiteral("%1 %2|%3|%4|%5").arg(r.idVisita).arg(r.principal, r.otro, r.appnom, r.tipo);
    return s.join('\n');
  }
  // Covers 2025 and keeps every other filter field at its default, which lists all three kinds.
  static Informes::FiltroPendientes Anyo() {
    Informes::FiltroPendientes f;
    f.desde = QDate(2025, 1, 1);
    f.hasta = QDate(2025, 12, 31);
    return f;
  }
};

TEST(VisitasPendientes, EachVisitIsListedUnderTheFirstKindItMeets) {
  Visitas db;
  db.Visita(1, "2025-02-01 10:00");  // no line
  db.Visita(2, "2025-02-02 10:00");  // one pending line among invoiced ones
  db.Linea(2, 1);
  db.Linea(2, 0);
  db.Visita(3, "2025-02-03 10:00");  // all on an ordinary invoice: not listed
  db.Linea(3, 1);
  db.Visita(4, "2025-02-04 10:00");  // only on a corrected invoice
  db.Linea(4, 2);
  db.Visita(5, "2025-02-05 10:00");  // corrected, its lines pending again as copies
  db.Linea(5, 2);
  db.Linea(5, 0);
  db.Visita(6, "2025-12-31 23:59:59");  // the last day at any time
  db.Visita(7, "2026-01-01 00:00");
  // Visit 5 has a line on the corrected invoice and a pending one; it appears once, as "sin
  // facturar", the kind tried before "rectificados". Visit 3 is left out because all its lines are
  // on an ordinary invoice.
  EXPECT_EQ(Visitas::Lista(Visitas::Anyo()).toStdString(),
            "1 DRA. BRAVO|SANITAS|RUIZ, ANA|Sin ningun servicio\n"
            "2 DRA. BRAVO|SANITAS|RUIZ, ANA|Servicios sin facturar\n"
            "4 DRA. BRAVO|SANITAS|RUIZ, ANA|Servicios rectificados\n"
            "5 DRA. BRAVO|SANITAS|RUIZ, ANA|Servicios sin facturar\n"
            "6 DRA. BRAVO|SANITAS|RUIZ, ANA|Sin ningun servicio");

  // Only the kinds asked for: the corrected visit with pending copies falls to the next one; a visit
  // without lines is never one "with services".
  auto f = Visitas::Anyo();
  f.sinServicio = false;
  f.sinFacturar = false;
  EXPECT_EQ(Visitas::Lista(f).toStdString(),
            "4 DRA. BRAVO|SANITAS|RUIZ, ANA|Servicios rectificados\n"
            "5 DRA. BRAVO|SANITAS|RUIZ, ANA|Servicios rectificados");
  // With all three kinds off, nothing is listed, not even the visits matched before.
  f.rectificados = false;
  EXPECT_EQ(Visitas::Lista(f), "");
}

TEST(VisitasPendientes, InCoPaymentModeAVisitIsPendingUntilAnInvoiceHoldsACopy) {
  Visitas db;
  db.Visita(1, "2025-02-01 10:00");
  db.Linea(1, 0);
  db.Visita(2, "2025-02-02 10:00");
  db.Linea(2, 0);
  db.Linea(2, 1);  // the invoice's copy
  db.Visita(3, "2025-02-03 10:00");
  db.Linea(3, 0);
  db.Linea(3, 2);  // the copy is on a corrected invoice only
  auto f = Visitas::Anyo();
  f.copago = true;
  // In copay mode, pending lines no longer count once an ordinary invoice holds a copy, so visit 2
  // drops out. Visit 3, whose copy sits only on the corrected invoice 2, counts as rectified.
  EXPECT_EQ(Visitas::Lista(f).toStdString(),
            "1 DRA. BRAVO|SANITAS|RUIZ, ANA|Servicios sin facturar\n"
            "3 DRA. BRAVO|SANITAS|RUIZ, ANA|Servicios rectificados");
  f.copago = false;  // outside it the pending lines count
  EXPECT_EQ(Visitas::Lista(f).toStdString(),
            "1 DRA. BRAVO|SANITAS|RUIZ, ANA|Servicios sin facturar\n"
            "2 DRA. BRAVO|SANITAS|RUIZ, ANA|Servicios sin facturar\n"
            "3 DRA. BRAVO|SANITAS|RUIZ, ANA|Servicios sin facturar");
}

TEST(VisitasPendientes, FiltersAndGroupsByDoctorOrInsurer) {
  Visitas db;
  db.Visita(1, "2025-02-01 10:00", 8, 5);
  db.Visita(2, "2025-02-02 10:00", 7, 5);  // an inactive doctor keeps his name
  db.Visita(3, "2025-02-03 10:00", 7, 1);
  auto f = Visitas::Anyo();
  // Rows are ordered by doctor name, so both of DR. ALBA's visits come before DRA. BRAVO's;
  // insurer 1 is shown as PRIVADO.
  EXPECT_EQ(Visitas::Lista(f).toStdString(),
            "2 DR. ALBA|SANITAS|RUIZ, ANA|Sin ningun servicio\n"
            "3 DR. ALBA|PRIVADO|RUIZ, ANA|Sin ningun servicio\n"
            "1 DRA. BRAVO|SANITAS|RUIZ, ANA|Sin ningun servicio");
  f.idMedico = 7;
  f.idSeguro = 5;
  f.porSeguro = true;
  // porSeguro swaps the first two fields, putting the insurer before the doctor.
  EXPECT_EQ(Visitas::Lista(f).toStdString(), "2 SANITAS|DR. ALBA|RUIZ, ANA|Sin ningun servicio");
  // The heading carries only the range, even though a doctor and an insurer are set.
  EXPECT_EQ(Informes::TextoPendientes(f), "Del 01/01/2025 hasta 31/12/2025");
}

// Saves a screenshot of the widget only when KL_SHOTS names a directory; otherwise nothing is
// written.
void Grab(QWidget* w, const char* file) {
  const QByteArray dir = qgetenv("KL_SHOTS");
  if (!dir.isEmpty()) w->grab().save(QString::fromLocal8Bit(dir) + "/" + file);
}

// The journal window over the 2025 invoices.
struct Ventana {
  // Declared before w, so the database and its rows exist when the window is built, and the window
  // is destroyed before them.
  Facturas db;
  TfDiariofact w;
  // Fixes the range to 2025, since the window opens on the current year, then shows the window so
  // that header clicks land on real geometry.
  Ventana() {
    w.Fechas->Dtp1->setDate(QDate(2025, 1, 1));
    w.Fechas->Dtp2->setDate(QDate(2025, 12, 31));
    w.show();
  }
  // Reads the displayed text of one column, found by field name, for every model row and joins the
  // texts with spaces; each empty cell adds one more space.
  QString Columna(const char* campo) const {
    const int c = GridColumnOfField(w.DBGrid1, campo);
    QStringList out;
    for (int r = 0; r < w.DBGrid1->model()->rowCount(); ++r) out << w.DBGrid1->model()->index(r, c).data().toString();
    return out.join(' ');
  }
  void ClickTitulo(const char* campo) {
    QHeaderView* h = w.DBGrid1->horizontalHeader();
    const int c = GridColumnOfField(w.DBGrid1, campo);
    // Clicks the centre of the column's header section, as a user sorting by that column would.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(c) + h->sectionSize(c) / 2, h->height() / 2));
  }
};

TEST(TfDiariofact, OpensWithTheYearAllCompaniesAndInsurersAndTheDateDescending) {
  Facturas db;
  TfDiariofact w;
  const int anyo = QDate::currentDate().year();
  EXPECT_EQ(w.Fechas->Dtp1->date(), QDate(anyo, 1, 1));
  EXPECT_EQ(w.Fechas->Dtp2->date(), QDate(anyo, 12, 31));
  EXPECT_EQ(w.CbEmp->itemText(0), "TODAS");
  // "TODAS" plus the two companies.
  EXPECT_EQ(w.CbEmp->count(), 3);
  EXPECT_EQ(w.CbSeg->itemText(0), "TODOS");
  // The date column starts as the sort key, its title ending in the descending arrow.
  EXPECT_TRUE(GridColumnTitle(w.DBGrid1, GridColumnOfField(w.DBGrid1, "FECHA")).endsWith(TSortCol::FlechaDesc()));
  EXPECT_TRUE(w.SbVerFra->isEnabled());
}

TEST(TfDiariofact, ASingleCompanyIsListedAloneAndFiltersNothing) {
  TestApp app;
  app.Exec("insert into empresas (id,nombre,serie,predeterminada) values (1,'CLINICA SUR','A','S')");
  TfDiariofact w;
  // With a single company no "TODAS" entry is offered, and that company is selected.
  EXPECT_EQ(w.CbEmp->count(), 1);
  EXPECT_EQ(w.CbEmp->currentText(), "CLINICA SUR");
}

TEST(TfDiariofact, SearchKeepsTheSortAndTheBoxExcludesCorrectionsAfterSearching) {
  Ventana v;
  QTest::keyClick(&v.w, Qt::Key_Return);  // Enter searches
  // Sorted by date descending from the start: invoices 5, 4, 3, 2, 1.
  EXPECT_EQ(v.Columna("FECHA"), "31/12/2025 31/03/2025 02/02/2025 01/02/2025 10/01/2025");
  EXPECT_EQ(v.Columna("IDVISITA"), "102 Mensual 101 101 100");
  EXPECT_EQ(v.w.LbEstado->text(), "5 facturas");
  Grab(&v.w, "diariofact.png");

  v.ClickTitulo("IMPORTE");  // a new column: ascending
  EXPECT_EQ(v.Columna("IMPORTE"), "-60,50 24,20 60,50 85,00 170,00");
  v.ClickTitulo("IMPORTE");  // the same one turns
  EXPECT_EQ(v.Columna("IMPORTE"), "170,00 85,00 60,50 24,20 -60,50");
  v.ClickTitulo("TOTIVA");   // not sortable
  EXPECT_EQ(v.Columna("IMPORTE"), "170,00 85,00 60,50 24,20 -60,50");
  v.w.SbBuscar->click();     // a new search keeps the sort
  EXPECT_EQ(v.Columna("IMPORTE"), "170,00 85,00 60,50 24,20 -60,50");
  // IRPF 30,00 and 15,00, then three empty cells, which the join leaves as three trailing spaces.
  EXPECT_EQ(v.Columna("IRPFIMP"), "30,00 15,00   ");  // blank when zero

  v.w.CbRect->setChecked(true);  // after searching
  // Only rect N rows remain, still in IMPORTE descending order: 4 (B, 170,00), 1 (A, 85,00), 5 (B,
  // 24,20).
  EXPECT_EQ(v.Columna("SERIE"), "B A B");
  EXPECT_EQ(v.w.LbEstado->text(), "3 facturas");
  v.w.CbRect->setChecked(false);
  EXPECT_EQ(v.w.LbEstado->text(), "5 facturas");
}

// "Ver factura" opens the current row's invoice in its print window; a monthly one only for a user
// who may open monthly invoices.
TEST(TfDiariofact, VerFacturaOpensTheRowsInvoiceAndAMonthlyOneOnlyWithItsRight) {
  Ventana v;
  v.w.SbBuscar->click();
  // Makes current the row whose IDVISITA text matches, in column 0.
  const auto fila = [&v](const char* visita) {
    const int c = GridColumnOfField(v.w.DBGrid1, "IDVISITA");
    for (int r = 0; r < v.w.DBGrid1->model()->rowCount(); ++r)
      if (v.w.DBGrid1->model()->index(r, c).data().toString() == visita) v.w.DBGrid1->setCurrentIndex(v.w.DBGrid1->model()->index(r, 0));
  };
  MessageRecorder rec;
  QString abierta;
  // Queues a handler for the next modal TfImprimefra; it records the invoice label and closes the
  // window so that the click returns.
  const auto abre = [&abierta] {
    WhenModal<TfImprimefra>([&abierta](TfImprimefra* f) {
      abierta = f->LbFactura->text();
      f->BbSalir->click();
    });
  };
  fila("100");
  abre();
  v.w.SbVerFra->click();
  EXPECT_EQ(abierta, "A-1");

  // With this menusu row for the current user, the monthly row is refused with a message and no
  // print window opens.
  v.db.app.Exec("insert into menusu (idusu,opcion) values (?,'miFacturacionmensual')", {klConfig->Usuario.Id});
  fila("Mensual");
  abierta.clear();
  v.w.SbVerFra->click();
  EXPECT_TRUE(abierta.isEmpty());
  EXPECT_EQ(rec.Texts(), QStringList({"Esta factura es una factura mensual y no se puede gestionar desde aquí."}));

  // With no menusu rows left, the same monthly row opens as B-1 and no further message is shown.
  v.db.app.Exec("delete from menusu");
  abre();
  v.w.SbVerFra->click();
  EXPECT_EQ(abierta, "B-1");
  EXPECT_EQ(rec.Texts().size(), 1);
}

TEST(TfDiariofact, TheBoxTickedBeforeSearchingExcludesCorrectionsToo) {
  Ventana antes;
  antes.w.CbRect->setChecked(true);  // before searching
  antes.w.CbSeg->setCurrentIndex(antes.w.CbSeg->findText("ADESLAS"));
  antes.w.SbBuscar->click();
  // Invoices 2 and 3 are ADESLAS's only 2025 invoices, one corrected and one corrective, so none
  // remain.
  EXPECT_EQ(antes.w.LbEstado->text(), "0 facturas");
  antes.w.CbRect->setChecked(false);
  // Unticking the box shows both again in date descending order: AR-1 of 02/02, then A-2 of 01/02.
  EXPECT_EQ(antes.Columna("SERIE"), "AR A");
}

TEST(TfDiariofact, ThePrintedJournalListsTheRowsShownWithTheirTotals) {
  Ventana v;
  v.w.CbEmp->setCurrentIndex(v.w.CbEmp->findText("DRA. LOPEZ"));
  v.w.SbBuscar->click();
  TklReport r;
  QString error;
  ASSERT_TRUE(v.w.PreparaDiario(r, &error)) << error.toStdString();
  const QString todo = TextosDe(r);
  EXPECT_TRUE(todo.contains("Diario de facturación de 01/01/2025 a 31/12/2025 - DRA. LOPEZ")) << todo.toStdString();
  EXPECT_TRUE(todo.contains("B|2|PRIVADO|31/12/2025|102|20,00|4,20|24,20|B|1|SANITAS|31/03/2025|Mensual|200,00|30,00|170,00"))
      << todo.toStdString();
  // Totals over invoices 5 and 4: base 20 + 200 = 220,00, IRPF 30,00, VAT 4,20, total 24,20 + 170
  // = 194,20.
  EXPECT_TRUE(todo.contains("TOTAL|220,00|30,00|4,20|194,20")) << todo.toStdString();
}

TEST(TfVispdtefact, ListsOnlyActiveDoctorsAndPrintsTheVisitsGroupedAsChosen) {
  Visitas db;
  db.Visita(1, "2025-02-01 10:00", 7, 5);
  db.Visita(2, "2025-02-02 10:00", 8, 1);
  db.Linea(2, 0);
  TfVispdtefact w;
  EXPECT_EQ(w.CbMed->itemText(0), "TODOS");
  // Doctor 7 is inactive and left out of the combo, yet his visit 1 is still printed below.
  EXPECT_EQ(w.CbMed->findText("DR. ALBA"), -1);  // inactive
  EXPECT_GE(w.CbMed->findText("DRA. BRAVO"), 1);
  EXPECT_TRUE(w.RbMedico->isChecked());
  w.Fechas->Dtp1->setDate(QDate(2025, 1, 1));
  w.Fechas->Dtp2->setDate(QDate(2025, 12, 31));
  // When grouping by insurer, PRIVADO's visit 2 comes before SANITAS's visit 1, and the doctor
  // becomes a column.
  w.RbSeguro->setChecked(true);
  Grab(&w, "vispdtefact.png");
  TklReport r;
  QString error;
  ASSERT_TRUE(w.ListarVisitasPendientes(r, &error)) << error.toStdString();
  const QString t = TextosDe(r);
  EXPECT_TRUE(t.contains("Visitas pendientes de facturar Del 01/01/2025 hasta 31/12/2025")) << t.toStdString();
  EXPECT_TRUE(t.contains("|Médico|Tipo|")) << t.toStdString();
  // Visit 2 has a pending line and so is "sin facturar"; visit 1 has no lines at all.
  EXPECT_TRUE(t.contains("PRIVADO|02/02/2025|2|RUIZ, ANA|DRA. BRAVO|Servicios sin facturar|SANITAS|01/02/2025|1|RUIZ, ANA|DR. ALBA|"
                         "Sin ningun servicio"))
      << t.toStdString();
}

}  // namespace
