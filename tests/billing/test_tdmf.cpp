/*
 * Tests Tdmf's static helpers for invoice-number generators and VAT rates. NombreGenerador builds
 * a generator name from a company id and a series, and throws db::Error on anything outside the
 * allowed shape. CompruebaSerieNueva returns the refusal text for a series a user types.
 * ValorGenerador reads a generator through the read-only transaction, and IvaEnFecha gives the
 * rates of VAT classes 0–3 on a date.
 */
#include <gtest/gtest.h>

#include "billing/tdmf.h"
#include "core/db/database.h"
#include "core/tdm.h"
#include "testenv.h"

namespace {

TEST(Generadores, OnlySafeSeriesNameAGenerator) {
  // The name is "FRA", the id padded to six digits, the series, and R for the corrective series,
  // so 7 and "A" give FRA000007A. Ids run 1–999999, and a series must be one to five uppercase
  // ASCII letters or digits.
  EXPECT_EQ(Tdmf::NombreGenerador(7, "A"), "FRA000007A");
  EXPECT_EQ(Tdmf::NombreGenerador(7, "A", true), "FRA000007AR");
  EXPECT_EQ(Tdmf::NombreGenerador(123456, "R", true), "FRA123456RR");
  EXPECT_EQ(Tdmf::NombreGenerador(2, "AB12C"), "FRA000002AB12C");
  for (const char* bad : {"", "a", "A-1", "A B", "ABCDEF", "A';DROP", "Ñ", "AB12CRR"})
    EXPECT_THROW(Tdmf::NombreGenerador(7, QString::fromUtf8(bad)), db::Error) << bad;
  EXPECT_THROW(Tdmf::NombreGenerador(0, "A"), db::Error);
  EXPECT_THROW(Tdmf::NombreGenerador(1000000, "A"), db::Error);
}

TEST(Generadores, ANewSeriesFollowsTheTypingRules) {
  const struct {
    const char* serie;
    const char* error;  // start of the refusal, "" when accepted
  } cases[] = {
      {"A", ""},
      {"R", ""},  // one letter: not a corrective series
      {"2024", ""},
      {"AB12C", ""},
      {"AR", "Las series de facturación no pueden acabar en R"},
      {"A-1", "Las series de facturación sólo pueden contener letras y/o números"},
      {"a", "Las series de facturación sólo pueden contener letras y/o números"},
      {"ÑA", "Las series de facturación sólo pueden contener letras y/o números"},
      {"ABCDEF", "Las series de facturación tienen como máximo 5 caracteres"},
  };
  // A lone "R" is accepted; only a longer series ending in R is refused, as that ending names a
  // corrective series.
  for (const auto& c : cases) {
    const QString r = Tdmf::CompruebaSerieNueva(QString::fromUtf8(c.serie));
    if (*c.error)
      EXPECT_TRUE(r.startsWith(QString::fromUtf8(c.error))) << c.serie << ": " << r.toStdString();
    else
      EXPECT_TRUE(r.isEmpty()) << c.serie << ": " << r.toStdString();
  }
  EXPECT_EQ(Tdmf::CompruebaSerieNueva("AR"),
            "Las series de facturación no pueden acabar en R\n\nLa R final esta reservada para las series rectificativas");
}

TEST(Generadores, ReadsAGeneratorAndZeroWithoutOne) {
  TestApp app;
  app.Exec("create sequence FRA000003B");
  app.Exec("alter sequence FRA000003B restart with 41");
  Tdmf dm;
  // FRA000003B holds 41. Its corrective FRA000003BR does not exist and reads 0, and an invalid
  // series throws.
  EXPECT_EQ(Tdmf::ValorGenerador(dm.IbtFactRo, 3, "B"), 41);
  EXPECT_EQ(Tdmf::ValorGenerador(dm.IbtFactRo, 3, "B", true), 0);
  EXPECT_THROW(Tdmf::ValorGenerador(dm.IbtFactRo, 3, "B'"), db::Error);
}

// The seeded VAT history, and periods that leave a class without a rate.
TEST(IvaEnFecha, GivesEachClassItsRateAndSaysWhichHaveNone) {
  TestApp app;
  Tdmf dm;
  TiposIva t = Tdmf::IvaEnFecha(dm.IbtFactRo, QDate(2024, 5, 1));
  // Classes are indexed 0–3: class 1 is 21% in the 2024 check and 18% in the 2011 one.
  EXPECT_EQ(t.por, (std::array<int, 4>{0, 21, 10, 4}));
  EXPECT_EQ(t.definido, (std::array<bool, 4>{true, true, true, true}));
  t = Tdmf::IvaEnFecha(dm.IbtFactRo, QDate(2011, 6, 1));
  EXPECT_EQ(t.por[1], 18);
  // Class 3 ends on 31/12/2030 and nothing follows it.
  app.Exec("update iva2 set fin='2030-12-31' where codigo=3 and fin='1899-12-30'");
  t = Tdmf::IvaEnFecha(dm.IbtFactRo, QDate(2030, 12, 31));
  EXPECT_TRUE(t.definido[3]);
  // Ends the read transaction so the next read runs in a new one.
  dm.IbtFactRo.Commit();
  t = Tdmf::IvaEnFecha(dm.IbtFactRo, QDate(2031, 1, 1));
  EXPECT_FALSE(t.definido[3]);
  EXPECT_TRUE(t.definido[1]);
  QString error;
  // Comprueba accepts a defined class and refuses class 3 with a message giving the date as
  // dd/MM/yyyy. It also refuses 4, which lies outside the four classes.
  EXPECT_TRUE(t.Comprueba(0, &error));
  EXPECT_TRUE(t.Comprueba(2, &error));
  EXPECT_FALSE(t.Comprueba(3, &error));
  EXPECT_EQ(error, "El tipo de IVA 3 no tiene porcentaje definido el 01/01/2031.");
  EXPECT_FALSE(t.Comprueba(4, &error));
}

}  // namespace
