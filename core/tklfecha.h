#pragma once
#include <QDateTime>
#include <QString>

// 30/12/1899 (the zero date) or an invalid date: the field holds no date.
bool IsNoDate(const QDate& d);

// Dates a user may type in any date field, birth dates and visit dates alike: 01/01/1900 to 31/12/2100.
bool FechaEnRango(const QDate& d);
// The message that refuses a typed date outside that range.
QString FechaFueraDeRango();

// SQL date literals and the display form, always with "/" and ":" whatever the locale.
// An invalid date is written as the zero date.
QString DateToDmy(const QDate& d);            // dd/mm/yyyy
QString DateToMdy(const QDate& d);            // mm/dd/yyyy
QString DateTimeToMdy(const QDateTime& dt);   // mm/dd/yyyy hh:nn:ss

// Date arithmetic and the fixed date texts of the system.
class TklFecha {
 public:
  TklFecha();

  static QDateTime Zero();  // 30/12/1899 00:00, "no date"

  QDateTime AsDateTime() const { return clfecha; }
  void SetAsDateTime(const QDateTime& v);
  QDate AsDate() const { return clfecha.date(); }
  void SetAsDate(const QDate& v);
  void SetAsDate(const QDateTime& v) { SetAsDate(v.date()); }
  QString AsDdMmAaaa() const;
  void SetAsDdMmAaaa(const QString& s);  // throws std::invalid_argument on a non-numeric piece
  QString AsAaaaMmDd() const;
  void SetAsAaaaMmDd(const QString& s);
  // Holds the difference hasta - desde, the way TiempoDelta reads it.
  void SetAsDiferencia(const QDateTime& desde, const QDateTime& hasta);

  QDate SumaAnos(int anos);
  QDate SumaMeses(int meses);

  int Dia() const { return clfecha.date().day(); }
  int Mes() const { return clfecha.date().month(); }
  int Ano() const { return clfecha.date().year(); }
  int Horas() const { return clfecha.time().hour(); }
  int Minutos() const { return clfecha.time().minute(); }
  int Segundos() const { return clfecha.time().second(); }

  QDateTime InicioDia() const;
  QDateTime FinDia() const;

  QString FechaUSA() const;
  QString FechaUSADate() const;
  QString Asdd_mm_aaaa() const;
  QString yyyymmddhhmmss() const;
  QString YYYYMMDD() const;
  QString NomMes(int indice) const;
  QString NomMesAno(int indice) const;
  QString TiempoDelta() const;

 private:
  QDateTime clfecha;
};

// "Enero" ... "Diciembre"; empty outside 1..12.
QString NombreMes(int mes);
