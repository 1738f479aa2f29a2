#pragma once
// A single-line edit for numbers with a set count of decimals and "," as decimal separator.
// Value is money with four decimals; AsCurrency rounds it to Decimales (halves to even).
#include <QKeyEvent>
#include <QLineEdit>
#include <optional>

class TklEditNum : public QLineEdit {
  Q_OBJECT
  Q_PROPERTY(int Decimales READ Decimales WRITE SetDecimales)
 public:
  explicit TklEditNum(QWidget* parent = nullptr);

  int Decimales() const { return decimales_; }
  void SetDecimales(int d) { decimales_ = d; }

  // Reading throws std::invalid_argument when the text is not a number (a lone "-" or ",").
  double Value() const;
  void SetValue(double v);
  double AsCurrency() const;
  void SetAsCurrency(double v) { SetValue(v); }
  int AsInteger() const;
  void SetAsInteger(int v);

  // Shared with TklDBEditNum.
  // Whether a typed character may go in (c may become ","); a refusal beeps.
  static bool FilterKey(const QLineEdit& e, int decimales, QChar& c);
  // The key event with its character filtered: nullptr when refused, else e or `replaced`.
  static QKeyEvent* FilterKeyEvent(const QLineEdit& e, int decimales, QKeyEvent* ev, std::optional<QKeyEvent>& replaced);
  // The text as ten-thousandths: 0 when blank, else throws std::invalid_argument.
  static qint64 TextToX4(const QString& text);
  static QString X4ToText(qint64 x4);  // shortest form: 12,5
  static qint64 DoubleToX4(double v);
  static int TextToInt(const QString& text);
  static qint64 RoundX4(qint64 x4, int decimales);  // halves to the even neighbour

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  int decimales_ = 0;
};
