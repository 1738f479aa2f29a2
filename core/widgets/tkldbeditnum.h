#pragma once
// The data-aware numeric edit: TklEditNum's key rules and readers over a field of a DataSet.
// AsCurrency is Value, not rounded.
#include <QLineEdit>

#include "core/widgets/tkldatalink.h"

class TklDBEditNum : public QLineEdit {
  Q_OBJECT
  Q_PROPERTY(int Decimales READ Decimales WRITE SetDecimales)
 public:
  explicit TklDBEditNum(QWidget* parent = nullptr);

  void SetDataSource(db::DataSet* ds) { link_.SetDataSet(ds); }
  db::DataSet* DataSource() const { return link_.DataSet(); }
  void SetDataField(const QString& name) { link_.SetDataField(name); }
  const QString& DataField() const { return link_.DataField(); }
  void SetReadOnly(bool v) { link_.SetReadOnly(v); }
  bool ReadOnly() const { return link_.ReadOnly(); }
  db::DsField Field() const { return link_.Field(); }
  TklDataLink& DataLink() { return link_; }

  int Decimales() const { return decimales_; }
  void SetDecimales(int d) { decimales_ = d; }

  // Reading throws std::invalid_argument when the text is not a number.
  double Value() const;
  void SetValue(double v);
  double AsCurrency() const { return Value(); }
  void SetAsCurrency(double v) { SetValue(v); }
  int AsInteger() const;
  void SetAsInteger(int v);

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void ShowField();
  void WriteField();
  void SetTextByCode(const QString& t);
  TklDataLink link_{this};
  int decimales_ = 0;
};
