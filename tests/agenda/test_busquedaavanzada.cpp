// The day view's advanced search: the durations a schedule offers, which days and slots can hold a
// stretch under a time filter, the next date to try; and the panel on a real day view.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include "agenda/agendaprincipal.h"
#include "agenda/busquedaavanzada.h"
#include "agenda/tfagenda.h"
#include "agenda/tfagendatabs.h"
#include "core/dbhelpers.h"
#include "core/msgbox.h"
#include "testenv.h"
#include "widgettools.h"

namespace {

THorarioDia Bloques(const char* mi, const char* mf, int mint, const char* ti = "00:00", const char* tf = "00:00", int tint = 0) {
  THorarioDia d;
  d.Trabaja = true;
  d.Mini = MinutosDeTexto(mi), d.Mfin = MinutosDeTexto(mf), d.Mint = mint;
  d.Tini = MinutosDeTexto(ti), d.Tfin = MinutosDeTexto(tf), d.Tint = tint;
  return d;
}

TCriteriosBusqueda Criterios(int duracion, FranjaBusqueda franja = FranjaBusqueda::Cualquiera, const char* hora = "00:00") {
  TCriteriosBusqueda c;
  c.Duracion = duracion, c.Franja = franja, c.Hora = MinutosDeTexto(hora);
  for (int d = 1; d <= 7; ++d) c.Dias[size_t(d)] = true;
  return c;
}

// The grid of a day from its hours, with the rows at the given times taken.
TDiaGrid Grid(const THorarioDia& h, const QStringList& ocupadas) {
  TDiaGrid g;
  g.Filas = FilasHorario(h);
  for (TFilaDia& f : g.Filas)
    if (ocupadas.contains(f.Hora)) f.Texto = "ANA", f.Id = 1, f.Tiempo = f.Intervalo;
  return g;
}

}  // namespace

TEST(BusquedaAvanzada, DurationsOfASchedule) {
  THorarioFijo fijo;
  fijo.Dia[1] = Bloques("09:00", "14:00", 15, "16:00", "20:00", 20);
  fijo.Dia[3] = Bloques("09:00", "14:00", 15);
  std::vector<int> esperadas = {15, 20, 30, 40, 45, 60, 80};
  EXPECT_EQ(DuracionesBusqueda(fijo, {}), esperadas);
  EXPECT_EQ(TextoDuracion(5), "  5 min");
  EXPECT_EQ(TextoDuracion(120), "120 min");
  // A dated row that consults adds its intervals; one that does not, nothing.
  THorarioA a;
  static_cast<THorarioDia&>(a) = Bloques("10:00", "12:00", 25);
  THorarioA no = a;
  no.Viene = "N", no.Mint = 7;
  EXPECT_EQ(DuracionesBusqueda(fijo, {a, no}), std::vector<int>({15, 20, 25, 30, 40, 45, 50, 60, 75, 80, 100}));
  // Without any schedule: 5 to 120.
  EXPECT_EQ(DuracionesBusqueda(THorarioFijo(), {}), std::vector<int>({5, 10, 15, 20, 25, 30, 40, 45, 50, 60, 75, 80, 90, 100, 120}));
}

TEST(BusquedaAvanzada, WhichDaysAndSlotsHoldAStretch) {
  const THorarioDia manana = Bloques("09:00", "12:00", 15);
  struct Caso {
    const char* que;
    TCriteriosBusqueda c;
    QStringList ocupadas;
    const char* hallada;  // hour of the first slot; "" none
  } casos[] = {
      {"before 10:00, free at 09:00", Criterios(30, FranjaBusqueda::AntesDe, "10:00"), {}, "09:00"},
      {"before 10:00, only from 10:00", Criterios(30, FranjaBusqueda::AntesDe, "10:00"),
       {"09:00", "09:15", "09:30", "09:45"}, ""},
      {"before 10:00, starting 09:45 into 10:00", Criterios(30, FranjaBusqueda::AntesDe, "10:00"),
       {"09:00", "09:15", "09:30"}, "09:45"},
      {"from 11:00", Criterios(30, FranjaBusqueda::APartirDe, "11:00"), {}, "11:00"},
      {"a taken slot breaks the stretch", Criterios(45), {"09:30", "10:15"}, "10:30"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.que);
    const TDiaGrid g = Grid(manana, c.ocupadas);
    const int i = BuscaHuecoEnDia(g, 0, c.c);
    EXPECT_EQ(i < 0 ? QString() : g.Filas[size_t(i)].Hora, QString(c.hallada));
  }
  // 45 minutes on 30-minute slots: no day can hold it.
  EXPECT_FALSE(DiaCumpleCriterios(Bloques("09:00", "12:00", 30), 1, Criterios(45)));
  EXPECT_TRUE(DiaCumpleCriterios(Bloques("09:00", "12:00", 30), 1, Criterios(60)));
  // "Antes de" needs a block starting before the hour; "A partir de" one ending after it.
  EXPECT_FALSE(DiaCumpleCriterios(Bloques("10:00", "12:00", 15), 1, Criterios(30, FranjaBusqueda::AntesDe, "10:00")));
  EXPECT_FALSE(DiaCumpleCriterios(Bloques("09:00", "11:00", 15), 1, Criterios(30, FranjaBusqueda::APartirDe, "11:00")));
  EXPECT_TRUE(DiaCumpleCriterios(Bloques("09:00", "11:00", 15, "16:00", "20:00", 30), 1,
                                 Criterios(30, FranjaBusqueda::APartirDe, "11:00")));
  TCriteriosBusqueda sinLunes = Criterios(30);
  sinLunes.Dias[1] = false;
  EXPECT_FALSE(DiaCumpleCriterios(manana, 1, sinLunes));
}

TEST(BusquedaAvanzada, TheNextDateToTry) {
  const QDate lunes(2027, 3, 1);
  THorarioFijo fijo;
  fijo.Dia[1] = Bloques("09:00", "12:00", 15);  // Mondays only
  TCriteriosBusqueda c = Criterios(30);
  const auto dias = DiasFijosPosibles(fijo, c);
  std::map<QDate, THorarioA> fechados;
  std::set<QDate> festivos{lunes};
  const QDate hasta = lunes.addDays(60);
  EXPECT_EQ(SiguienteFechaBusqueda(lunes, hasta, c, dias, false, fechados, festivos), lunes.addDays(7));  // holiday skipped
  THorarioA no;
  no.Fecha = lunes.addDays(7), no.Viene = "N";
  fechados[no.Fecha] = no;
  THorarioA jueves;
  static_cast<THorarioDia&>(jueves) = Bloques("16:00", "18:00", 30);
  jueves.Fecha = lunes.addDays(10);
  fechados[jueves.Fecha] = jueves;
  EXPECT_EQ(SiguienteFechaBusqueda(lunes, hasta, c, dias, false, fechados, festivos), jueves.Fecha);
  // Unticking every weekday of the fixed schedule leaves the dated rows alone.
  c.Dias[1] = false;
  EXPECT_EQ(SiguienteFechaBusqueda(lunes.addDays(11), hasta, c, DiasFijosPosibles(fijo, c), true, fechados, festivos),
            QDate());
}

TEST(BusquedaAvanzada, ThePanelFindsAndGoesOnInTheSameDay) {
  TestApp app;
  MessageRecorder msgs;
  app.Exec("insert into medicos (id,nombre,tipo,activo) values (5,'DRA. LUNA','M','S')");
  app.Exec(SqlInsertAgenda(5));
  QString sets;
  std::vector<QVariant> p;
  for (int d = 1; d <= 7; ++d) {
    sets += QString("%1dia%2=1, d%2mi=?, d%2mf=?, d%2mint='15'").arg(d > 1 ? ", " : "").arg(d);
    p.push_back(QDateTime(QDate(1899, 12, 30), QTime(9, 0)));
    p.push_back(QDateTime(QDate(1899, 12, 30), QTime(10, 0)));
  }
  app.Exec("update agendas set " + sets + " where id=5", p);
  const QDate manana = QDate::currentDate().addDays(1);
  // Tomorrow 09:00 and 09:15 taken: the first 30-minute stretch is 09:30, then nothing more that day.
  for (const char* h : {"00", "15"})
    app.Exec("insert into apuntes (id,idagenda,fecha,horaini,minini,historia,nombre,tiempo) values "
             "(gen_id(idapuntes,1),5,?,'09',?,1,'ANA',15)",
             {QDateTime(manana, QTime(0, 0)), h});
  bool visto = false;
  WhenModal<TfAgendaTabs>([&](TfAgendaTabs* w) {
    visto = true;
    TfAgenda* v = w->Diaria(0);
    v->SbBusquedaAvanzada->click();
    ASSERT_TRUE(v->PanelBusqueda->isVisible());
    auto* fecha = v->findChild<QDateEdit*>("DtpBaFecha");
    auto* duracion = v->findChild<QComboBox*>("CbBaDuracion");
    auto* buscar = v->findChild<QPushButton*>("BbBaBuscar");
    ASSERT_TRUE(fecha && duracion && buscar);
    EXPECT_EQ(duracion->itemText(0), " 15 min");
    fecha->setDate(manana);
    duracion->setCurrentIndex(duracion->findText(" 30 min"));
    buscar->click();
    EXPECT_EQ(buscar->text(), "Siguiente");
    EXPECT_EQ(v->dtFechaCargaApuntes, manana);
    ASSERT_GE(v->FilaActual(), 0);
    EXPECT_EQ(v->Filas()[size_t(v->FilaActual())].Hora, "09:30");
    buscar->click();  // the same day has nothing more: the next day, from its first slot
    EXPECT_EQ(v->dtFechaCargaApuntes, manana.addDays(1));
    EXPECT_EQ(v->Filas()[size_t(v->FilaActual())].Hora, "09:00");
    // A criterion changed starts a new search; one that nothing can hold says so.
    duracion->setCurrentIndex(duracion->findText(" 45 min"));
    EXPECT_EQ(buscar->text(), "Buscar");
    v->findChild<QCheckBox*>("CbBaDiasL")->setChecked(false);
    for (const char* n : {"CbBaDiasM", "CbBaDiasX", "CbBaDiasJ", "CbBaDiasV", "CbBaDiasS", "CbBaDiasD"})
      v->findChild<QCheckBox*>(n)->setChecked(false);
    buscar->click();
    EXPECT_EQ(msgs.Texts(), QStringList({"Seleccione por lo menos un dia de la semana."}));
    // Before 09:00 no block starts: nothing, and the next click is a new search again.
    msgs.messages.clear();
    v->findChild<QCheckBox*>("CbBaDiasL")->setChecked(true);
    v->findChild<QRadioButton*>("RbBaAntes")->setChecked(true);
    v->findChild<QComboBox*>("CbBaHora")->setCurrentIndex(9);
    buscar->click();
    EXPECT_EQ(msgs.Texts(), QStringList({"No hay ninguna cita disponible con estos datos."}));
    EXPECT_EQ(buscar->text(), "Buscar");
    w->close();
  });
  AbreAgenda(nullptr);
  EXPECT_TRUE(visto);
}
