#pragma once
// References in template texts and the conditions of bands and objects. Values are only ever
// turned into text: nothing read from a template or a dataset is evaluated.
//
// References: [name] reads a variable, [DataSet."FIELD"] a field of a dataset's current row.
// "[<Page>]" reads as "[Page]". Brackets that hold neither, and references to unknown variables,
// datasets or fields, print as they are written.
//
// Conditions: comparisons of references, 'texts', numbers, true and false with = <> < > <= >=,
// joined by and, or, not and parentheses. A lone value is true when it is true, a number other
// than 0, or a text other than blank, "0", "false", "N" and "no". Comparing with '' tests
// whether the text is blank. A date compares with a date or a dd/mm/yyyy text by date.
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

#include "core/report/reportmodel.h"

namespace report {

class ValueSource {
 public:
  virtual ~ValueSource() = default;
  // False when the name is unknown.
  virtual bool Variable(const QString& name, QVariant& out) const = 0;
  virtual bool Field(const QString& dataSet, const QString& field, QVariant& out) const = 0;
};

struct TextPart {
  enum Kind : uint8_t { Literal, Variable, Field } kind = Literal;
  QString text;     // literal text, or the reference as written
  QString dataSet;  // Field
  QString name;     // variable or field name
};

struct ParsedText {
  std::vector<TextPart> parts;
  bool HasReferences() const;
  bool Uses(const QString& variable) const;  // e.g. "TotalPages"
};

ParsedText ParseText(const QString& text);
QString Expand(const ParsedText& text, const ValueSource& values, FormatKind format = FormatKind::None,
               const QString& mask = {});

// One value as text: dates dd/mm/yyyy, numbers with a decimal comma, blobs as their (rich) text.
QString ValueText(const QVariant& v, FormatKind format = FormatKind::None, const QString& mask = {});
// Date masks as the report templates store them: d dd ddd dddd m mm mmm mmmm yy yyyy h hh n nn s ss,
// text in quotes; m after h means minutes. Spanish day and month names.
QString FormatDateMask(const QDateTime& dt, const QString& mask);
// "#,##0.00" style masks: decimals after ".", thousands grouped when the mask has ",". Written
// with "." for thousands and "," for decimals.
QString FormatNumberMask(double v, const QString& mask);

class Condition {
 public:
  Condition();
  explicit Condition(const QString& text);
  ~Condition();
  Condition(Condition&&) noexcept;
  Condition& operator=(Condition&&) noexcept;
  bool IsEmpty() const { return !root_; }
  bool Uses(const QString& variable) const;
  // An empty or unreadable condition is true.
  bool Eval(const ValueSource& values) const;

  struct Node;

 private:
  std::unique_ptr<Node> root_;
};

bool IsTrue(const QVariant& v);

}  // namespace report
