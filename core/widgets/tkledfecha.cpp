/*
 * A date edit whose text is held to dd/mm/yyyy by an input mask. The typed date is parsed when the
 * user leaves the field, checked and kept in fecha_, and OnExit is emitted only when it is
 * accepted. SetAsDate goes the other way, showing a no-date value as an empty field.
 */
#include "core/widgets/tkledfecha.h"

#include <QFocusEvent>
#include <QTimer>

#include "core/msgbox.h"
#include "core/tklfecha.h"

TklEdFecha::TklEdFecha(QWidget* parent) : QLineEdit(parent), fecha_(TklFecha::Zero()) {
  // '9' takes a digit and '_' shows the unfilled places.
  setInputMask(QStringLiteral("99/99/9999;_"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  resize(81, sizeHint().height());
}

QSize TklEdFecha::sizeHint() const { return {81, QLineEdit::sizeHint().height()}; }

void TklEdFecha::SetAsDate(const QDateTime& v) {
  fecha_ = v;
  setText(IsNoDate(v.date()) ? QString() : v.date().toString(QStringLiteral("dd/MM/yyyy")));
}

bool TklEdFecha::TypedParts(const QString& displayText, int& dia, int& mes, int& ano) {
  QString digits = displayText;
  // The 8 remaining characters are dd, mm and yyyy; e.g. "_1/03/2024" becomes " 1032024", giving
  // 1, 3 and 2024.
  digits.remove(QLatin1Char('/')).replace(QLatin1Char('_'), QLatin1Char(' '));
  if (digits.trimmed().isEmpty()) return false;
  // A piece may start with blanks; anything else that is no digit makes it 0.
  auto piece = [&](int from, int len) {
    QString p = digits.mid(from, len);
    while (p.startsWith(QLatin1Char(' '))) p.remove(0, 1);
    if (p.isEmpty()) return 0;
    for (QChar c : p)
      if (!c.isDigit()) return 0;
    return p.toInt();
  };
  dia = piece(0, 2);
  mes = piece(2, 2);
  ano = piece(4, 4);
  return true;
}

void TklEdFecha::CaretAlInicioSiVacia(QLineEdit* e) {
  int d = 0, m = 0, y = 0;
  if (!TypedParts(e->displayText(), d, m, y)) e->setCursorPosition(0);
}

void TklEdFecha::mousePressEvent(QMouseEvent* e) {
  QLineEdit::mousePressEvent(e);
  CaretAlInicioSiVacia(this);
}

void TklEdFecha::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  // Focus lost to a popup or to another window does not check the date.
  if (e->reason() == Qt::PopupFocusReason || e->reason() == Qt::ActiveWindowFocusReason) return;
  int d = 0, m = 0, y = 0;
  if (TypedParts(displayText(), d, m, y)) {
    const QDate date(y, m, d);
    // A blank or partly typed year reads 0 and is refused here.
    const bool valida = y >= 1 && date.isValid();
    if (!valida || !FechaEnRango(date)) {
      MsgError(valida ? FechaFueraDeRango() : QStringLiteral("La fecha introducida no es una fecha valida."));
      // Deferred so the focus is taken back after the current focus change has finished.
      QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
      return;
    }
    fecha_ = QDateTime(date, QTime(0, 0));
  } else {
    // An empty field clears the date and still emits OnExit.
    fecha_ = TklFecha::Zero();
  }
  Q_EMIT OnExit();
}
