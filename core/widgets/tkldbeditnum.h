#pragma once
// The data-aware numeric edit: TklEditNum's key rules and readers over a field of a DataSet.
// AsCurrency is Value, not rounded.
#include <QLineEdit>

#include "core/widgets/tkldatalink.h"

class TklDBEditNum : public QLineEdit, public TklDBControl {
  Q_OBJECT
  Q_PROPERTY(int Decimales READ Decimales WRITE SetDecimales)
 public:
  explicit TklDBEditNum(QWidget* parent = nullptr);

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
  int decimales_ = 0;
};
