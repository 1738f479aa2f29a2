/*
 * Binds the month layout of TMesCalendario, whose Casilla is indexed by week row 1-6 and weekday
 * 1-7, to a 7 x 7 QTableWidget. Row 0 holds the weekday names written by InitBasico. InitMes lays
 * out a month and writes the day numbers into the items. The delegate installed by the constructor
 * paints rows 1-6 itself through DrawCalendario, using the selection and count flag that
 * EstadoVista returns. Date lookups that fail are reported in a message box.
 */
#include "agenda/tstringgridcal.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include "core/msgbox.h"
#include "core/tklfecha.h"

namespace {

// Paints rows 1-6 through the calendar; row 0 (the headings) as usual.
class CalDelegate : public QStyledItemDelegate {
 public:
  CalDelegate(TStringGridCal* cal, QObject* parent) : QStyledItemDelegate(parent), cal_(cal) {}
  void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
    if (index.row() < 1) {
      QStyledItemDelegate::paint(p, opt, index);
      return;
    }
    // Without an EstadoVista callback, cells are painted with no selected date and no visit
    // counts.
    const TStringGridCal::Estado e = cal_->EstadoVista ? cal_->EstadoVista() : TStringGridCal::Estado{};
    cal_->DrawCalendario(p, index.column(), index.row(), e.numVisitas, e.seleccionada, opt.rect);
  }

 private:
  TStringGridCal* cal_;
};

}  // namespace

TStringGridCal::TStringGridCal(QTableWidget* sgCal, QObject* owner) : QObject(owner), SgCal(sgCal) {
  // The grid is forced to 7 x 7 because Casilla is read for rows 1-6 and columns 1-7, and grid
  // column c shows Casilla column c + 1.
  if (SgCal->columnCount() != 7) SgCal->setColumnCount(7);
  if (SgCal->rowCount() != 7) SgCal->setRowCount(7);
  // The delegate is parented to the grid, so it goes with the grid.
  SgCal->setItemDelegate(new CalDelegate(this, SgCal));
}

TStringGridCal::~TStringGridCal() = default;

void TStringGridCal::InitBasico() {
  for (int j = 0; j < 7; ++j) {
    QTableWidgetItem* it = SgCal->item(0, j);
    if (!it) SgCal->setItem(0, j, it = new QTableWidgetItem);
    // DiaCorto gets 1 to 7, so weekday 1 goes in grid column 0.
    it->setText(DiaCorto(j + 1));
    it->setTextAlignment(Qt::AlignCenter);
  }
}

void TStringGridCal::InitMes(int mes, int ano) {
  TMesCalendario::InitMes(mes, ano);
  for (int i = 1; i <= 6; ++i)
    for (int j = 1; j <= 7; ++j) {
      // Casilla column j lands in grid column j - 1; for example, Casilla[2][3] fills grid row 2,
      // column 2.
      QTableWidgetItem* it = SgCal->item(i, j - 1);
      if (!it) SgCal->setItem(i, j - 1, it = new QTableWidgetItem);
      const TDiaCalendario& c = Casilla[size_t(i)][size_t(j)];
      // Cells outside the month (DiaDelMes 0) get empty text; the delegate still paints them.
      it->setText(c.DiaDelMes > 0 ? QString::number(c.DiaDelMes) : QString());
    }
  SgCal->viewport()->update();
}

bool TStringGridCal::BuscaCasillaDia(int* i, int* j, const QDate& fecha) {
  // The base lookup runs first; only its failure adds a message.
  if (TMesCalendario::BuscaCasillaDia(i, j, fecha)) return true;
  MsgAtencion(QStringLiteral("Error fatal en BuscaCasillaDia ") + DateToDmy(fecha));
  return false;
}

bool TStringGridCal::MarcaFestivo(const QDate& fecha) {
  if (TMesCalendario::MarcaFestivo(fecha)) return true;
  ShowMessage(QStringLiteral("TStringGridCal.BuscaCasillaDia no ha encontrado la fecha ") + DateToDmy(fecha), {},
              MsgIcon::None);
  return false;
}

void TStringGridCal::FocusDia(const QDate& fecha) {
  int i = 0, j = 0;
  // The base lookup is called directly, so a missing date shows this single message, not the
  // "Error fatal" one as well.
  if (!TMesCalendario::BuscaCasillaDia(&i, &j, fecha)) {
    ShowMessage(QStringLiteral("TStringGridCal.BuscaCasillaDia no ha encontrado la fecha ") + DateToDmy(fecha), {},
                MsgIcon::None);
    return;
  }
  // The selection is stored in Casilla coordinates (column 1-7), while the grid cell is column j -
  // 1.
  SeleccionadoI = i, SeleccionadoJ = j;
  SgCal->setCurrentCell(i, j - 1);
  SgCal->setFocus();
  SgCal->viewport()->update();
}

// Priority is selected, then working day, then holiday, then white, so a holiday that is worked
// shows yellow.
QColor TStringGridCal::Fondo(const TDiaCalendario& c, bool seleccionado) {
  if (seleccionado) return ColorSeleccionado();
  if (c.Trabaja) return ColorTrabaja();
  if (c.Festivo) return ColorFestivo();
  return Qt::white;
}

QColor TStringGridCal::ColorNumero(const TDiaCalendario& c, bool seleccionado) {
  // Days 6 and 7 of the week count as weekend.
  const bool finde = c.DiaDeLaSemana >= 6;
  // When selected, holidays and weekends keep a red number on the selection colour. An unselected
  // holiday gets a white number on its red background.
  if (seleccionado) return c.Festivo || finde ? QColor(Qt::red) : QColor(Qt::black);
  if (c.Festivo) return Qt::white;
  return finde ? QColor(Qt::red) : QColor(Qt::black);
}

void TStringGridCal::DrawCalendario(QPainter* p, int col, int row, bool numVisitas, const QDate& seleccionada,
                                    const QRect& rect) {
  // Cells outside rows 1-6 and columns 0-6 are ignored, so the heading row never reaches Casilla.
  if (row < 1 || row > 6 || col < 0 || col > 6) return;
  const TDiaCalendario& c = Casilla[size_t(row)][size_t(col + 1)];
  // The painter's state is saved so the font and pen changes below do not leak into the next cell.
  p->save();
  if (c.DiaDelMes > 0) {
    // A day counts as selected only when a valid selection date equals its date.
    const bool sel = seleccionada.isValid() && c.Fecha == seleccionada;
    p->fillRect(rect, Fondo(c, sel));
    const QColor numero = ColorNumero(c, sel);
    QFont f = SgCal->font();
    f.setBold(true);
    p->setFont(f);
    p->setPen(numero);
    p->drawText(rect.adjusted(2, 1, 0, 0), Qt::AlignLeft | Qt::AlignTop, QString::number(c.DiaDelMes));
    // Only today's cell gets a black border; every other cell gets a white one.
    p->setPen(c.Fecha == QDate::currentDate() ? Qt::black : Qt::white);
    p->drawRect(rect.adjusted(0, 0, -1, -1));
    // Aleatorio values 1 and 2 add an 8 x 8 square at the bottom left, green for 1 and orange for
    // 2; any other value adds none.
    if (c.Aleatorio == 1 || c.Aleatorio == 2)
      p->fillRect(QRect(rect.left() + 1, rect.bottom() - 8, 8, 8), c.Aleatorio == 1 ? ColorAleatorio() : ColorNoViene());
    // Visit counts show only when the view asks for them and the day has at least one,
    // right-aligned below a 12-pixel band for the day number.
    if (numVisitas && c.NumVisitas > 0) {
      QFont fc(QStringLiteral("Courier New"));
      fc.setPointSize(8);
      p->setFont(fc);
      p->setPen(numero);
      const QRect r(rect.left(), rect.top() + 12, rect.width() - 3, rect.height() - 12);
      p->drawText(r, Qt::AlignRight | Qt::AlignTop, QString::number(c.NumVisitas));
    }
  } else {
    // Days outside the month get the pale background and, when they have a date, its day number in
    // grey.
    p->fillRect(rect, ColorFuera());
    if (c.Fecha.isValid()) {
      p->setPen(Qt::gray);
      p->drawText(rect.adjusted(2, 1, 0, 0), Qt::AlignLeft | Qt::AlignTop, QString::number(c.Fecha.day()));
    }
  }
  p->restore();
}

QTableWidget* NuevoGridCalendario(QWidget* parent) {
  auto* g = new QTableWidget(7, 7, parent);
  g->setObjectName(QStringLiteral("SgCal"));
  g->horizontalHeader()->hide();
  g->verticalHeader()->hide();
  g->horizontalHeader()->setDefaultSectionSize(36);
  g->verticalHeader()->setDefaultSectionSize(28);
  g->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  g->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  g->setSelectionMode(QAbstractItemView::SingleSelection);
  // The size is 254 x 198 pixels: seven 36-pixel columns and seven 28-pixel rows, plus two.
  g->setFixedSize(7 * 36 + 2, 7 * 28 + 2);
  QFont negrita = g->font();
  negrita.setBold(true);
  g->setFont(negrita);
  return g;
}
