/*
 * Keeps one date-time in TklFecha and derives fixed-format texts, month names and year or month
 * arithmetic from it. An invalid value is replaced by the zero date 30/12/1899 throughout, so
 * neither the object nor the free formatting functions hold or print an invalid date. Every setter
 * ends in SetAsDate or SetAsDateTime, which apply that replacement. SetAsDiferencia stores a span
 * rather than a date, and TiempoDelta reads it back.
 */
#include "core/tklfecha.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace {

QDate ZeroDate() { return QDate(1899, 12, 30); }

const char* const kMeses[12] = {"enero",   "febrero", "marzo",      "abril",   "mayo",      "junio",
                                "julio",   "agosto",  "septiembre", "octubre", "noviembre", "diciembre"};

// Exactly n digits: left-padded with "0", or the last n digits of a longer number.
QString Digits(int v, int n) { return QString::number(v).rightJustified(n, u'0').right(n); }

QDate OrZero(const QDate& d) { return d.isValid() ? d : ZeroDate(); }

QString Hms(const QTime& t) {
  return Digits(t.hour(), 2) + u':' + Digits(t.minute(), 2) + u':' + Digits(t.second(), 2);
}

int ToInt(const QString& piece) {
  bool ok = false;
  const int v = piece.toInt(&ok, 10);
  // An empty piece from a short string also fails here, so the setter throws before clfecha is
  // touched.
  if (!ok) throw std::invalid_argument(QStringLiteral("'%1' no es un valor entero válido").arg(piece).toStdString());
  return v;
}

QDateTime AtMidnight(const QDate& d) { return QDateTime(d, QTime(0, 0)); }

// Adds months to (year, month 1-12), carrying into the year.
void AddMonths(int& year, int& month, int months) {
  const int t = month - 1 + months;
  // Floor division keeps the month in 1-12 for negative totals: January minus 1 gives t=-1, dy=-1,
  // month 12 of the year before; January minus 12 gives t=-12, dy=-1, month 1.
  const int dy = t >= 0 ? t / 12 : -((11 - t) / 12);
  year += dy;
  month = t - dy * 12 + 1;
}

int DaysIn(int year, int month) { return QDate(year, month, 1).daysInMonth(); }

}  // namespace

bool IsNoDate(const QDate& d) { return !d.isValid() || d == ZeroDate(); }

bool FechaEnRango(const QDate& d) { return d >= QDate(1900, 1, 1) && d <= QDate(2100, 12, 31); }

QString FechaFueraDeRango() { return QStringLiteral("La fecha debe estar entre el 01/01/1900 y el 31/12/2100."); }

QString DateToDmy(const QDate& date) {
  const QDate d = OrZero(date);
  return Digits(d.day(), 2) + u'/' + Digits(d.month(), 2) + u'/' + Digits(d.year(), 4);
}

QString DateToMdy(const QDate& date) {
  const QDate d = OrZero(date);
  return Digits(d.month(), 2) + u'/' + Digits(d.day(), 2) + u'/' + Digits(d.year(), 4);
}

QString DateTimeToMdy(const QDateTime& dt) {
  return DateToMdy(dt.date()) + u' ' + Hms(dt.isValid() ? dt.time() : QTime(0, 0));
}

TklFecha::TklFecha() : clfecha(Zero()) {}

QDateTime TklFecha::Zero() { return AtMidnight(ZeroDate()); }

void TklFecha::SetAsDateTime(const QDateTime& v) { clfecha = v.isValid() ? v : Zero(); }

void TklFecha::SetAsDate(const QDate& v) { clfecha = v.isValid() ? AtMidnight(v) : Zero(); }

QString TklFecha::AsDdMmAaaa() const { return Digits(Dia(), 2) + Digits(Mes(), 2) + Digits(Ano(), 4); }

void TklFecha::SetAsDdMmAaaa(const QString& s) {
  // Numeric but impossible pieces such as "31022020" make an invalid QDate, which SetAsDate stores
  // as the zero date without throwing.
  const int d = ToInt(s.mid(0, 2)), m = ToInt(s.mid(2, 2)), y = ToInt(s.mid(4, 4));
  SetAsDate(QDate(y, m, d));
}

QString TklFecha::AsAaaaMmDd() const { return Digits(Ano(), 4) + Digits(Mes(), 2) + Digits(Dia(), 2); }

void TklFecha::SetAsAaaaMmDd(const QString& s) {
  const int y = ToInt(s.mid(0, 4)), m = ToInt(s.mid(4, 2)), d = ToInt(s.mid(6, 2));
  SetAsDate(QDate(y, m, d));
}

void TklFecha::SetAsDiferencia(const QDateTime& desde, const QDateTime& hasta) {
  // Like a negative day count: whole days go back, the time of day is the absolute remainder.
  constexpr qint64 kDay = 24 * 3600 * 1000;
  const qint64 ms = desde.msecsTo(hasta);
  // Division truncates toward zero. When desde is 1.5 days after hasta, ms/kDay is -1 and the
  // remainder -12 h, giving 29/12/1899 12:00, and TiempoDelta reads "12 h". The whole days never
  // reach TiempoDelta.
  clfecha = QDateTime(ZeroDate().addDays(ms / kDay), QTime::fromMSecsSinceStartOfDay(int(std::llabs(ms % kDay))));
}

QDate TklFecha::SumaAnos(int anos) {
  const QDate d = clfecha.date();
  const int y = d.year() + anos;
  // The day is clamped to the target month, so 29/02/2024 plus one year gives 28/02/2025.
  SetAsDate(QDate(y, d.month(), std::min(d.day(), DaysIn(y, d.month()))));
  return clfecha.date();
}

QDate TklFecha::SumaMeses(int meses) {
  const QDate d = clfecha.date();
  // A month's last day stays a last day: 30/04 plus one month gives 31/05, and 31/01 gives the
  // last day of February.
  const bool last = d.day() == d.daysInMonth();
  int y = d.year(), m = d.month();
  AddMonths(y, m, meses);
  const int days = DaysIn(y, m);
  SetAsDate(QDate(y, m, last ? days : std::min(d.day(), days)));
  return clfecha.date();
}

QDateTime TklFecha::InicioDia() const { return AtMidnight(clfecha.date()); }

QDateTime TklFecha::FinDia() const { return QDateTime(clfecha.date(), QTime(23, 59, 59, 999)); }

QString TklFecha::FechaUSA() const {
  const QTime t = clfecha.time();
  // The time is written only when hours, minutes or seconds are non-zero; milliseconds alone do
  // not count.
  return t.hour() || t.minute() || t.second() ? DateTimeToMdy(clfecha) : DateToMdy(clfecha.date());
}

QString TklFecha::FechaUSADate() const { return DateToMdy(clfecha.date()); }

QString TklFecha::Asdd_mm_aaaa() const { return DateToDmy(clfecha.date()); }

QString TklFecha::yyyymmddhhmmss() const {
  return Digits(Ano(), 4) + u'/' + Digits(Mes(), 2) + u'/' + Digits(Dia(), 2) + u' ' + Hms(clfecha.time());
}

QString TklFecha::YYYYMMDD() const { return AsAaaaMmDd(); }

QString TklFecha::NomMes(int indice) const {
  int y = Ano(), m = Mes();
  AddMonths(y, m, indice);
  // indice counts months from the held one, so with month 12 and indice 1 this gives "enero", and
  // NomMesAno adds the following year.
  return QString::fromLatin1(kMeses[m - 1]);
}

QString TklFecha::NomMesAno(int indice) const {
  int y = Ano(), m = Mes();
  AddMonths(y, m, indice);
  return QString::fromLatin1(kMeses[m - 1]) + QStringLiteral(" de ") + QString::number(y);
}

QString TklFecha::TiempoDelta() const {
  const QTime t = clfecha.time();
  QString s;
  if (t.hour()) s += QString::number(t.hour()) + QStringLiteral(" h ");
  if (t.minute()) s += QString::number(t.minute()) + QStringLiteral(" m ");
  if (t.second()) s += QString::number(t.second()) + QStringLiteral(" s");
  // Zero parts are left out, so 1 h 0 m 5 s gives "1 h 5 s" and a zero time gives "". The trim
  // removes the space that a trailing "m " leaves.
  return s.trimmed();
}

QString NombreMes(int mes) {
  static const char* const kMeses[12] = {"Enero", "Febrero", "Marzo",      "Abril",   "Mayo",      "Junio",
                                         "Julio", "Agosto",  "Septiembre", "Octubre", "Noviembre", "Diciembre"};
  // Capitalised names, unlike the lower-case table that NomMes uses.
  return mes >= 1 && mes <= 12 ? QString::fromLatin1(kMeses[mes - 1]) : QString();
}
