// The month calendars: the views' TStringGridCal (cells painted from the day records) and the
// editors' frame TfrCalendario (layout, presses, month arrows).
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include "agenda/tfrcalendario.h"
#include "agenda/tstringgridcal.h"
#include "core/msgbox.h"

namespace {

// The grid of a view: 7 by 7 cells of 36 by 28 pixels.
struct Vista {
  Vista() : cal(&grid, &grid) {
    grid.horizontalHeader()->hide();
    grid.verticalHeader()->hide();
    grid.horizontalHeader()->setDefaultSectionSize(36);
    grid.verticalHeader()->setDefaultSectionSize(28);
    grid.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid.setFrameStyle(0);
    grid.setShowGrid(false);
    grid.resize(7 * 36, 7 * 28);
    cal.InitBasico();
    cal.EstadoVista = [this] { return estado; };
  }
  QImage Imagen() { return grid.viewport()->grab().toImage(); }
  // The colour of a pixel of cell (row i, column j 1-7), dx/dy from its top-left corner.
  QColor Pixel(const QImage& img, int i, int j, int dx, int dy) {
    const QRect r = grid.visualRect(grid.model()->index(i, j - 1));
    return img.pixelColor(r.left() + dx, r.top() + dy);
  }
  QTableWidget grid{7, 7};
  TStringGridCal cal;
  TStringGridCal::Estado estado;
};

}  // namespace

TEST(Calendarios, ViewCalendarColours) {
  Vista v;
  v.cal.InitMes(3, 2027);  // Monday 1 March
  EXPECT_EQ(v.grid.item(0, 0)->text(), "Lu");
  EXPECT_EQ(v.grid.item(0, 6)->text(), "Do");
  EXPECT_EQ(v.grid.item(1, 0)->text(), "1");
  EXPECT_EQ(v.grid.item(5, 3)->text(), "");  // 1 April: a neighbouring month's date shows no text
  auto& c = v.cal.Casilla;
  c[1][1].Trabaja = true;                        // 1 March: consults
  c[1][2].Festivo = true;                        // 2 March: holiday
  c[1][3].Trabaja = true, c[1][3].Aleatorio = 1; // 3 March: dated hours
  c[1][4].Aleatorio = 2;                         // 4 March: dated "no"
  c[1][1].NumVisitas = 12;
  v.estado.seleccionada = QDate(2027, 3, 5);     // 5 March selected
  v.grid.show();
  QImage img = v.Imagen();
  const int xs = 30, ys = 6;  // right of the day number, above the count
  EXPECT_EQ(v.Pixel(img, 1, 1, xs, ys), QColor(0xFF, 0xFF, 0x00));
  EXPECT_EQ(v.Pixel(img, 1, 2, xs, ys), QColor(0xFF, 0x00, 0x00));
  EXPECT_EQ(v.Pixel(img, 1, 5, xs, ys), QColor(0xA6, 0xCA, 0xF0));
  EXPECT_EQ(v.Pixel(img, 1, 6, xs, ys), QColor(Qt::white));
  EXPECT_EQ(v.Pixel(img, 5, 4, xs, ys), QColor(0xF2, 0xF2, 0xF2));  // 1 April
  // The squares in the bottom-left corner.
  EXPECT_EQ(v.Pixel(img, 1, 3, 4, 24), QColor(0x00, 0xFF, 0x00));
  EXPECT_EQ(v.Pixel(img, 1, 4, 4, 24), QColor(0xFF, 0x74, 0x00));
  EXPECT_EQ(v.Pixel(img, 1, 1, 4, 24), QColor(0xFF, 0xFF, 0x00));
  // The count shows only when asked for.
  auto tinta = [&](const QImage& im) {
    int n = 0;
    const QRect r = v.grid.visualRect(v.grid.model()->index(1, 0));
    for (int x = r.left() + 14; x < r.right() - 1; ++x)
      for (int y = r.top() + 13; y < r.bottom() - 1; ++y) n += im.pixelColor(x, y) != QColor(0xFF, 0xFF, 0x00);
    return n;
  };
  EXPECT_EQ(tinta(img), 0);
  v.estado.numVisitas = true;
  img = v.Imagen();
  EXPECT_GT(tinta(img), 5);
  // Number colours: weekend red, holiday white, black otherwise; selected holiday red.
  TDiaCalendario d;
  d.DiaDelMes = 6, d.DiaDeLaSemana = 6;
  EXPECT_EQ(TStringGridCal::ColorNumero(d, false), QColor(Qt::red));
  d.Festivo = true, d.DiaDeLaSemana = 2;
  EXPECT_EQ(TStringGridCal::ColorNumero(d, false), QColor(Qt::white));
  EXPECT_EQ(TStringGridCal::ColorNumero(d, true), QColor(Qt::red));
  d.Festivo = false;
  EXPECT_EQ(TStringGridCal::ColorNumero(d, true), QColor(Qt::black));
  // A consulting day wins over the holiday mark in the background.
  d.Trabaja = true, d.Festivo = true;
  EXPECT_EQ(TStringGridCal::Fondo(d, false), QColor(0xFF, 0xFF, 0x00));
}

TEST(Calendarios, ViewCalendarDatesNotShown) {
  Vista v;
  v.cal.InitMes(3, 2027);
  MessageRecorder rec;
  int i = 0, j = 0;
  EXPECT_TRUE(v.cal.BuscaCasillaDia(&i, &j, QDate(2027, 4, 4)));
  EXPECT_EQ(i, 5);
  EXPECT_EQ(j, 7);
  EXPECT_FALSE(v.cal.BuscaCasillaDia(&i, &j, QDate(2027, 4, 5)));
  EXPECT_FALSE(v.cal.MarcaFestivo(QDate(2027, 2, 28)));
  EXPECT_EQ(rec.Texts(), (QStringList{"Error fatal en BuscaCasillaDia 05/04/2027",
                                      "TStringGridCal.BuscaCasillaDia no ha encontrado la fecha 28/02/2027"}));
  v.cal.FocusDia(QDate(2027, 3, 17));
  EXPECT_EQ(v.cal.SeleccionadoI, 3);
  EXPECT_EQ(v.cal.SeleccionadoJ, 3);
  EXPECT_EQ(v.grid.currentRow(), 3);
  EXPECT_EQ(v.grid.currentColumn(), 2);
}

TEST(Calendarios, EditorFrame) {
  TfrCalendario fr;
  fr.Hoy = [] { return QDate(2027, 3, 10); };
  fr.resize(260, 230);
  fr.show();
  fr.InitMes(3, 2027);
  EXPECT_EQ(fr.LbCalendario->text(), "Marzo 2027");
  EXPECT_EQ(fr.BbHoy->text(), "Hoy");
  EXPECT_EQ(fr.Calendario[1][1].Dia, 1);
  EXPECT_EQ(fr.Calendario[5][3].Dia, 31);
  EXPECT_EQ(fr.Calendario[5][4].Dia, 0);
  EXPECT_EQ(fr.Calendario[5][4].id, -1);
  EXPECT_EQ(fr.Calendario[1][6].FontColor, QColor(Qt::red));
  EXPECT_EQ(fr.Calendario[1][5].FontColor, QColor(Qt::black));
  EXPECT_EQ(fr.Calendario[2][3].FontColor, QColor(0x00, 0x80, 0x00));  // today, the 10th
  fr.CalculaPosicion(31);
  EXPECT_EQ(fr.PosI, 5);
  EXPECT_EQ(fr.PosJ, 3);
  fr.InitMes(12, 2026);  // starts on Tuesday
  fr.CalculaPosicion(1);
  EXPECT_EQ(fr.PosI, 1);
  EXPECT_EQ(fr.PosJ, 2);
  EXPECT_EQ(fr.Calendario[2][3].FontColor, QColor(Qt::black));  // not the current month

  // A press on a day selects it after the frame, then tells the editor.
  QSignalSpy pulsada(&fr, &TfrCalendario::CeldaPulsada);
  fr.Calendario[1][2].Fondo = Qt::red;
  const QRect celda = fr.SgCal->visualRect(fr.SgCal->model()->index(3, 4));  // 18 December
  QTest::mousePress(fr.SgCal->viewport(), Qt::LeftButton, {}, celda.center());
  ASSERT_EQ(pulsada.count(), 1);
  EXPECT_EQ(fr.dtFechaSeleccionada, QDate(2026, 12, 18));
  EXPECT_EQ(fr.PosI, 3);
  EXPECT_EQ(fr.PosJ, 5);
  const QImage img = fr.grab().toImage();
  const QRect rojo = fr.SgCal->visualRect(fr.SgCal->model()->index(1, 1));
  const QPoint p = fr.SgCal->viewport()->mapTo(&fr, rojo.topLeft() + QPoint(rojo.width() - 4, rojo.height() / 2));
  EXPECT_EQ(img.pixelColor(p), QColor(Qt::red));
  const QRect vacia = fr.SgCal->visualRect(fr.SgCal->model()->index(1, 0));  // before 1 December
  QTest::mousePress(fr.SgCal->viewport(), Qt::RightButton, {}, vacia.center());
  EXPECT_EQ(pulsada.count(), 2);
  EXPECT_FALSE(fr.dtFechaSeleccionada.isValid());
  EXPECT_EQ(fr.PosI, 0);
  EXPECT_EQ(fr.FocoI, 1);

  // The arrows cross the year; "Hoy" comes back to today's month.
  QSignalSpy mes(&fr, &TfrCalendario::MesCambiado);
  fr.SbMesSig->click();
  EXPECT_EQ(fr.LbCalendario->text(), "Enero 2027");
  fr.SbMesAnt->click();
  fr.SbMesAnt->click();
  EXPECT_EQ(fr.Mes, 11);
  EXPECT_EQ(fr.Ano, 2026);
  fr.BbHoy->click();
  EXPECT_EQ(fr.LbCalendario->text(), "Marzo 2027");
  EXPECT_EQ(mes.count(), 4);
}
