#pragma once
// The data-aware date edit: shows the field as dd/mm/yyyy (empty for null or 30/12/1899) and
// writes 30/12/1899, never null, for an empty field. A date that cannot be read is refused on
// leaving the field (EFechaInvalid) and the focus stays.
#include <QLineEdit>
#include <stdexcept>

#include "core/widgets/tkldatalink.h"

class EFechaInvalid : public std::runtime_error {
 public:
  explicit EFechaInvalid(const QString& msg) : std::runtime_error(msg.toStdString()) {}
};

class TklDBEdFecha : public QLineEdit, public TklDBControl {
  Q_OBJECT
 public:
  explicit TklDBEdFecha(QWidget* parent = nullptr);

  QSize sizeHint() const override;

  // dd/mm/yyyy with blanks around the numbers allowed; a year of one or two digits falls within
  // 50 years of today. Throws EFechaInvalid, also for a date outside FechaEnRango.
  static QDate TextToDate(const QString& text);

 Q_SIGNALS:
  // The user's first change while the record is not being edited yet.
  void OnChange();

 protected:
  void focusInEvent(QFocusEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  void ShowField();
  void WriteField();
  void Edited();
};
