#pragma once
// The appointment book on a database made by the program's own creation code: a seeded database,
// the administrator logged in, two doctors with agendas made to measure, and the book opened as
// the menu opens it.
#include <gtest/gtest.h>

#include <QTableWidget>

#include "agenda/agendaprincipal.h"
#include "agenda/tdma.h"
#include "agenda/tfagenda.h"
#include "agenda/tfagendatabs.h"
#include "agenda/tstringgridcal.h"
#include "core/msgbox.h"
#include "testenv.h"
#include "widgettools.h"

namespace {

const QDate kHoy = QDate::currentDate();

QStringList Horas(const TfAgenda* v) {
  QStringList r;
  for (const TFilaDia& f : v->Filas()) r << f.Hora + (f.Texto.isEmpty() ? QString() : " " + f.Texto);
  return r;
}

// A seeded database, the administrator logged in, and the doctors 5 "DRA. LUNA" and 6 "DR. SOL".
struct Libro {
  TestApp app;
  MessageRecorder msgs;
  Libro() {
    app.Exec("insert into medicos (id,nombre,tipo,activo) values (5,'DRA. LUNA','M','S')");
    app.Exec("insert into medicos (id,nombre,tipo,activo) values (6,'DR. SOL','M','S')");
  }
  // The agenda of a doctor, consulting on the weekdays given (1 Monday ... 7 Sunday) in a morning
  // block; ini and fin "00:00" consult without a block.
  void Agenda(int id, const std::vector<int>& dias, const QString& ini = "09:00", const QString& fin = "11:00",
              int cada = 30) {
    QString cols = "id", vals = "?";
    std::vector<QVariant> p = {id};
    const QDate base(1899, 12, 30);
    for (int d = 1; d <= 7; ++d) {
      const bool consulta = std::find(dias.begin(), dias.end(), d) != dias.end();
      cols += QString(",dia%1,d%1mi,d%1mf,d%1mint,d%1tint").arg(d);
      vals += ",?,?,?,?,'30'";
      p.push_back(consulta ? 1 : 0);
      p.push_back(QDateTime(base, QTime::fromString(ini, "hh:mm")));
      p.push_back(QDateTime(base, QTime::fromString(fin, "hh:mm")));
      p.push_back(QString::number(cada));
    }
    app.Exec("insert into agendas (" + cols + ") values (" + vals + ")", p);
  }
  void Cita(int agenda, const QDate& fecha, const QString& hora, const QString& app1, int historia = 100,
            int tiempo = 30) {
    static int id = 1000;
    app.Exec("insert into apuntes (id,idagenda,fecha,horaini,minini,historia,nombre,app1,tiempo) values "
             "(?,?,?,?,?,?,'ANA',?,?)",
             {++id, agenda, QDateTime(fecha, QTime(0, 0)), hora.left(2), hora.mid(3, 2), historia, app1, tiempo});
  }
};

const std::vector<int> kTodos = {1, 2, 3, 4, 5, 6, 7};

// Runs `act` on the book once AbreAgenda shows it; the book is closed afterwards unless act closed it.
void ConLibro(const std::function<void(TfAgendaTabs*)>& act, const std::function<void()>& abre = [] { AbreAgenda(nullptr); }) {
  bool visto = false;
  WhenModal<TfAgendaTabs>([&](TfAgendaTabs* w) {
    visto = true;
    act(w);
    if (w->isVisible()) w->close();
  });
  abre();
  EXPECT_TRUE(visto);
}

// Presses the calendar's cell of a date of the month it shows.
[[maybe_unused]] void PulsaDia(TfAgenda* v, const QDate& d) {
  int i = 0, j = 0;
  ASSERT_TRUE(static_cast<const TMesCalendario&>(v->Calendario()).BuscaCasillaDia(&i, &j, d));
  Q_EMIT v->SgCal->cellPressed(i, j - 1);
}

}  // namespace
