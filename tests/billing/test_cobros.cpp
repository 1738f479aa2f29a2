/*
 * Tests the collections data module TdmCobros against a test database. Invoices are inserted
 * straight into fracab, and lines are built from them with LineaDeFactura. Guarda writes a
 * collection and updates each invoice's collected amount, uncollectable amount and the collection
 * that completed it, and Estado reads those three columns back so each test can trace a save, a
 * re-save or a removal. Other tests cover the checks CompruebaImportes and CompruebaCobro, the
 * lookup BuscaFactura with its errors and warnings, a save blocked by a row held on another
 * connection, and two modules saving against the same invoice.
 */
#include <gtest/gtest.h>

#include "billing/tdmcobros.h"
#include "testenv.h"
#include "visitafixture.h"

namespace {

// Parses with Money::Parse and takes the value; the tests pass only literals it accepts, such as
// "60.00" or "-50".
Money Eur(const char* t) { return *Money::Parse(QString::fromLatin1(t)); }

// Invoices of company 1 to SANITAS (5).
struct Cobros : Visita {
  TdmCobros dm;
  Cobros() {
    // A second insurer, for invoices that must be refused as not SANITAS's.
    app.Exec("insert into seguros (id,nombre) values (6,'ADESLAS')");
    // The patient name that loaded lines show.
    app.Exec("update pacientes set appnom='RUIZ PEREZ, ANA' where historia=10");
  }
  // Inserts an invoice of company 1 with id 1000 plus its number, so invoice 1 gets id 1001, dated
  // 1 March 2025 and not rectified.
  int Factura(int numero, const char* importe, int visita = 100, int seguro = 5, const char* serie = "A") {
    const int id = 1000 + numero;
    app.Exec("insert into fracab (id,idempresa,idseguro,idvisita,serie,factura,fecha,rect,importe,facturar) "
             "values (?,1,?,?,?,?,'2025-03-01','N',?,0)",
             {id, seguro, visita, QString(serie), numero, QString(importe)});
    return id;
  }
  // Builds the line from the stored invoice through the module, then overrides the amounts to
  // collect and to write off; a failed lookup fails the test but still returns the line.
  TdmCobros::Linea Linea(int idFra, const char* importe, const char* inc = "0") {
    TdmCobros::Linea l;
    QString error;
    EXPECT_TRUE(dm.LineaDeFactura(idFra, &l, &error)) << error.toStdString();
    l.importe = Eur(importe);
    l.importeInc = Eur(inc);
    return l;
  }
  // With an id, reloads that collection and replaces its lines, so an empty vector removes every
  // invoice from it; the id returned is the one Guarda left in c.
  int Guarda(std::vector<TdmCobros::Linea> lineas, int id = 0) {
    TdmCobros::Cobro c = id ? dm.Lee(id) : TdmCobros::Cobro{};
    c.idEmp = 1;
    c.idSeg = 5;
    c.fecha = QDate(2025, 4, 1);
    c.lineas = std::move(lineas);
    QString error;
    EXPECT_TRUE(dm.Guarda(c, &error)) << error.toStdString();
    return c.id;
  }
  // Reads "collected uncollectable settling-collection" with nulls as 0, e.g. "60.00 0.00 0" for
  // an invoice collected only in part.
  static QString Estado(int idFra) {
    return TestApp::Text(
        "select coalesce(impcobrado,0)||' '||coalesce(impcobradoinc,0)||' '||coalesce(numcobro,0) from fracab where id=?", {idFra});
  }
};

TEST(Cobros, AnInvoiceCollectedInTwoCollectionsAndRemovedFromTheFirst) {
  Cobros v;
  const int fra = v.Factura(1, "100.00");
  const int c1 = v.Guarda({v.Linea(fra, "60.00", "0")});
  // 60 of 100 collected: no settling collection yet.
  EXPECT_EQ(Cobros::Estado(fra), QStringLiteral("60.00 0.00 0"));
  const int c2 = v.Guarda({v.Linea(fra, "40.00", "0")});
  // The second collection completes the 100 and is recorded as the one that settled the invoice.
  EXPECT_EQ(Cobros::Estado(fra), QStringLiteral("100.00 0.00 %1").arg(c2));
  EXPECT_EQ(TestApp::Text("select importe||' '||importeinc from cobcab where id=?", {c2}), "40.00 0.00");

  // Loaded again, the line's other-collection totals leave this collection out.
  const TdmCobros::Cobro leido = v.dm.Lee(c1);
  ASSERT_EQ(leido.lineas.size(), 1u);
  EXPECT_EQ(leido.lineas[0].importe, Eur("60"));
  EXPECT_EQ(leido.lineas[0].impCobrado, Eur("40"));
  EXPECT_EQ(leido.lineas[0].paciente, "RUIZ PEREZ, ANA");

  v.Guarda({}, c1);  // every invoice removed: an empty collection stays
  // Removing c1's 60 leaves 40 collected and the settling collection back at 0.
  EXPECT_EQ(Cobros::Estado(fra), "40.00 0.00 0");
  EXPECT_EQ(TestApp::Text("select importe||' '||importeinc from cobcab where id=?", {c1}), "0.00 0.00");
  EXPECT_EQ(v.app.Count("select count(*) from coblin where idcab=?", {c1}), 0);
  EXPECT_EQ(TestApp::LogCount("accion=21"), 2);
  EXPECT_EQ(TestApp::LogCount("accion=22 and comentario=?", {QStringLiteral("COBRO=%1").arg(c1)}), 1);
}

TEST(Cobros, UncollectableAmountsAndNegativeInvoices) {
  Cobros v;
  const int a = v.Factura(1, "100.00"), b = v.Factura(2, "100.00"), r = v.Factura(3, "-50.00", 100, 5, "AR");
  // Invoice a is written off whole as uncollectable, b is collected 30 of 100, and r, a negative
  // AR invoice, is collected with its own sign.
  const int c = v.Guarda({v.Linea(a, "0", "100.00"), v.Linea(b, "30.00", "0"), v.Linea(r, "-50.00")});
  EXPECT_EQ(Cobros::Estado(a), QStringLiteral("0.00 100.00 %1").arg(c));
  EXPECT_EQ(Cobros::Estado(b), "30.00 0.00 0");  // 70,00 still pending
  EXPECT_EQ(Cobros::Estado(r), QStringLiteral("-50.00 0.00 %1").arg(c));
  // Pendientes for company 1 and insurer 5 lists only b, since a and r are settled.
  const auto pendientes = v.dm.Pendientes(1, 5);
  ASSERT_EQ(pendientes.size(), 1u);
  EXPECT_EQ(pendientes[0].idFra, b);
  EXPECT_EQ(pendientes[0].Pendiente(), Eur("70"));
}

TEST(Cobros, TheAmountsTypedForALine) {
  const struct {
    const char *fra, *cobrado, *incob, *importe, *inc, *error;
  } cases[] = {
      {"100", "0", "0", "100", "0", ""},
      {"100", "60", "0", "40", "0", ""},
      {"100", "60", "0", "41", "0", "El importe introducido es superior al pendiente de cobro."},
      {"100", "60", "0", "30", "11", "El importe introducido es superior al pendiente de cobro."},
      {"100", "0", "0", "0", "0", "Introduzca el importe del cobro."},
      {"100", "0", "0", "-5", "0", "El importe debe ser del mismo signo que el importe de la factura."},
      {"-50", "0", "0", "50", "0", "El importe debe ser del mismo signo que el importe de la factura."},
      {"-50", "0", "0", "-50", "0", ""},
      {"-50", "0", "0", "-60", "0", "El importe introducido es superior al pendiente de cobro."},
      {"0", "0", "0", "0", "0", "Esta factura no tiene importe pendiente de cobro."},
  };
  // Each row gives invoice, already collected, already uncollectable, this line's amount and
  // uncollectable, and the expected message, empty when accepted: with 60 of 100 collected, 41 is
  // refused, and so is 30 + 11 = 41.
  for (const auto& c : cases) {
    TdmCobros::Linea l;
    l.impFra = Eur(c.fra);
    l.impCobrado = Eur(c.cobrado);
    l.impCobradoInc = Eur(c.incob);
    l.importe = Eur(c.importe);
    l.importeInc = Eur(c.inc);
    EXPECT_EQ(TdmCobros::CompruebaImportes(l).toStdString(), c.error) << c.fra << " " << c.importe << " " << c.inc;
  }
}

TEST(Cobros, LookingAnInvoiceUpByItsNumber) {
  Cobros v;
  const int a = v.Factura(1, "100.00");
  v.Factura(2, "100.00", 100, 6);
  v.Factura(3, "0.00");
  const int m = v.Factura(4, "80.00", -1);
  v.app.Exec("update fracab set serier='AR',facturar=1 where id=?", {m});
  // A new collection, id 0, of company 1 and insurer 5 with no lines.
  TdmCobros::Cobro nuevo{0, 1, 5, QDate(2025, 4, 1), {}, {}};
  TdmCobros::Linea l;
  QString error, aviso;
  // The series is passed as "a", and invoice A-1 is still found.
  const auto busca = [&](const TdmCobros::Cobro& c, qint64 n) { return v.dm.BuscaFactura(c, "a", n, "CLINICA SUR", "SANITAS", &l, &error, &aviso); };
  EXPECT_FALSE(busca(nuevo, 9));
  EXPECT_EQ(error, "Esta factura no existe.");
  EXPECT_FALSE(busca(nuevo, 2));
  EXPECT_EQ(error, "Esta factura no es del seguro SANITAS");
  EXPECT_FALSE(busca(TdmCobros::Cobro{0, 2, 5, {}, {}, {}}, 1));
  EXPECT_EQ(error, "Esta factura no es de la empresa CLINICA SUR");
  EXPECT_FALSE(busca(nuevo, 3));  // nothing to collect: never divided by
  EXPECT_EQ(error, "Esta factura no tiene importe pendiente de cobro.");
  // The monthly invoice, visit -1 with its rectifying series set, is found with a patient label
  // and a warning instead of an error.
  ASSERT_TRUE(busca(nuevo, 4));
  EXPECT_EQ(l.paciente, "Factura mensual");
  EXPECT_EQ(aviso, "Esta factura esta rectificada con la factura AR-1");
  ASSERT_TRUE(busca(nuevo, 1));
  EXPECT_TRUE(aviso.isEmpty());
  EXPECT_EQ(l.importe, Eur("100"));

  // Once c1 collects all of invoice 1, a new collection is refused naming c1.
  const int c1 = v.Guarda({v.Linea(a, "100.00")});
  EXPECT_FALSE(busca(nuevo, 1));
  EXPECT_EQ(error, QStringLiteral("Esta factura ya está cobrada en el cobro nº %1").arg(c1));
  // Modifying another collection: settled by the others' lines, or a fraction still open.
  const int c2 = v.Guarda({v.Linea(m, "80.00")});
  EXPECT_EQ(v.dm.Lee(c2).lineas.at(0).paciente, "Mensual");
  // Opened as c2, invoice 1 is covered by the other collection's line, so it is refused without a
  // number.
  EXPECT_FALSE(busca(v.dm.Lee(c2), 1));
  EXPECT_EQ(error, "Esta factura ya está cobrada.");
  // c1's line cut to 99.99 leaves 0.01 open, which the lookup offers as the amount.
  v.app.Exec("update coblin set importe=99.99 where idcab=?", {c1});
  ASSERT_TRUE(busca(v.dm.Lee(c2), 1)) << error.toStdString();
  EXPECT_EQ(l.importe, Eur("0.01"));
}

TEST(Cobros, WhatSavingRefuses) {
  Cobros v;
  const int a = v.Factura(1, "100.00"), otro = v.Factura(2, "100.00", 100, 6);
  TdmCobros::Cobro c{0, 1, 5, QDate(2025, 4, 1), {}, {}};
  // A missing company or insurer is checked before the lines.
  EXPECT_EQ(TdmCobros::CompruebaCobro(TdmCobros::Cobro{0, 0, 5, {}, {}, {}}, "E", "S"), "Seleccione una empresa.");
  EXPECT_EQ(TdmCobros::CompruebaCobro(TdmCobros::Cobro{0, 1, 0, {}, {}, {}}, "E", "S"), "Seleccione un seguro.");
  EXPECT_EQ(TdmCobros::CompruebaCobro(c, "E", "S"), "No ha introducido ninguna factura.");
  c.lineas = {v.Linea(a, "10"), v.Linea(otro, "10")};
  EXPECT_EQ(TdmCobros::CompruebaCobro(c, "E", "SANITAS"), "La factura A-2 no es del seguro SANITAS");
  c.lineas = {v.Linea(a, "10"), v.Linea(a, "10")};
  // The same invoice on two lines is refused with the count of its occurrences.
  EXPECT_EQ(TdmCobros::CompruebaCobro(c, "E", "S"), "La factura A-1 esta introducida por lo menos 2 veces.");
  QString error;
  // Guarda applies the same checks and writes no header.
  EXPECT_FALSE(v.dm.Guarda(c, &error));
  EXPECT_EQ(v.app.Count("select count(*) from cobcab"), 0);
}

TEST(Cobros, AFailedSaveWritesNothingAndKeepsTheLines) {
  Cobros v;
  const int a = v.Factura(1, "100.00"), b = v.Factura(2, "50.00");
  // A short lock timeout so Guarda gives up on the held row instead of waiting.
  v.dm.IbtCobros.SetLockTimeout(1);
  TdmCobros::Cobro c{0, 1, 5, QDate(2025, 4, 1), {}, {v.Linea(a, "100"), v.Linea(b, "50")}};
  QString error;
  {
    OtroPuesto otro;  // another workstation holds the second invoice
    otro.Retiene(QStringLiteral("update fracab set obs='x' where id=%1").arg(b));
    // Whatever was written before the blocked invoice is undone: no header, no lines, invoice a
    // unchanged and nothing logged.
    EXPECT_FALSE(v.dm.Guarda(c, &error));
    otro.Suelta();
  }
  EXPECT_EQ(error, "Ha ocurrido un error al guardar el cobro.\n\nEl registro ha sido modificado o borrado por otro usuario.");
  // The in-memory collection keeps id 0 and both lines, so the same object can be saved again.
  EXPECT_EQ(c.id, 0);
  EXPECT_EQ(c.lineas.size(), 2u);
  EXPECT_EQ(v.app.Count("select count(*) from cobcab"), 0);
  EXPECT_EQ(v.app.Count("select count(*) from coblin"), 0);
  EXPECT_EQ(Cobros::Estado(a), "0.00 0.00 0");
  EXPECT_EQ(TestApp::LogCount("accion=21"), 0);
  ASSERT_TRUE(v.dm.Guarda(c, &error)) << error.toStdString();  // the same lines, saved once free
  EXPECT_EQ(v.app.Count("select count(*) from coblin"), 2);
}

TEST(Cobros, ACollectionSavedElsewhereMeanwhileIsNotCountedTwice) {
  Cobros v;
  const int a = v.Factura(1, "100.00");
  const int c1 = v.Guarda({v.Linea(a, "30.00", "0")});
  // This window opened c1; meanwhile another window collects 50,00 more of the invoice.
  TdmCobros::Cobro abierto = v.dm.Lee(c1);
  // Commits the module's transaction before another module writes to the same invoice.
  v.dm.IbtCobros.Commit();
  {
    // A second module collects 50 of invoice a in a new collection, which the test takes to be c1
    // + 1.
    TdmCobros otra;
    TdmCobros::Cobro c{0, 1, 5, QDate(2025, 4, 2), {}, {}};
    TdmCobros::Linea l;
    QString error;
    ASSERT_TRUE(otra.LineaDeFactura(a, &l, &error));
    l.importe = Eur("50");
    c.lineas = {l};
    ASSERT_TRUE(otra.Guarda(c, &error)) << error.toStdString();
  }
  // The open copy was read while only its own 30 existed; raising it to 50 must add to the other's
  // 50, not to a stale 0.
  abierto.lineas[0].importe = Eur("50");
  QString error;
  ASSERT_TRUE(v.dm.Guarda(abierto, &error)) << error.toStdString();
  const int c2 = c1 + 1;
  // Recomputed from all lines, 50 in c1 plus 50 in c2 make 100, and c1, saved last, is recorded as
  // the settling collection.
  EXPECT_EQ(Cobros::Estado(a), QStringLiteral("100.00 0.00 %1").arg(c1));
  EXPECT_EQ(TestApp::Text("select sum(importe)||'' from coblin where idfra=?", {a}), "100.00");
  EXPECT_EQ(TestApp::Text("select importe||'' from cobcab where id=?", {c2}), "50.00");
}

}  // namespace
