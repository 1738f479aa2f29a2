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

class TklDBEdFecha : public QLineEdit {
  Q_OBJECT
 public:
  explicit TklDBEdFecha(QWidget* parent = nullptr);

  void SetDataSource(db::DataSet* ds) { link_.SetDataSet(ds); }
  db::DataSet* DataSource() const { return link_.DataSet(); }
  void SetDataField(const QString& name) { link_.SetDataField(name); }
  const QString& DataField() const { return link_.DataField(); }
  void SetReadOnly(bool v) { link_.SetReadOnly(v); }
  bool ReadOnly() const { return link_.ReadOnly(); }
  db::DsField Field() const { return link_.Field(); }
  TklDataLink& DataLink() { return link_; }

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
  TklDataLink link_{this};
};
