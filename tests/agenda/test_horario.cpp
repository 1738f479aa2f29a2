// The schedule model: slots of a working day, the walks over a day grid, the consultation-day
// search, the second-visit rule and the month layout.
#include <gtest/gtest.h>

#include "agenda/tdma.h"

namespace {

THorarioDia Dia(const char* mi, const char* mf, int mint, const char* ti, const char* tf, int tint) {
  THorarioDia d;
  d.Trabaja = true;
  d.Mini = MinutosDeTexto(QString::fromLatin1(mi)), d.Mfin = MinutosDeTexto(QString::fromLatin1(mf)), d.Mint = mint;
  d.Tini = MinutosDeTexto(QString::fromLatin1(ti)), d.Tfin = MinutosDeTexto(QString::fromLatin1(tf)), d.Tint = tint;
  return d;
}

QStringList Horas(const std::vector<TFilaDia>& filas) {
  QStringList r;
  for (const TFilaDia& f : filas) r << QString(f.Mantar) + f.Hora;
  return r;
}

}  // namespace

TEST(Horario, SlotsOfMorningAndAfternoon) {
  const auto filas = FilasHorario(Dia("09:00", "14:00", 30, "16:00", "20:00", 20));
  ASSERT_EQ(filas.size(), 10u + 1u + 12u);
  EXPECT_EQ(filas.front().Hora, "09:00");
  EXPECT_EQ(filas[9].Hora, "13:30");
  EXPECT_EQ(filas[10].Mantar, QChar('X'));
  EXPECT_EQ(filas[10].Id, -1);
  EXPECT_EQ(filas[10].Hora, "14:00");
  EXPECT_EQ(filas[11].Hora, "16:00");
  EXPECT_EQ(filas.back().Hora, "19:40");
  EXPECT_EQ(filas.back().Intervalo, 20);
}
