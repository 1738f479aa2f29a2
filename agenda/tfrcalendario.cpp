/*
 * Shows a month in a 7x7 grid: row 0 holds the weekday headers, and rows 1-6 hold the days, drawn
 * by a delegate from Calendario. InitMes fills Calendario for a month, and CalculaPosicion maps a
 * day number to its cell. Mouse presses on the viewport are caught, which updates PosI, PosJ,
 * dtFechaSeleccionada and the focus cell before CeldaPulsada is emitted. The arrows and "Hoy"
 * change the month and emit MesCambiado so that the editor can colour the new month.
 */
#include "agenda/tfrcalendario.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "agenda/tdma.h"

namespace {

class FrCalDelegate : public QStyledItemDelegate {
 public:
  FrCalDelegate(TfrCalendario* fr, QObject* parent) : QStyledItemDelegate(parent), fr_(fr) {}
  void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
    // Row 0 is the header row, with plain item text.
    if (index.row() < 1) {
      QStyledItemDelegate::paint(p, opt, index);
      return;
    }
    // Calendario's columns are 1-based (column 0 is unused), hence the +1.
    const TDiac& c = fr_->Calendario[size_t(index.row())][size_t(index.column() + 1)];
    p->save();
    if (c.Dia > 0) {
      p->fillRect(opt.rect, c.Fondo);
      p->setPen(c.FontColor);
      p->drawText(opt.rect.adjusted(1, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QString::number(c.Dia));
    } else {
      // Cells outside the month are filled in the button colour.
      p->fillRect(opt.rect, opt.palette.color(QPalette::Button));
    }
    if (fr_->FocoI == index.row() && fr_->FocoJ == index.column() + 1) {
      p->setPen(QPen(Qt::black, 1, Qt::DotLine));
      p->drawRect(opt.rect.adjusted(1, 1, -2, -2));
    }
    p->restore();
  }

 private:
  TfrCalendario* fr_;
};

}  // namespace

TfrCalendario::TfrCalendario(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("frCalendario"));
  SbMesAnt = new QToolButton(this);
  SbMesAnt->setObjectName(QStringLiteral("SbMesAnt"));
  SbMesAnt->setArrowType(Qt::LeftArrow);
  LbCalendario = new QLabel(this);
  LbCalendario->setObjectName(QStringLiteral("LbCalendario"));
  LbCalendario->setAlignment(Qt::AlignCenter);
  QFont fb = LbCalendario->font();
  fb.setBold(true);
  LbCalendario->setFont(fb);
  SbMesSig = new QToolButton(this);
  SbMesSig->setObjectName(QStringLiteral("SbMesSig"));
  SbMesSig->setArrowType(Qt::RightArrow);
  BbHoy = new QPushButton(QStringLiteral("Hoy"), this);
  BbHoy->setObjectName(QStringLiteral("BbHoy"));
  SgCal = new QTableWidget(7, 7, this);
  SgCal->setObjectName(QStringLiteral("SgCal"));
  SgCal->horizontalHeader()->hide();
  SgCal->verticalHeader()->hide();
  SgCal->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  SgCal->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  SgCal->setEditTriggers(QAbstractItemView::NoEditTriggers);
  SgCal->setSelectionMode(QAbstractItemView::NoSelection);
  SgCal->setFocusPolicy(Qt::NoFocus);
  SgCal->horizontalHeader()->setDefaultSectionSize(30);
  SgCal->verticalHeader()->setDefaultSectionSize(22);
  // The fixed size matches seven 30-pixel columns and seven 22-pixel rows, plus a frame, so the
  // grid never scrolls.
  SgCal->setFixedSize(7 * 30 + 2, 7 * 22 + 2);
  SgCal->setItemDelegate(new FrCalDelegate(this, SgCal));
  // Presses are taken on the viewport, which is where the table receives mouse events.
  SgCal->viewport()->installEventFilter(this);

  auto* cab = new QHBoxLayout;
  cab->addWidget(SbMesAnt);
  cab->addWidget(LbCalendario, 1);
  cab->addWidget(SbMesSig);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addLayout(cab);
  lay->addWidget(SgCal);
  lay->addWidget(BbHoy, 0, Qt::AlignHCenter);

  connect(SbMesAnt, &QToolButton::clicked, this, [this] { MesRelativo(-1); });
  connect(SbMesSig, &QToolButton::clicked, this, [this] { MesRelativo(1); });
  connect(BbHoy, &QPushButton::clicked, this, [this] {
    // The Hoy hook, when it is set, replaces the system date.
    const QDate h = Hoy ? Hoy() : QDate::currentDate();
    InitMes(h.month(), h.year());
    Q_EMIT MesCambiado();
  });
}

void TfrCalendario::InitMes(int mes, int ano) {
  Mes = mes, Ano = ano;
  FocoI = FocoJ = 0;
  LbCalendario->setText(NombreMes(mes) + QLatin1Char(' ') + QString::number(ano));
  for (int j = 0; j < 7; ++j) {
    QTableWidgetItem* it = SgCal->item(0, j);
    if (!it) SgCal->setItem(0, j, it = new QTableWidgetItem);
    it->setText(DiaCorto(j + 1));
    it->setTextAlignment(Qt::AlignCenter);
  }
  for (int i = 1; i <= 6; ++i)
    for (int j = 1; j <= 7; ++j) {
      TDiac& c = Calendario[size_t(i)][size_t(j)];
      c = TDiac{};
      // Columns 6 and 7 (Saturday and Sunday) default to red text.
      c.FontColor = j >= 6 ? QColor(Qt::red) : QColor(Qt::black);
      // Day numbers are drawn by the delegate, so any item text is cleared.
      if (QTableWidgetItem* it = SgCal->item(i, j - 1)) it->setText({});
    }
  const QDate uno(ano, mes, 1);
  // QDate's dayOfWeek runs from 1 (Monday) to 7 (Sunday).
  desplazamiento_ = uno.dayOfWeek();
  const QDate hoy = Hoy ? Hoy() : QDate::currentDate();
  for (QDate d = uno; d.month() == mes; d = d.addDays(1)) {
    CalculaPosicion(d.day());
    TDiac& c = Calendario[size_t(PosI)][size_t(PosJ)];
    c.Dia = d.day();
    // Today's date overrides the weekend red with green.
    if (d == hoy) c.FontColor = QColor(0x00, 0x80, 0x00);
  }
  // PosI and PosJ were only used for the placement above, so they go back to 0 (no selection).
  PosI = PosJ = 0;
  SgCal->viewport()->update();
}

void TfrCalendario::CalculaPosicion(int dia) {
  // Example: a month that starts on a Wednesday (offset 3) puts day 1 at k=2, that is row 1,
  // column 3; day 31 gives k=32, row 5, column 5. The worst case, a 31-day month that starts on a
  // Sunday, ends at row 6, column 2.
  const int k = dia + desplazamiento_ - 2;
  PosI = k / 7 + 1;
  PosJ = k % 7 + 1;
}

QDate TfrCalendario::FechaCelda(int i, int j) const {
  if (i < 1 || i > 6 || j < 1 || j > 7) return {};
  const int dia = Calendario[size_t(i)][size_t(j)].Dia;
  return dia > 0 ? QDate(Ano, Mes, dia) : QDate();
}

void TfrCalendario::MesRelativo(int delta) {
  // Starting from day 1 means addMonths never has to clamp the day, and the year rolls over: month
  // 12 plus 1 becomes month 1 of the next year.
  const QDate d = QDate(Ano, Mes, 1).addMonths(delta);
  InitMes(d.month(), d.year());
  Q_EMIT MesCambiado();
}

bool TfrCalendario::eventFilter(QObject* o, QEvent* e) {
  if (o == SgCal->viewport() && e->type() == QEvent::MouseButtonPress) {
    auto* me = static_cast<QMouseEvent*>(e);
    const QModelIndex idx = SgCal->indexAt(me->position().toPoint());
    // Presses on the header row or outside any cell are swallowed without an effect.
    if (!idx.isValid() || idx.row() < 1) return true;
    const int i = idx.row(), j = idx.column() + 1;
    // Only a right press moves the focus rectangle; any button selects the date.
    if (me->button() == Qt::RightButton) FocoI = i, FocoJ = j;
    if (Calendario[size_t(i)][size_t(j)].Dia > 0) {
      dtFechaSeleccionada = FechaCelda(i, j);
      PosI = i, PosJ = j;
    } else {
      dtFechaSeleccionada = QDate();
      PosI = PosJ = 0;
    }
    SgCal->viewport()->update();
    Q_EMIT CeldaPulsada(me->button());
    // Returning true keeps the table from handling the press itself.
    return true;
  }
  return QWidget::eventFilter(o, e);
}
