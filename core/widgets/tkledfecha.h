#pragma once
// A masked edit for a date typed as dd/mm/yyyy; an empty field means no date (30/12/1899).
// The date is taken when the user leaves the field: an impossible one, or one outside FechaEnRango,
// is refused with a message and the focus stays.
#include <QDateTime>
#include <QLineEdit>

class TklEdFecha : public QLineEdit {
  Q_OBJECT
 public:
  explicit TklEdFecha(QWidget* parent = nullptr);

  // The date of the last exit, or the last one written.
  QDateTime AsDateTime() const { return fecha_; }
  QDate AsDate() const { return fecha_.date(); }
  void SetAsDate(const QDateTime& v);
  void SetAsDate(const QDate& v) { SetAsDate(QDateTime(v, QTime(0, 0))); }

  QSize sizeHint() const override;

  // Shared with TklDBEdFecha: day, month and year typed in the mask, each 0 when not a number;
  // false when nothing was typed.
  static bool TypedParts(const QString& displayText, int& dia, int& mes, int& ano);
  // After a click: in a field with nothing typed the caret goes to the first digit.
  static void CaretAlInicioSiVacia(QLineEdit* e);

 Q_SIGNALS:
  void OnExit();  // the user left the field with a valid date or none

 protected:
  void focusOutEvent(QFocusEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  QDateTime fecha_;
};
