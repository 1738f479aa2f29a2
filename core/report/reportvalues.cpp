/*
 * Splits report texts into literal parts and [references], fills them from a ValueSource, formats
 * values as text with date and number masks, and evaluates conditions. ParseText records each part
 * once; Expand replaces each reference with ValueText of its value, or puts its original bracket
 * text back when the source has none. Condition parses its text once, by recursive descent, into a
 * tree of Or, And, Not, Compare, Literal and Reference nodes, and Eval walks that tree on each
 * call, comparing numbers, then dates, then text. A blank condition and an unreadable one both
 * evaluate as true.
 */
#include "core/report/reportvalues.h"

#include <cmath>

#include "core/db/cp1252.h"
#include "core/richtext/rtf.h"
#include "core/texthelpers.h"

namespace report {

namespace {

bool IsIdentStart(QChar c) { return c.isLetter() || c == u'_'; }
bool IsIdentChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'#'; }

// The inside of one [...]; false when it is no reference.
bool ParseReference(QStringView inner, TextPart& part) {
  // Accepts Name, <Name>, Set.Field and Set."Field name"; e.g. Pedidos."Fecha de alta" gives a
  // Field with dataSet Pedidos and name Fecha de alta.
  inner = inner.trimmed();
  if (inner.size() >= 2 && inner.front() == u'<' && inner.back() == u'>') inner = inner.mid(1, inner.size() - 2).trimmed();
  if (inner.isEmpty() || !IsIdentStart(inner[0])) return false;
  qsizetype i = 1;
  while (i < inner.size() && IsIdentChar(inner[i])) ++i;
  const QStringView first = inner.left(i);
  if (i == inner.size()) {
    part.kind = TextPart::Variable;
    part.name = first.toString();
    return true;
  }
  if (inner[i] != u'.') return false;
  QStringView rest = inner.mid(i + 1);
  if (rest.size() >= 2 && rest.front() == u'"' && rest.back() == u'"') {
    rest = rest.mid(1, rest.size() - 2);
    // A quoted field name needs at least one character and no inner quote.
    if (rest.isEmpty() || rest.contains(u'"')) return false;
  } else {
    if (rest.isEmpty() || !IsIdentStart(rest[0])) return false;
    for (QChar c : rest)
      if (!IsIdentChar(c)) return false;
  }
  part.kind = TextPart::Field;
  part.dataSet = first.toString();
  part.name = rest.toString();
  return true;
}

// Indexed by dayOfWeek() - 1, as Qt counts Monday as 1.
const char* const kDays[] = {"lunes", "martes", "miércoles", "jueves", "viernes", "sábado", "domingo"};
const char* const kMonths[] = {"enero", "febrero", "marzo",   "abril",     "mayo",     "junio",
                               "julio", "agosto",  "septiembre", "octubre", "noviembre", "diciembre"};

QString Two(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

bool TextToNumber(const QString& text, double& out) {
  QString t = text.trimmed();
  if (t.isEmpty()) return false;
  // Decimal commas are read as points, e.g. "3,5" gives 3.5; "1.234,5" becomes "1.234.5" and is
  // not a number.
  t.replace(u',', u'.');
  bool ok = false;
  out = t.toDouble(&ok);
  return ok;
}

bool ToNumber(const QVariant& v, double& out) {
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: out = v.toDouble(); return true;
    case QMetaType::Bool: out = v.toBool() ? 1 : 0; return true;
    case QMetaType::QString: return TextToNumber(v.toString(), out);
    default: return false;
  }
}

// Dates and texts such as "05/03/2024" or "5/3/2024 9:30".
bool ToDateTime(const QVariant& v, QDateTime& out) {
  switch (v.typeId()) {
    case QMetaType::QDate: out = QDateTime(v.toDate(), QTime(0, 0)); return out.isValid();
    case QMetaType::QDateTime: out = v.toDateTime(); return out.isValid();
    case QMetaType::QString: break;
    default: return false;
  }
  // Spaces are collapsed first; the formats are tried from date only to date with seconds.
  const QString t = v.toString().simplified();
  static const char* const kFormats[] = {"d/M/yyyy", "d/M/yyyy H:mm", "d/M/yyyy H:mm:ss"};
  for (const char* f : kFormats) {
    out = QDateTime::fromString(t, QLatin1String(f));
    if (out.isValid()) return true;
  }
  return false;
}

}  // namespace

bool ParsedText::HasReferences() const {
  for (const TextPart& p : parts)
    if (p.kind != TextPart::Literal) return true;
  return false;
}

bool ParsedText::Uses(const QString& variable) const {
  for (const TextPart& p : parts)
    if (p.kind == TextPart::Variable && p.name.compare(variable, Qt::CaseInsensitive) == 0) return true;
  return false;
}

ParsedText ParseText(const QString& text) {
  ParsedText out;
  QString literal;
  qsizetype i = 0;
  while (i < text.size()) {
    const qsizetype open = text.indexOf(u'[', i);
    if (open < 0) break;
    const qsizetype close = text.indexOf(u']', open + 1);
    // With no further [, or no ] after it, the rest is copied as literal text.
    if (close < 0) break;
    TextPart ref;
    // In "a [x [y]" the inner "x [y" fails, so only "[" joins the literal and scanning resumes at
    // "x"; "[y]" then still becomes a reference.
    if (ParseReference(QStringView(text).mid(open + 1, close - open - 1), ref)) {
      literal += QStringView(text).mid(i, open - i);
      if (!literal.isEmpty()) out.parts.push_back({TextPart::Literal, literal, {}, {}});
      literal.clear();
      // The original bracket text is kept for Expand to put back when the reference has no value.
      ref.text = text.mid(open, close - open + 1);
      out.parts.push_back(std::move(ref));
      i = close + 1;
    } else {
      literal += QStringView(text).mid(i, open + 1 - i);
      i = open + 1;
    }
  }
  literal += QStringView(text).mid(i);
  if (!literal.isEmpty()) out.parts.push_back({TextPart::Literal, literal, {}, {}});
  return out;
}

QString Expand(const ParsedText& text, const ValueSource& values, FormatKind format, const QString& mask) {
  QString out;
  for (const TextPart& p : text.parts) {
    QVariant v;
    switch (p.kind) {
      case TextPart::Literal: out += p.text; break;
      case TextPart::Variable:
        // A reference the source cannot answer stays as written, e.g. "[Cliente]".
        if (values.Variable(p.name, v))
          out += ValueText(v, format, mask);
        else
          out += p.text;
        break;
      case TextPart::Field:
        if (values.Field(p.dataSet, p.name, v))
          out += ValueText(v, format, mask);
        else
          out += p.text;
        break;
    }
  }
  return out;
}

QString ValueText(const QVariant& v, FormatKind format, const QString& mask) {
  if (v.isNull() || !v.isValid()) return {};
  if (format == FormatKind::Date) {
    QDateTime dt;
    switch (v.typeId()) {
      case QMetaType::QDate: dt = QDateTime(v.toDate(), QTime(0, 0)); break;
      case QMetaType::QDateTime: dt = v.toDateTime(); break;
      // A bare time is placed on 1899-12-30 so only its time fields matter.
      case QMetaType::QTime: dt = QDateTime(QDate(1899, 12, 30), v.toTime()); break;
      default: break;
    }
    // The default mask is dd/mm/yyyy; values that give no valid date fall through to the plain
    // text below.
    if (dt.isValid()) return FormatDateMask(dt, mask.isEmpty() ? QStringLiteral("dd/mm/yyyy") : mask);
  } else if (format == FormatKind::Number && v.typeId() != QMetaType::QByteArray) {
    double d = 0;
    // Text that is no number, e.g. "abc", falls through and is shown as it is.
    if (ToNumber(v, d)) return FormatNumberMask(d, mask);
  }
  switch (v.typeId()) {
    case QMetaType::QString: return v.toString();
    case QMetaType::Double:
    case QMetaType::Float: {
      const double d = v.toDouble();
      // Shortest exact digits with a decimal comma, e.g. 2.5 gives "2,5" and 3.0 gives "3".
      return QString::number(d, 'f', QLocale::FloatingPointShortest).replace(u'.', u',');
    }
    case QMetaType::QDate: return FormatDateMask(QDateTime(v.toDate(), QTime(0, 0)), QStringLiteral("dd/mm/yyyy"));
    case QMetaType::QTime: return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime: {
      const QDateTime dt = v.toDateTime();
      // Midnight counts as no time, so a date-time at 00:00:00 shows the date alone.
      return FormatDateMask(dt, dt.time() == QTime(0, 0) ? QStringLiteral("dd/mm/yyyy") : QStringLiteral("dd/mm/yyyy hh:nn:ss"));
    }
    case QMetaType::QByteArray: {
      const QByteArray b = v.toByteArray();
      return IsRtf(b) ? RtfPlainText(b) : db::FromCp1252(b);
    }
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default: return v.toString();
  }
}

QString FormatDateMask(const QDateTime& dt, const QString& mask) {
  const QDate d = dt.date();
  const QTime t = dt.time();
  QString out;
  bool afterHour = false;
  qsizetype i = 0;
  // Length of the run of letter c from i, in either case.
  auto run = [&](QChar c) {
    qsizetype n = 0;
    while (i + n < mask.size() && mask[i + n].toLower() == c) ++n;
    return n;
  };
  while (i < mask.size()) {
    const QChar c = mask[i].toLower();
    // Quoted text is copied without its quotes up to the same quote character, or to the end when
    // unclosed; e.g. 'de' gives de.
    if (c == u'\'' || c == u'"') {
      const qsizetype end = mask.indexOf(mask[i], i + 1);
      out += mask.mid(i + 1, (end < 0 ? mask.size() : end) - i - 1);
      i = end < 0 ? mask.size() : end + 1;
      continue;
    }
    qsizetype n = 0;
    if (c == u'd') {
      n = run(c);
      if (n == 1) out += QString::number(d.day());
      else if (n == 2) out += Two(d.day());
      else if (n == 3) out += QString::fromUtf8(kDays[d.dayOfWeek() - 1]).left(3);
      else out += QString::fromUtf8(kDays[d.dayOfWeek() - 1]);
    } else if (c == u'm') {
      n = run(c);
      // Right after an hour run, m or mm mean minutes, so "hh:mm" at 9:07 gives 09:07 while
      // "dd/mm" gives the month; three or more m always give month names.
      if (afterHour && n <= 2) out += n == 1 ? QString::number(t.minute()) : Two(t.minute());
      else if (n == 1) out += QString::number(d.month());
      else if (n == 2) out += Two(d.month());
      else if (n == 3) out += QString::fromUtf8(kMonths[d.month() - 1]).left(3);
      else out += QString::fromUtf8(kMonths[d.month() - 1]);
      afterHour = false;
    } else if (c == u'y') {
      n = run(c);
      // One or two y give two digits (2024 gives 24), three or more the full year.
      out += n <= 2 ? Two(d.year() % 100) : QString::number(d.year());
    } else if (c == u'h') {
      n = run(c);
      out += n == 1 ? QString::number(t.hour()) : Two(t.hour());
      afterHour = true;
      // Skips the reset at the end of the loop, which would clear afterHour because h is a letter.
      i += n;
      continue;
    } else if (c == u'n') {
      n = run(c);
      out += n == 1 ? QString::number(t.minute()) : Two(t.minute());
    } else if (c == u's') {
      n = run(c);
      out += n == 1 ? QString::number(t.second()) : Two(t.second());
    } else {
      out += mask[i];
      // Other letters break the hour-minute pairing; punctuation such as ':' or a space does not.
      if (c.isLetter()) afterHour = false;
      ++i;
      continue;
    }
    if (c != u'm' && c.isLetter()) afterHour = false;
    i += n;
  }
  return out;
}

QString FormatNumberMask(double v, const QString& mask) {
  int decimals = 0;
  const qsizetype dot = mask.indexOf(u'.');
  // With no mask, whole numbers show no decimals and others two, grouped.
  if (mask.isEmpty()) {
    decimals = v == std::trunc(v) ? 0 : 2;
  } else if (dot >= 0) {
    // Decimals are the 0 or # right after the first point, e.g. "#,##0.00" gives 2 and "0.0" gives
    // 1; no point gives 0.
    for (qsizetype i = dot + 1; i < mask.size() && (mask[i] == u'0' || mask[i] == u'#'); ++i) ++decimals;
  }
  // Grouping is on when a comma comes before the point, or anywhere in a mask without one.
  const bool group = mask.isEmpty() || mask.left(dot < 0 ? mask.size() : dot).contains(u',');
  return FormatDecimal(v, decimals, group);
}

bool IsTrue(const QVariant& v) {
  if (v.isNull() || !v.isValid()) return false;
  double d = 0;
  if (v.typeId() == QMetaType::Bool) return v.toBool();
  if (v.typeId() != QMetaType::QString && ToNumber(v, d)) return d != 0;
  const QString t = ValueText(v).trimmed();
  if (t.isEmpty()) return false;
  // Non-empty text is true unless it is a zero number or reads false, n or no in any case, e.g.
  // "0,0" and "No" are false, "Sí" is true.
  if (TextToNumber(t, d)) return d != 0;
  return t.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0 && t.compare(QLatin1String("n"), Qt::CaseInsensitive) != 0 &&
         t.compare(QLatin1String("no"), Qt::CaseInsensitive) != 0;
}

// ---- Conditions ----

struct Condition::Node {
  // Or, And and Compare use both a and b, Not only a; op holds the comparison, with != stored as
  // <>.
  enum Kind : uint8_t { Or, And, Not, Compare, Literal, Reference } kind = Literal;
  QString op;
  QVariant literal;
  TextPart ref;
  std::unique_ptr<Node> a, b;
};

namespace {

using Node = Condition::Node;

// Precedence from loosest: or, and, not, comparison, primary; any failure returns nullptr, which
// each caller passes upward.
class ConditionParser {
 public:
  explicit ConditionParser(const QString& s) : s_(s) {}

  std::unique_ptr<Node> Parse() {
    auto n = Or();
    Skip();
    // The whole text must be used up; e.g. "a = b = c" stops before the second = and is rejected.
    if (!n || i_ < s_.size()) return nullptr;
    return n;
  }

 private:
  void Skip() {
    while (i_ < s_.size() && s_[i_].isSpace()) ++i_;
  }
  // Case-insensitive keyword that must not run into a name, so "order" is not read as or.
  bool Word(const char* w) {
    Skip();
    const qsizetype n = qsizetype(strlen(w));
    if (QStringView(s_).mid(i_, n).compare(QLatin1String(w), Qt::CaseInsensitive) != 0) return false;
    if (i_ + n < s_.size() && IsIdentChar(s_[i_ + n])) return false;
    i_ += n;
    return true;
  }
  std::unique_ptr<Node> Join(Node::Kind k, std::unique_ptr<Node> a, std::unique_ptr<Node> b) {
    if (!a || !b) return nullptr;
    auto n = std::make_unique<Node>();
    n->kind = k;
    n->a = std::move(a);
    n->b = std::move(b);
    return n;
  }
  std::unique_ptr<Node> Or() {
    auto n = And();
    while (n && Word("or")) n = Join(Node::Or, std::move(n), And());
    return n;
  }
  std::unique_ptr<Node> And() {
    auto n = Not();
    while (n && Word("and")) n = Join(Node::And, std::move(n), Not());
    return n;
  }
  std::unique_ptr<Node> Not() {
    if (Word("not")) {
      auto inner = Not();
      if (!inner) return nullptr;
      auto n = std::make_unique<Node>();
      n->kind = Node::Not;
      n->a = std::move(inner);
      return n;
    }
    return Compare();
  }
  std::unique_ptr<Node> Compare() {
    auto left = Primary();
    if (!left) return nullptr;
    Skip();
    // Two-character operators come first so "<=" is not read as "<" followed by "=".
    static const char* const kOps[] = {"<>", "!=", "<=", ">=", "=", "<", ">"};
    for (const char* op : kOps) {
      if (QStringView(s_).mid(i_).startsWith(QLatin1String(op))) {
        i_ += qsizetype(strlen(op));
        auto n = Join(Node::Compare, std::move(left), Primary());
        if (n) n->op = QString::fromLatin1(op) == u"!=" ? QStringLiteral("<>") : QString::fromLatin1(op);
        return n;
      }
    }
    return left;
  }
  std::unique_ptr<Node> Primary() {
    Skip();
    if (i_ >= s_.size()) return nullptr;
    auto n = std::make_unique<Node>();
    const QChar c = s_[i_];
    if (c == u'(') {
      ++i_;
      auto inner = Or();
      Skip();
      if (!inner || i_ >= s_.size() || s_[i_] != u')') return nullptr;
      ++i_;
      return inner;
    }
    if (c == u'[') {
      const qsizetype close = s_.indexOf(u']', i_);
      if (close < 0 || !ParseReference(QStringView(s_).mid(i_ + 1, close - i_ - 1), n->ref)) return nullptr;
      n->kind = Node::Reference;
      i_ = close + 1;
      return n;
    }
    if (c == u'\'' || c == u'"') {
      QString text;
      ++i_;
      while (true) {
        if (i_ >= s_.size()) return nullptr;
        // A doubled quote stands for one quote, e.g. 'it''s' gives it's; an unclosed string fails.
        if (s_[i_] == c) {
          if (i_ + 1 < s_.size() && s_[i_ + 1] == c) {
            text += c;
            i_ += 2;
            continue;
          }
          ++i_;
          break;
        }
        text += s_[i_++];
      }
      n->literal = text;
      return n;
    }
    // Digits, points and commas are taken together and read with a decimal comma allowed, e.g.
    // -1,5 gives -1.5; a lone - fails.
    if (c.isDigit() || c == u'-') {
      const qsizetype start = i_++;
      while (i_ < s_.size() && (s_[i_].isDigit() || s_[i_] == u'.' || s_[i_] == u',')) ++i_;
      double d = 0;
      if (!TextToNumber(s_.mid(start, i_ - start), d)) return nullptr;
      n->literal = d;
      return n;
    }
    if (IsIdentStart(c)) {
      if (Word("true")) {
        n->literal = true;
        return n;
      }
      if (Word("false")) {
        n->literal = false;
        return n;
      }
      // Any other word is a reference without brackets, e.g. Pedidos.Total, taken up to the first
      // character that is no name character, point or quote.
      const qsizetype start = i_;
      while (i_ < s_.size() && (IsIdentChar(s_[i_]) || s_[i_] == u'.' || s_[i_] == u'"')) ++i_;
      if (!ParseReference(QStringView(s_).mid(start, i_ - start), n->ref)) return nullptr;
      n->kind = Node::Reference;
      return n;
    }
    return nullptr;
  }

  // A reference: the parser must not outlive the text it was built from.
  const QString& s_;
  qsizetype i_ = 0;
};

// A failed lookup leaves v invalid, which IsTrue and ValueText treat as empty.
QVariant NodeValue(const Node& n, const ValueSource& values) {
  if (n.kind == Node::Literal) return n.literal;
  QVariant v;
  if (n.ref.kind == TextPart::Variable)
    values.Variable(n.ref.name, v);
  else
    values.Field(n.ref.dataSet, n.ref.name, v);
  return v;
}

bool EmptyText(const Node& n) {
  return n.kind == Node::Literal && n.literal.typeId() == QMetaType::QString && n.literal.toString().isEmpty();
}

bool EvalNode(const Node& n, const ValueSource& values) {
  switch (n.kind) {
    case Node::Or: return EvalNode(*n.a, values) || EvalNode(*n.b, values);
    case Node::And: return EvalNode(*n.a, values) && EvalNode(*n.b, values);
    case Node::Not: return !EvalNode(*n.a, values);
    case Node::Literal:
    case Node::Reference: return IsTrue(NodeValue(n, values));
    case Node::Compare: break;
  }
  int cmp = 0;
  // Against an empty string, the result depends only on whether the other side's text is blank
  // after trimming, so a missing value equals ''.
  if (EmptyText(*n.a) || EmptyText(*n.b)) {
    const Node& other = EmptyText(*n.a) ? *n.b : *n.a;
    cmp = ValueText(NodeValue(other, values)).trimmed().isEmpty() ? 0 : 1;
  } else {
    const QVariant a = NodeValue(*n.a, values), b = NodeValue(*n.b, values);
    double x = 0, y = 0;
    QDateTime p, q;
    // Numbers first, then dates, then text, each only when both sides convert; e.g. "10" and 9
    // compare as numbers, "10" and "abc" as case-sensitive text.
    if (ToNumber(a, x) && ToNumber(b, y))
      cmp = x < y ? -1 : (x > y ? 1 : 0);
    else if (ToDateTime(a, p) && ToDateTime(b, q))
      cmp = p < q ? -1 : (p > q ? 1 : 0);
    else
      cmp = ValueText(a).compare(ValueText(b));
  }
  if (n.op == u"=") return cmp == 0;
  if (n.op == u"<>") return cmp != 0;
  if (n.op == u"<") return cmp < 0;
  if (n.op == u">") return cmp > 0;
  if (n.op == u"<=") return cmp <= 0;
  // The last case is >=, as the parser stores only six operators.
  return cmp >= 0;
}

bool NodeUses(const Node* n, const QString& variable) {
  if (!n) return false;
  // Variables match by name in any case; field references never match.
  if (n->kind == Node::Reference && n->ref.kind == TextPart::Variable && n->ref.name.compare(variable, Qt::CaseInsensitive) == 0)
    return true;
  return NodeUses(n->a.get(), variable) || NodeUses(n->b.get(), variable);
}

}  // namespace

Condition::Condition(const QString& text) {
  if (text.trimmed().isEmpty()) return;
  // An unreadable text becomes a literal true node, which IsTrue passes.
  root_ = ConditionParser(text).Parse();
  if (!root_) {  // unreadable: shown
    root_ = std::make_unique<Node>();
    root_->literal = true;
  }
}

Condition::Condition() = default;
Condition::~Condition() = default;
Condition::Condition(Condition&&) noexcept = default;
Condition& Condition::operator=(Condition&&) noexcept = default;

bool Condition::Uses(const QString& variable) const { return NodeUses(root_.get(), variable); }

// No tree means true; otherwise the tree is walked against values on each call.
bool Condition::Eval(const ValueSource& values) const { return !root_ || EvalNode(*root_, values); }

}  // namespace report
