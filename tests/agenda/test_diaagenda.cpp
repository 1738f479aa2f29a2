/*
 * Tests ColocaApuntes, which lays a day's appointments over the consultation's slot rows, and
 * FondoFila, which picks a row's background colour. Huecos builds the free slot rows and Cita
 * builds appointments. Filas flattens the result into one string per row, so each case can compare
 * the whole day at once. The expected rows show the rules. A long appointment fills the following
 * free slots with continuation rows. Collisions and times without a slot get rows of their own,
 * marked out of place. The last argument numbers rows of one time only when a row is out of place.
 */
#include <gtest/gtest.h>

#include "agenda/diaagenda.h"

namespace {

// Free slots from ini to fin (exclusive) every `cada` minutes, in the block `mantar`.
std::vector<TFilaDia> Huecos(const QString& ini, const QString& fin, int cada, QChar mantar = 'M') {
  // Rows run from ini in steps of cada minutes while below fin: "09:00", "10:00", 15 gives 09:00,
  // 09:15, 09:30 and 09:45, with Id left at its default, which Filas shows as 0 for a free slot.
  // cada must be above zero for the loop to advance.
  std::vector<TFilaDia> out;
  for (QTime t = QTime::fromString(ini, "hh:mm"); t < QTime::fromString(fin, "hh:mm"); t = t.addSecs(cada * 60)) {
    TFilaDia f;
    f.Hora = t.toString("hh:mm");
    f.Mantar = mantar;
    f.Intervalo = cada;
    out.push_back(f);
  }
  return out;
}

TApunte Cita(int id, const QString& hora, int tiempo, const QString& apellido = "RUIZ", int color = 0) {
  // hora must be "hh:mm": its first two characters become HoraIni and characters 3 and 4 become
  // MinIni, both kept as text; Historia is 100 plus the id.
  TApunte a;
  a.Id = id;
  a.HoraIni = hora.left(2);
  a.MinIni = hora.mid(3, 2);
  a.Historia = 100 + id;
  a.Nombre = "ANA";
  a.App1 = apellido;
  a.Tiempo = tiempo;
  a.ColorSeguro = color;
  return a;
}

// Each row as "hora id texto mantar intervalo tiempo descolocao [#n]".
QStringList Filas(const TDiaColocado& d) {
  // An empty Texto and a null Mantar print as "-", Descolocao prints as S or N, and " #n" is added
  // only when NumCorrelativo is not zero.
  QStringList out;
  for (const TFilaDia& f : d.filas) {
    QString s = QString("%1 %2 %3 %4 %5 %6 %7")
                    .arg(f.Hora)
                    .arg(f.Id)
                    .arg(f.Texto.isEmpty() ? "-" : f.Texto)
                    .arg(f.Mantar.isNull() ? QString("-") : QString(f.Mantar))
                    .arg(f.Intervalo)
                    .arg(f.Tiempo)
                    .arg(f.Descolocao ? "S" : "N");
    if (f.NumCorrelativo) s += QString(" #%1").arg(f.NumCorrelativo);
    out << s;
  }
  return out;
}

TEST(ColocaApuntes, ALongAppointmentCoversTheFollowingSlotsUpToTheNextOneTaken) {
  // 45 minutes over 15-minute slots spans three rows: 09:00 holds the appointment, and 09:15 and
  // 09:30 become "* * * * *" rows with its id, its colour and Tiempo 0. 09:45 stays free.
  auto d = ColocaApuntes(Huecos("09:00", "10:00", 15), {Cita(1, "09:00", 45, "RUIZ", 0x0000FF)}, false);
  EXPECT_EQ(Filas(d), QStringList({"09:00 1 RUIZ, ANA M 15 45 N", "09:15 1 * * * * * M 15 0 N",
                                   "09:30 1 * * * * * M 15 0 N", "09:45 0 - M 15 0 N"}));
  EXPECT_EQ(d.filas[1].ColorSeguro, 0x0000FF);
  EXPECT_FALSE(d.descolocados);

  // 09:30 already holds an appointment: only 09:15 is covered.
  d = ColocaApuntes(Huecos("09:00", "10:00", 15), {Cita(2, "09:30", 15, "SOL"), Cita(1, "09:00", 45)}, false);
  EXPECT_EQ(Filas(d), QStringList({"09:00 1 RUIZ, ANA M 15 45 N", "09:15 1 * * * * * M 15 0 N",
                                   "09:30 2 SOL, ANA M 15 15 N", "09:45 0 - M 15 0 N"}));
}

TEST(ColocaApuntes, AContinuationStopsAtTheSeparatorAndAtTheOtherBlock) {
  auto huecos = Huecos("09:00", "09:30", 15);
  TFilaDia sep;
  sep.Id = -1;
  sep.Hora = "09:30";
  sep.Mantar = 'X';
  huecos.push_back(sep);
  for (auto& f : Huecos("16:00", "16:30", 15, 'T')) huecos.push_back(f);
  // A 60-minute appointment at 09:15 would reach 10:15, but no continuation row is made past the
  // separator (Id -1, block X) or into block T.
  const auto d = ColocaApuntes(huecos, {Cita(1, "09:15", 60)}, false);
  EXPECT_EQ(Filas(d), QStringList({"09:00 0 - M 15 0 N", "09:15 1 RUIZ, ANA M 15 60 N", "09:30 -1 - X 0 0 N",
                                   "16:00 0 - T 15 0 N", "16:15 0 - T 15 0 N"}));
}

TEST(ColocaApuntes, TwoAtTheSameTimeTheSecondGetsARowOfItsOwnAbove) {
  // Both 15-minute appointments want 10:00; the one placed second in the slot leaves the other a
  // new row above, with Intervalo 0, Tiempo 1 and S, and descolocados is set.
  const auto d = ColocaApuntes(Huecos("10:00", "10:30", 15), {Cita(1, "10:00", 15), Cita(2, "10:00", 15, "SOL")}, false);
  EXPECT_EQ(Filas(d), QStringList({"10:00 2 SOL, ANA M 0 1 S", "10:00 1 RUIZ, ANA M 15 15 N", "10:15 0 - M 15 0 N"}));
  EXPECT_TRUE(d.descolocados);
}

TEST(ColocaApuntes, ATimeWithoutSlotGoesBetweenTheSlotsOrAtTheEnd) {
  auto huecos = Huecos("09:00", "13:00", 30);
  // The 30-minute slots from 09:00 to 13:00 make 8 rows; 12:10 is inserted after 12:00, at index
  // 7, and 21:00 goes after the last slot, giving 10 rows.
  const auto d = ColocaApuntes(huecos, {Cita(1, "12:10", 30), Cita(2, "21:00", 30, "SOL")}, false);
  const QStringList filas = Filas(d);
  ASSERT_EQ(filas.size(), 10);
  EXPECT_EQ(filas[6], "12:00 0 - M 30 0 N");
  EXPECT_EQ(filas[7], "12:10 1 RUIZ, ANA M 0 1 S");
  EXPECT_EQ(filas[8], "12:30 0 - M 30 0 N");
  EXPECT_EQ(filas[9], "21:00 2 SOL, ANA M 0 1 S");
  // The row inserted takes the block of the row after it; the appended one that of the first row.
  huecos = Huecos("09:00", "09:30", 30);
  for (auto& f : Huecos("16:00", "17:00", 30, 'T')) huecos.push_back(f);
  EXPECT_EQ(Filas(ColocaApuntes(huecos, {Cita(1, "12:10", 30), Cita(2, "21:00", 30)}, false)),
            QStringList({"09:00 0 - M 30 0 N", "12:10 1 RUIZ, ANA T 0 1 S", "16:00 0 - T 30 0 N",
                         "16:30 0 - T 30 0 N", "21:00 2 RUIZ, ANA M 0 1 S"}));
}

TEST(ColocaApuntes, AnAppointmentOutOfScheduleYieldsTheSlotToARegularOne) {
  // Out of schedule alone: it takes the free slot and is marked.
  auto d = ColocaApuntes(Huecos("11:00", "11:30", 15), {Cita(1, "11:00", 1)}, false);
  EXPECT_EQ(Filas(d), QStringList({"11:00 1 RUIZ, ANA M 15 1 S", "11:15 0 - M 15 0 N"}));
  EXPECT_TRUE(d.descolocados);
  // Read first, placed last: the regular one takes the slot.
  d = ColocaApuntes(Huecos("11:00", "11:30", 15), {Cita(1, "11:00", 1), Cita(2, "11:00", 15, "SOL")}, false);
  EXPECT_EQ(Filas(d), QStringList({"11:00 1 RUIZ, ANA M 0 1 S", "11:00 2 SOL, ANA M 15 15 N", "11:15 0 - M 15 0 N"}));
}

TEST(ColocaApuntes, ADayWithoutConsultationHoldsOnlyItsAppointmentsInTimeOrder) {
  // With no slot rows every appointment becomes an out-of-place row with no block, sorted by time
  // and not by input order.
  const auto d = ColocaApuntes({}, {Cita(1, "12:00", 15), Cita(2, "09:30", 15, "SOL"), Cita(3, "10:00", 15, "PAZ")}, false);
  EXPECT_EQ(Filas(d), QStringList({"09:30 2 SOL, ANA - 0 1 S", "10:00 3 PAZ, ANA - 0 1 S", "12:00 1 RUIZ, ANA - 0 1 S"}));
}

TEST(ColocaApuntes, RowsOfOneTimeAreNumberedOnlyWhenSomeRowIsOutOfPlace) {
  const std::vector<TApunte> tres = {Cita(1, "10:00", 15), Cita(2, "10:00", 15, "SOL"), Cita(3, "10:00", 1, "PAZ")};
  // Three at 10:00: only the regular 15-minute one keeps the slot row, and with the last argument
  // true the three rows are numbered #1 to #3 from the top.
  auto d = ColocaApuntes(Huecos("10:00", "10:30", 15), tres, true);
  EXPECT_EQ(Filas(d), QStringList({"10:00 3 PAZ, ANA M 0 1 S #1", "10:00 2 SOL, ANA M 0 1 S #2",
                                   "10:00 1 RUIZ, ANA M 15 15 N #3", "10:15 0 - M 15 0 N"}));
  d = ColocaApuntes(Huecos("10:00", "10:30", 15), tres, false);
  EXPECT_EQ(d.filas[0].NumCorrelativo, 0);
  // Nothing out of place: no numbers, continuation rows included.
  d = ColocaApuntes(Huecos("10:00", "10:30", 15), {Cita(1, "10:00", 30)}, true);
  EXPECT_EQ(Filas(d), QStringList({"10:00 1 RUIZ, ANA M 15 30 N", "10:15 1 * * * * * M 15 0 N"}));
}

TEST(ColocaApuntes, ATextBlockFillsItsSlotOnly) {
  TApunte t = Cita(1, "09:00", 45);
  // A Historia of -1 makes a text block: Texto is the bare Nombre, and its 45 minutes do not
  // produce continuation rows.
  t.Historia = -1;
  t.Nombre = "REUNION";
  t.App1.clear();
  const auto d = ColocaApuntes(Huecos("09:00", "10:00", 15), {t}, false);
  EXPECT_EQ(Filas(d), QStringList({"09:00 1 REUNION M 15 45 N", "09:15 0 - M 15 0 N", "09:30 0 - M 15 0 N",
                                   "09:45 0 - M 15 0 N"}));
}

TEST(ColocaApuntes, ColoursOfTheRows) {
  TFilaDia f;
  EXPECT_FALSE(FondoFila(f).isValid());  // a free slot: the window's colour
  f.Texto = "RUIZ, ANA";
  EXPECT_EQ(FondoFila(f), QColor("#C0DCC0"));
  // ColorSeguro is read with red in the lowest byte, so 0x00332211 gives red 0x11, green 0x22 and
  // blue 0x33, that is #112233.
  f.ColorSeguro = 0x00332211;  // red in the lowest byte
  EXPECT_EQ(FondoFila(f), QColor("#112233"));
}

}  // namespace
