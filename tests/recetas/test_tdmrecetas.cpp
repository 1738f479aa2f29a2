/*
 * Tests of the TdmRecetas data layer. It builds own numbers from the moment and visit, decides
 * when a prescription is locked, and lists missing fields. It saves prescriptions with own or
 * official numbering, where official numbers are taken from the recetas_imp2 pool in batch and
 * text order. It also returns numbers to the pool on deletion. The Recetas fixture creates doctors
 * 7 and 8 and visits 1234 and 1001234, and Llena builds a prescription complete enough to save.
 * Further tests cover another workstation holding a pool row, refused writes that must leave
 * nothing half done, and reads that must go through indexes.
 */
#include <gtest/gtest.h>

#include <QDateTime>

#include "core/tdm.h"
#include "recetas/tdmrecetas.h"
#include "testenv.h"

namespace {

// Fixed moment from which own numbers are derived: 2024-03-05 09:07:03 gives the prefix
// 240305090703.
const QDateTime kMomento(QDate(2024, 3, 5), QTime(9, 7, 3));

struct Recetas : ::testing::Test {
  TestApp app;
  void SetUp() override {
    app.AddUser(7, "DR. LUNA", "x");
    app.AddUser(8, "DRA. SOL", "x");
    app.AddOwner(100, 1234);
    // Visits 1234 and 1001234 share the last six digits, 001234, so at the same moment they would
    // produce the same own number.
    app.AddOwner(100, 1001234);
  }
  // Each pool number gets cve "C" followed by the number, so tests can check that the matching cve
  // travels with it.
  void Pool(int idImp, int idMed, const QString& numero) {
    app.Exec("insert into recetas_imp2 (idimp,idmed,numero,cve) values (?,?,?,?)",
             {idImp, idMed, numero, "C" + numero});
  }
  TReceta Llena(int visita = 1234, int medico = 7) {
    TReceta r = TdmRecetas::Nueva(visita, medico, kMomento.date());
    r.prescripcion = "AMOXICILINA 500 MG\nUNA CADA 8 HORAS";
    r.duracion = "7 DIAS";
    return r;
  }
  int Cuenta(const QString& where, const std::vector<QVariant>& p = {}) {
    return app.Count("select count(*) from " + where, p);
  }
};

// The number is yyMMddhhmmss followed by the visit's last six digits, zero-padded: visit 12345678
// gives 345678 and visit 1 gives 000001.
TEST(RecetasNumero, PropioEsFechaHoraYVisitaEnSeisCifras) {
  const struct {
    QDateTime t;
    int visita;
    const char* numero;
  } casos[] = {
      {kMomento, 1234, "240305090703001234"},
      {kMomento, 12345678, "240305090703345678"},
      {kMomento, 1, "240305090703000001"},
      {QDateTime(QDate(2031, 12, 31), QTime(23, 59, 59)), 999999, "311231235959999999"},
  };
  for (const auto& c : casos) EXPECT_EQ(TdmRecetas::NumeroPropio(c.t, c.visita), c.numero) << c.visita;
}

TEST(RecetasNumero, BloqueoPorDiasDesdeLaCreacion) {
  const QDate hoy(2024, 3, 5);
  const struct {
    QDate creada;
    int dias;
    bool bloqueada;
  } casos[] = {
      {hoy.addDays(-1), 2, false},   {hoy.addDays(-2), 2, true},     {hoy, 1, false},    {hoy.addDays(-1), 1, true},
      {hoy.addDays(-900), 0, false}, {hoy.addDays(-900), -1, false}, {QDate(), 3, true},
  };
  // A prescription is locked once the days since creation reach dias: one created yesterday is
  // locked at dias 1 but not at dias 2. A dias of zero or less never locks, and an invalid
  // creation date always does.
  for (const auto& c : casos)
    EXPECT_EQ(TdmRecetas::Bloqueada(c.creada, c.dias, hoy), c.bloqueada)
        << c.creada.toString().toStdString() << " " << c.dias;
}

TEST(RecetasNumero, FaltanTodosLosDatosEnUnaSolaLista) {
  TReceta r;
  r.envases = 0;
  // A prescription of whitespace only counts as missing.
  r.prescripcion = "  \n ";
  r.fecha = QDate(2024, 3, 5);
  TRecetaComprueba c;
  c.pauta = false;
  // Every missing item is listed, each ending in \r\n. With the pauta check off, pauta is not
  // asked for.
  EXPECT_EQ(TdmRecetas::Faltan(r, c),
            "Introduzca el nº de envases/unidades.\r\nIntroduzca la prescripción.\r\nIntroduzca la duración.\r\n"
            "Introduzca la posología.\r\nIntroduzca las unidades.\r\n");
  r.fecha = QDate();
  c = TRecetaComprueba{false, false, false, true};
  // With these flags only pauta is checked among the optional fields. The invalid date adds its
  // line last.
  EXPECT_EQ(TdmRecetas::Faltan(r, c),
            "Introduzca el nº de envases/unidades.\r\nIntroduzca la prescripción.\r\nIntroduzca la pauta.\r\n"
            "Introduzca la fecha de la receta.\r\n");
  r = TdmRecetas::Nueva(1, 7, QDate(2024, 3, 5));
  r.prescripcion = "X";
  r.duracion = r.posologia = r.posUni = r.posPauta = "1";
  // Default checks on a fully filled prescription report nothing.
  EXPECT_EQ(TdmRecetas::Faltan(r, {}), "");
}

TEST_F(Recetas, PropioGuardaNumeroYCveYElSegundoSiguienteAlCoincidir) {
  TReceta a = Llena(1234), b = Llena(1001234), c = Llena(1234);
  QString error;
  ASSERT_TRUE(TdmRecetas::Guarda(a, false, kMomento, &error)) << error.toStdString();
  ASSERT_TRUE(TdmRecetas::Guarda(b, false, kMomento, &error)) << error.toStdString();
  ASSERT_TRUE(TdmRecetas::Guarda(c, false, kMomento, &error)) << error.toStdString();
  EXPECT_EQ(a.numero, "240305090703001234");
  // b collides with a's number (visit suffix 001234) and takes the next second, 04. c, on a's own
  // visit, takes 05.
  EXPECT_EQ(b.numero, "240305090704001234");
  EXPECT_EQ(c.numero, "240305090705001234");
  EXPECT_EQ(
      TestApp::Text("select numero||'/'||cve||'/'||idimp||'/'||codigo||'/'||idempresa from recetas where id=?", {a.id}),
      "240305090703001234/240305090703001234/0/ /0");
  TReceta leida;
  ASSERT_TRUE(TdmRecetas::Carga(a.id, &leida, &error));
  EXPECT_EQ(leida.prescripcion, a.prescripcion);
  EXPECT_EQ(leida.duracion, "7 DIAS");
  EXPECT_EQ(leida.envases, 1);
  EXPECT_EQ(leida.fecha, kMomento.date());
  EXPECT_EQ(leida.idMedico, 7);
}

// Lowest batch first, then the lowest number compared as text.
TEST_F(Recetas, OficialTomaLosNumerosEnOrdenYAvisaAlAgotarse) {
  const struct {
    std::vector<std::pair<int, QString>> pool;
    std::vector<QString> orden;
  } casos[] = {
      {{{2, "100"}, {1, "500"}, {2, "99"}}, {"500", "100", "99"}},
      {{{3, "0099"}, {3, "100"}, {3, "1"}}, {"0099", "1", "100"}},
      {{{5, "A2"}, {4, "Z9"}, {5, "A10"}}, {"Z9", "A10", "A2"}},
  };
  for (const auto& c : casos) {
    app.Exec("delete from recetas");
    for (const auto& [lote, n] : c.pool) Pool(lote, 7, n);
    // Another doctor's number is never taken and is still there after doctor 7 runs out.
    Pool(9, 8, "0");  // another doctor's
    QString error;
    EXPECT_EQ(TdmRecetas::Disponibles(7, &error), int(c.orden.size()));
    EXPECT_EQ(TdmRecetas::TextoDisponibles(3), "Le quedan 3 recetas disponibles.");
    for (const QString& esperado : c.orden) {
      TReceta r = Llena();
      ASSERT_TRUE(TdmRecetas::Guarda(r, true, kMomento, &error)) << error.toStdString();
      EXPECT_EQ(r.numero, esperado);
      EXPECT_EQ(r.cve, "C" + esperado);
      EXPECT_EQ(TestApp::Text("select numero||'/'||cve||'/'||idimp from recetas where id=?", {r.id}),
                esperado + "/C" + esperado + "/" + QString::number(r.idImp));
      EXPECT_EQ(Cuenta("recetas_imp2 where numero=?", {esperado}), 0);
    }
    TReceta r = Llena();
    // Once the pool is empty the save fails with this message, leaves id at 0 and adds no row.
    EXPECT_FALSE(TdmRecetas::Guarda(r, true, kMomento, &error));
    EXPECT_EQ(error, "No le queda ninguna receta disponible.");
    EXPECT_EQ(r.id, 0);
    EXPECT_EQ(Cuenta("recetas"), int(c.orden.size()));
    EXPECT_EQ(TdmRecetas::Disponibles(7, &error), 0);
    EXPECT_EQ(Cuenta("recetas_imp2 where idmed=8"), 1);
    app.Exec("delete from recetas_imp2");
  }
}

// Two workstations of one doctor never get one number: the row another holds is passed over.
TEST_F(Recetas, OficialSaltaElNumeroQueTomaOtroPuesto) {
  Pool(1, 7, "500");
  Pool(2, 7, "100");
  OtroPuesto otro;
  // The other workstation holds an uncommitted delete of 500, so this save skips that row and
  // takes 100 from batch 2.
  otro.Retiene("delete from recetas_imp2 where numero='500'");
  TReceta r = Llena();
  QString error;
  ASSERT_TRUE(TdmRecetas::Guarda(r, true, kMomento, &error)) << error.toStdString();
  EXPECT_EQ(r.numero, "100");
  EXPECT_EQ(r.idImp, 2);
  TReceta s = Llena();
  // The only free row is held, so there is nothing to take.
  EXPECT_FALSE(TdmRecetas::Guarda(s, true, kMomento, &error));
  EXPECT_EQ(error, "No le queda ninguna receta disponible.");
  otro.Suelta();
  // Once released, 500 is available again.
  ASSERT_TRUE(TdmRecetas::Guarda(s, true, kMomento, &error)) << error.toStdString();
  EXPECT_EQ(s.numero, "500");
}

TEST_F(Recetas, GuardadoFallidoNoGuardaNadaYDejaElNumeroEnElPool) {
  Pool(1, 7, "500");
  RefusedAfterWrite fallo(app, {"RECETAS"});
  fallo.Arm();
  TReceta r = Llena();
  QString error;
  // A refused write leaves no id, no number and no pending writes. The pool number stays in place
  // and the retry below takes it.
  EXPECT_FALSE(TdmRecetas::Guarda(r, true, kMomento, &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(r.id, 0);
  EXPECT_TRUE(r.numero.isEmpty());
  fallo.Release();
  EXPECT_FALSE(Tdm->Ibt.HasPendingWrites());
  EXPECT_EQ(Cuenta("recetas"), 0);
  EXPECT_EQ(Cuenta("recetas_imp2 where numero='500' and idimp=1 and idmed=7"), 1);
  ASSERT_TRUE(TdmRecetas::Guarda(r, true, kMomento, &error)) << error.toStdString();
  EXPECT_EQ(r.numero, "500");
}

TEST_F(Recetas, EditarCambiaLosDatosYNoElNumero) {
  TReceta r = Llena();
  QString error;
  ASSERT_TRUE(TdmRecetas::Guarda(r, false, kMomento, &error));
  r.posologia = "1-1-1";
  r.numero = "OTRO";
  // Editing keeps the stored number even though r.numero and the moment changed.
  ASSERT_TRUE(TdmRecetas::Guarda(r, false, kMomento.addDays(1), &error)) << error.toStdString();
  EXPECT_EQ(TestApp::Text("select posologia||'/'||numero from recetas where id=?", {r.id}), "1-1-1/240305090703001234");
}

TEST_F(Recetas, EliminarRecuperaElNumeroDelMedicoDeLaReceta) {
  Pool(1, 7, "500");
  Pool(1, 7, "501");
  TReceta a = Llena(), b = Llena(), propia = Llena();
  QString error;
  ASSERT_TRUE(TdmRecetas::Guarda(a, true, kMomento, &error));
  ASSERT_TRUE(TdmRecetas::Guarda(b, true, kMomento, &error));
  ASSERT_TRUE(TdmRecetas::Guarda(propia, false, kMomento, &error));
  EXPECT_EQ(TdmRecetas::Disponibles(7, &error), 0);

  ASSERT_TRUE(TdmRecetas::Elimina(a.id, true, &error)) << error.toStdString();
  // Deleting with recovery puts the number back with its batch, doctor and cve.
  EXPECT_EQ(TestApp::Text("select idimp||'/'||idmed||'/'||cve from recetas_imp2 where numero='500'"), "1/7/C500");
  EXPECT_EQ(TdmRecetas::Disponibles(7, &error), 1);
  ASSERT_TRUE(TdmRecetas::Elimina(b.id, false, &error));
  // b is deleted without recovery, and the own-numbered prescription adds nothing to the pool, so
  // only 500 is back in the pool.
  ASSERT_TRUE(TdmRecetas::Elimina(propia.id, true, &error));
  EXPECT_EQ(Cuenta("recetas"), 0);
  EXPECT_EQ(Cuenta("recetas_imp2"), 1);
  EXPECT_FALSE(TdmRecetas::Elimina(a.id, true, &error));
  // Deleting an id that is already gone fails with this message.
  EXPECT_EQ(error, "La receta ya no existe.");
}

TEST_F(Recetas, EliminarFallidoDejaLaRecetaYElPool) {
  Pool(1, 7, "500");
  TReceta a = Llena();
  QString error;
  ASSERT_TRUE(TdmRecetas::Guarda(a, true, kMomento, &error));
  // Pool number 500 already exists again, so returning it fails, and the whole delete must fail
  // with it.
  Pool(1, 7, "500");  // the number came back some other way: recovering it must fail whole
  EXPECT_FALSE(TdmRecetas::Elimina(a.id, true, &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(Tdm->Ibt.HasPendingWrites());
  EXPECT_EQ(Cuenta("recetas where id=?", {a.id}), 1);
  {
    CommitsRefused refusa(app);
    refusa.Refuse(true);
    EXPECT_FALSE(TdmRecetas::Elimina(a.id, false, &error));
    refusa.Refuse(false);
  }
  EXPECT_EQ(Cuenta("recetas where id=?", {a.id}), 1);
}

// The own number's duplicate check and the pool's first number read a few rows, not the tables.
TEST_F(Recetas, ElNumeroYElPoolSeLeenPorIndice) {
  // This loads 400 prescriptions and 400 pool rows in batches 2 to 4, with those below 200
  // belonging to doctor 8. The lowest-batch number, Z1 in batch 1, should still be found without
  // scanning.
  app.Exec(
      "execute block as declare i integer = 1; begin while (i <= 400) do begin "
      "insert into recetas (id,idvisita,idmedico,codigo,numero,cve) values (1000 + :i,1234,7,' ','N'||:i,'N'||:i); "
      "insert into recetas_imp2 (idimp,idmed,numero,cve) values (mod(:i, 3) + 2, iif(:i < 200, 8, 7), 'P'||:i, 'C'); "
      "i = i + 1; end end");
  Pool(1, 7, "Z1");
  CommitMain();
  QString error;
  const qint64 recetas = TestApp::TableReads("RECETAS"), pool = TestApp::TableReads("RECETAS_IMP2");
  TReceta propia = Llena(), oficial = Llena();
  ASSERT_TRUE(TdmRecetas::Guarda(propia, false, kMomento, &error)) << error.toStdString();
  ASSERT_TRUE(TdmRecetas::Guarda(oficial, true, kMomento, &error)) << error.toStdString();
  EXPECT_EQ(oficial.numero, "Z1");
  // Fewer than 20 reads per table shows that the duplicate check and the first-number lookup go
  // through indexes.
  EXPECT_LT(TestApp::TableReads("RECETAS") - recetas, 20);
  EXPECT_LT(TestApp::TableReads("RECETAS_IMP2") - pool, 20);
}

}  // namespace
