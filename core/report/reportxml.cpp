/*
 * Converts a ReportTemplate to and from XML and loads or saves it as a file. Writing walks the
 * template, then its pages, bands and objects. A Writer leaves out each attribute that equals the
 * value of a default-constructed model object. Reading mirrors this through Attrs: absent or
 * unreadable attributes take those defaults, numbers are clamped to fixed ranges, and unknown
 * elements are skipped with their contents. Enum and flag attributes go through the same name
 * tables in both directions, so what is written reads back; names are matched without regard to
 * case when read.
 */
#include "core/report/reportxml.h"

#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "core/filehelpers.h"

namespace report {

namespace {

// Pairs of a value and its attribute spelling, searched linearly in both directions.
template <class E>
using Names = std::initializer_list<std::pair<E, const char*>>;

const Names<ObjectType> kObjectTypes = {{ObjectType::Text, "Text"},       {ObjectType::RichText, "RichText"},
                                        {ObjectType::Picture, "Picture"}, {ObjectType::Line, "Line"},
                                        {ObjectType::Shape, "Shape"},     {ObjectType::Barcode, "Barcode"},
                                        {ObjectType::Chart, "Chart"}};
const Names<BandType> kBandTypes = {{BandType::PageHeader, "PageHeader"},   {BandType::MasterData, "MasterData"},
                                    {BandType::GroupHeader, "GroupHeader"}, {BandType::GroupFooter, "GroupFooter"},
                                    {BandType::Child, "Child"},             {BandType::Summary, "Summary"},
                                    {BandType::PageFooter, "PageFooter"}};
const Names<HAlign> kHAligns = {
    {HAlign::Left, "Left"}, {HAlign::Center, "Center"}, {HAlign::Right, "Right"}, {HAlign::Justify, "Justify"}};
const Names<VAlign> kVAligns = {{VAlign::Top, "Top"}, {VAlign::Center, "Center"}, {VAlign::Bottom, "Bottom"}};
const Names<LineStyle> kLineStyles = {{LineStyle::Solid, "Solid"}, {LineStyle::Dash, "Dash"}, {LineStyle::Dot, "Dot"}};
const Names<ShapeKind> kShapes = {
    {ShapeKind::Rectangle, "Rectangle"}, {ShapeKind::RoundRect, "RoundRect"}, {ShapeKind::Ellipse, "Ellipse"}};
const Names<Symbology> kSymbologies = {{Symbology::Code128, "Code128"}, {Symbology::Ean, "EAN"}};
const Names<FormatKind> kFormats = {{FormatKind::None, "None"}, {FormatKind::Date, "Date"}, {FormatKind::Number, "Number"}};
// These two tables hold bit flags rather than enum values, so they are written and read as
// comma-separated lists by FlagsText and FlagsValue.
const Names<int> kFrameSides = {{fsLeft, "Left"}, {fsTop, "Top"}, {fsRight, "Right"}, {fsBottom, "Bottom"}};
const Names<int> kFontStyles = {{fnBold, "Bold"}, {fnItalic, "Italic"}, {fnUnderline, "Underline"}, {fnStrikeOut, "StrikeOut"}};

// Gives an empty string when v has no entry in the table.
template <class E>
QString NameOf(const Names<E>& names, E v) {
  for (const auto& [e, n] : names)
    if (e == v) return QString::fromLatin1(n);
  return {};
}

// Text with no match gives def, so a misspelled value reads as the model default instead of
// failing the read.
template <class E>
E ValueOf(const Names<E>& names, QStringView text, E def) {
  for (const auto& [e, n] : names)
    if (text.compare(QLatin1String(n), Qt::CaseInsensitive) == 0) return e;
  return def;
}

// With all set and every bit present, the result is "All". Otherwise the names of the set bits
// come in table order, e.g. fsLeft|fsTop gives "Left,Top". Bits not in the table are dropped, and
// zero gives an empty string.
QString FlagsText(const Names<int>& names, int flags, int all = 0) {
  if (all && flags == all) return QStringLiteral("All");
  QStringList parts;
  for (const auto& [f, n] : names)
    if (flags & f) parts << QString::fromLatin1(n);
  return parts.join(u',');
}

// ORs every part that is recognised. Parts are trimmed, so "Left, Top" reads the same as
// "Left,Top". Unknown parts are ignored. "All" counts only when all is nonzero, so font styles
// never accept it.
int FlagsValue(const Names<int>& names, QStringView text, int all = 0) {
  int flags = 0;
  for (QStringView part : text.split(u',')) {
    part = part.trimmed();
    if (all && part.compare(QLatin1String("All"), Qt::CaseInsensitive) == 0) flags |= all;
    for (const auto& [f, n] : names)
      if (part.compare(QLatin1String(n), Qt::CaseInsensitive) == 0) flags |= f;
  }
  return flags;
}

// Shortest text that reads back as the same double.
QString Num(double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); }
QString Bool(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
// Opaque colours are written as #rrggbb and the rest as #aarrggbb; QColor::fromString in
// Attrs::Col reads both forms back.
QString Color(const QColor& c) { return c.alpha() == 255 ? c.name(QColor::HexRgb) : c.name(QColor::HexArgb); }

// Attributes are written only when they differ from the default.
class Writer {
 public:
  // Keeps a reference to the stream, so a Writer must not outlive it.
  explicit Writer(QXmlStreamWriter& w) : w_(w) {}
  void Str(const char* name, const QString& v, const QString& def = {}) {
    if (v != def) w_.writeAttribute(QLatin1String(name), v);
  }
  void Dbl(const char* name, double v, double def) {
    if (v != def) w_.writeAttribute(QLatin1String(name), Num(v));
  }
  void DblAlways(const char* name, double v) { w_.writeAttribute(QLatin1String(name), Num(v)); }
  void Int(const char* name, int v, int def) {
    if (v != def) w_.writeAttribute(QLatin1String(name), QString::number(v));
  }
  void Flag(const char* name, bool v, bool def) {
    if (v != def) w_.writeAttribute(QLatin1String(name), Bool(v));
  }
  void Col(const char* name, const QColor& v, const QColor& def) {
    // An invalid colour is never written, so it reads back as the default.
    if (v != def && v.isValid()) w_.writeAttribute(QLatin1String(name), Color(v));
  }
  template <class E>
  void Enum(const char* name, const Names<E>& names, E v, E def) {
    if (v != def) w_.writeAttribute(QLatin1String(name), NameOf(names, v));
  }
  // Element content; carriage returns as references so that they survive reading.
  void Content(const QString& text) {
    // Writes each run of text between carriage returns as characters and each \r as a &#13;
    // reference. The loop runs up to i == size so that the last run is flushed. For example,
    // "a\rb" becomes "a", &#13;, "b". A literal CR would be turned into LF by XML line-end
    // normalisation on reading.
    qsizetype from = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
      if (i < text.size() && text[i] != u'\r') continue;
      if (i > from) w_.writeCharacters(text.mid(from, i - from));
      if (i < text.size()) w_.writeEntityReference(QStringLiteral("#13"));
      from = i + 1;
    }
  }

 private:
  QXmlStreamWriter& w_;
};

// The element is named after the object type, and the default object d is the baseline for leaving
// attributes out. An object without text is written as an empty element, so an end element is
// written only in the text case.
void WriteObject(QXmlStreamWriter& w, const ReportObject& o) {
  static const ReportObject d;
  const QString element = NameOf(kObjectTypes, o.type);
  if (o.text.isEmpty())
    w.writeEmptyElement(element);
  else
    w.writeStartElement(element);
  Writer a(w);
  a.Str("Name", o.name);
  // Geometry is written even when it is zero.
  a.DblAlways("Left", o.left);
  a.DblAlways("Top", o.top);
  a.DblAlways("Width", o.width);
  a.DblAlways("Height", o.height);
  a.Str("Visible", o.visible);
  a.Flag("Stretch", o.stretch, d.stretch);
  a.Flag("Shift", o.shift, d.shift);
  a.Str("DataSet", o.dataSet);
  a.Str("Field", o.field);
  a.Str("File", o.file);
  a.Str("FontName", o.fontName, d.fontName);
  a.Dbl("FontSize", o.fontSize, d.fontSize);
  // Written without "All", because FlagsText gets no all mask here.
  if (o.fontStyle != d.fontStyle) a.Str("FontStyle", FlagsText(kFontStyles, o.fontStyle));
  a.Col("Color", o.color, d.color);
  a.Enum("HAlign", kHAligns, o.hAlign, d.hAlign);
  a.Enum("VAlign", kVAligns, o.vAlign, d.vAlign);
  a.Flag("WordWrap", o.wordWrap, d.wordWrap);
  a.Int("Rotation", o.rotation, d.rotation);
  a.Enum("Format", kFormats, o.format, d.format);
  a.Str("FormatText", o.formatText);
  // Passing fsAll makes a full frame come out as "All".
  if (o.frame != d.frame) a.Str("Frame", FlagsText(kFrameSides, o.frame, fsAll));
  a.Dbl("FrameWidth", o.frameWidth, d.frameWidth);
  a.Col("FrameColor", o.frameColor, d.frameColor);
  a.Col("Fill", o.fill, d.fill);
  a.Flag("KeepAspect", o.keepAspect, d.keepAspect);
  a.Flag("Center", o.center, d.center);
  a.Flag("Transparent", o.transparent, d.transparent);
  a.Dbl("LineWidth", o.lineWidth, d.lineWidth);
  a.Enum("LineStyle", kLineStyles, o.lineStyle, d.lineStyle);
  a.Enum("Shape", kShapes, o.shape, d.shape);
  a.Enum("Symbology", kSymbologies, o.symbology, d.symbology);
  a.Flag("ShowText", o.showText, d.showText);
  // The raw bytes are stored as base64; ReadObject decodes them with QByteArray::fromBase64.
  if (!o.data.isEmpty()) w.writeAttribute(QStringLiteral("Data"), QString::fromLatin1(o.data.toBase64()));
  // Every attribute has to be written before the content, because writing characters closes the
  // start tag.
  if (!o.text.isEmpty()) {
    a.Content(o.text);
    w.writeEndElement();
  }
}

void WriteBand(QXmlStreamWriter& w, const ReportBand& b) {
  static const ReportBand d;
  w.writeStartElement(QStringLiteral("Band"));
  Writer a(w);
  // The type is written even when it equals the default, so each band names its kind.
  w.writeAttribute(QStringLiteral("Type"), NameOf(kBandTypes, b.type));
  a.Str("Name", b.name);
  a.DblAlways("Height", b.height);
  a.Str("DataSet", b.dataSet);
  a.Str("Condition", b.condition);
  a.Str("Visible", b.visible);
  a.Str("Child", b.child);
  a.Flag("PrintChildIfInvisible", b.printChildIfInvisible, d.printChildIfInvisible);
  a.Flag("StartNewPage", b.startNewPage, d.startNewPage);
  a.Flag("AllowSplit", b.allowSplit, d.allowSplit);
  a.Flag("PrintOnFirstPage", b.printOnFirstPage, d.printOnFirstPage);
  a.Flag("PrintOnLastPage", b.printOnLastPage, d.printOnLastPage);
  for (const ReportObject& o : b.objects) WriteObject(w, o);
  w.writeEndElement();
}

void WritePage(QXmlStreamWriter& w, const ReportPage& p) {
  w.writeStartElement(QStringLiteral("Page"));
  Writer a(w);
  a.Str("Name", p.name);
  a.DblAlways("Width", p.width);
  a.DblAlways("Height", p.height);
  // Orientation is written only for landscape, and ReadPage reads its absence as portrait.
  if (p.landscape) w.writeAttribute(QStringLiteral("Orientation"), QStringLiteral("Landscape"));
  a.DblAlways("LeftMargin", p.leftMargin);
  a.DblAlways("TopMargin", p.topMargin);
  a.DblAlways("RightMargin", p.rightMargin);
  a.DblAlways("BottomMargin", p.bottomMargin);
  for (const ReportBand& b : p.bands) WriteBand(w, b);
  w.writeEndElement();
}

// ---- Reading ----

// The largest sizes and positions a template may hold (mm), font sizes (pt) and line widths (pt).
constexpr double kMaxMm = 2000, kMaxPt = 200, kMaxLinePt = 20;

// Holds a copy of the element's attributes, taken before the reader moves on. Reading children or
// text moves the reader off the start element, and after that attributes() no longer returns these
// values.
class Attrs {
 public:
  explicit Attrs(QXmlStreamAttributes a) : a_(std::move(a)) {}
  bool Has(const char* name) const { return a_.hasAttribute(QLatin1String(name)); }
  QString Str(const char* name, const QString& def = {}) const {
    return Has(name) ? a_.value(QLatin1String(name)).toString() : def;
  }
  // A number that is not finite reads as absent; one out of [lo, hi] as the nearest end.
  double Dbl(const char* name, double def, double lo, double hi) const {
    // For example, Width="5000" with hi 2000 reads as 2000, and "abc" or "inf" reads as def.
    if (!Has(name)) return def;
    bool ok = false;
    const double v = a_.value(QLatin1String(name)).toDouble(&ok);
    return ok && std::isfinite(v) ? std::clamp(v, lo, hi) : def;
  }
  // No range is applied; text that does not parse reads as def.
  int Int(const char* name, int def) const {
    if (!Has(name)) return def;
    bool ok = false;
    const int v = a_.value(QLatin1String(name)).toInt(&ok);
    return ok ? v : def;
  }
  // Only "true" in any case, or "1", reads as true. Any other value that is present, "yes"
  // included, reads as false rather than as the default.
  bool Flag(const char* name, bool def) const {
    if (!Has(name)) return def;
    const QStringView v = a_.value(QLatin1String(name));
    return v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || v == u"1";
  }
  // Colour text that QColor cannot parse falls back to def.
  QColor Col(const char* name, const QColor& def) const {
    if (!Has(name)) return def;
    const QColor c = QColor::fromString(a_.value(QLatin1String(name)));
    return c.isValid() ? c : def;
  }
  template <class E>
  E Enum(const char* name, const Names<E>& names, E def) const {
    return Has(name) ? ValueOf(names, a_.value(QLatin1String(name)), def) : def;
  }

 private:
  const QXmlStreamAttributes a_;
};

// Reads the attributes first, then the element text. readElementText consumes up to the end
// element, so the attributes must be read before it. Child elements inside an object are skipped.
// Returns false only when the XML reader reports an error.
bool ReadObject(QXmlStreamReader& r, ObjectType type, ReportObject& o) {
  static const ReportObject d;
  const Attrs a(r.attributes());
  o.type = type;
  o.name = a.Str("Name");
  // Positions may be negative, within ±kMaxMm.
  o.left = a.Dbl("Left", 0, -kMaxMm, kMaxMm);
  o.top = a.Dbl("Top", 0, -kMaxMm, kMaxMm);
  o.width = a.Dbl("Width", 0, -kMaxMm, kMaxMm);
  o.height = a.Dbl("Height", 0, -kMaxMm, kMaxMm);
  o.visible = a.Str("Visible");
  o.stretch = a.Flag("Stretch", d.stretch);
  o.shift = a.Flag("Shift", d.shift);
  o.dataSet = a.Str("DataSet");
  o.field = a.Str("Field");
  o.file = a.Str("File");
  o.fontName = a.Str("FontName", d.fontName);
  // Font sizes are kept between 1 pt and kMaxPt.
  o.fontSize = a.Dbl("FontSize", d.fontSize, 1, kMaxPt);
  // When FontStyle is present but empty or unknown, the style is 0, not the default.
  o.fontStyle = a.Has("FontStyle") ? FlagsValue(kFontStyles, a.Str("FontStyle")) : d.fontStyle;
  o.color = a.Col("Color", d.color);
  o.hAlign = a.Enum("HAlign", kHAligns, d.hAlign);
  o.vAlign = a.Enum("VAlign", kVAligns, d.vAlign);
  o.wordWrap = a.Flag("WordWrap", d.wordWrap);
  o.rotation = a.Int("Rotation", d.rotation);
  o.format = a.Enum("Format", kFormats, d.format);
  o.formatText = a.Str("FormatText");
  // As with FontStyle, an empty or unrecognised Frame gives no sides.
  o.frame = a.Has("Frame") ? FlagsValue(kFrameSides, a.Str("Frame"), fsAll) : d.frame;
  o.frameWidth = a.Dbl("FrameWidth", d.frameWidth, 0, kMaxLinePt);
  o.frameColor = a.Col("FrameColor", d.frameColor);
  o.fill = a.Col("Fill", d.fill);
  o.keepAspect = a.Flag("KeepAspect", d.keepAspect);
  o.center = a.Flag("Center", d.center);
  o.transparent = a.Flag("Transparent", d.transparent);
  o.lineWidth = a.Dbl("LineWidth", d.lineWidth, 0, kMaxLinePt);
  o.lineStyle = a.Enum("LineStyle", kLineStyles, d.lineStyle);
  o.shape = a.Enum("Shape", kShapes, d.shape);
  o.symbology = a.Enum("Symbology", kSymbologies, d.symbology);
  o.showText = a.Flag("ShowText", d.showText);
  if (a.Has("Data")) o.data = QByteArray::fromBase64(a.Str("Data").toLatin1());
  // Consumes the element up to its end tag, leaving the reader positioned for the caller's next
  // readNextStartElement.
  o.text = r.readElementText(QXmlStreamReader::SkipChildElements);
  return !r.hasError();
}

// Objects are recognised by an exact element name from kObjectTypes; this is case-sensitive,
// unlike attribute values. Other child elements are skipped with their subtree. The first object
// that fails ends the read with false, leaving b partly filled.
bool ReadBand(QXmlStreamReader& r, ReportBand& b) {
  static const ReportBand d;
  const Attrs a(r.attributes());
  b.type = a.Enum("Type", kBandTypes, d.type);
  b.name = a.Str("Name");
  b.height = a.Dbl("Height", 0, 0, kMaxMm);
  b.dataSet = a.Str("DataSet");
  b.condition = a.Str("Condition");
  b.visible = a.Str("Visible");
  b.child = a.Str("Child");
  b.printChildIfInvisible = a.Flag("PrintChildIfInvisible", d.printChildIfInvisible);
  b.startNewPage = a.Flag("StartNewPage", d.startNewPage);
  b.allowSplit = a.Flag("AllowSplit", d.allowSplit);
  b.printOnFirstPage = a.Flag("PrintOnFirstPage", d.printOnFirstPage);
  b.printOnLastPage = a.Flag("PrintOnLastPage", d.printOnLastPage);
  // readNextStartElement returns false at the band's end tag, so the loop stays inside this band.
  while (r.readNextStartElement()) {
    bool known = false;
    for (const auto& [type, name] : kObjectTypes) {
      if (r.name() != QLatin1String(name)) continue;
      known = true;
      ReportObject o;
      if (!ReadObject(r, type, o)) return false;
      b.objects.push_back(std::move(o));
      break;
    }
    if (!known) r.skipCurrentElement();
  }
  return !r.hasError();
}

// Width and height are kept at least 1 mm, so the margin checks below always compare against a
// positive size.
bool ReadPage(QXmlStreamReader& r, ReportPage& p) {
  static const ReportPage d;
  const Attrs a(r.attributes());
  p.name = a.Str("Name");
  p.width = a.Dbl("Width", d.width, 1, kMaxMm);
  p.height = a.Dbl("Height", d.height, 1, kMaxMm);
  p.landscape = a.Str("Orientation").compare(QLatin1String("Landscape"), Qt::CaseInsensitive) == 0;
  p.leftMargin = a.Dbl("LeftMargin", d.leftMargin, 0, kMaxMm);
  p.topMargin = a.Dbl("TopMargin", d.topMargin, 0, kMaxMm);
  p.rightMargin = a.Dbl("RightMargin", d.rightMargin, 0, kMaxMm);
  p.bottomMargin = a.Dbl("BottomMargin", d.bottomMargin, 0, kMaxMm);
  // Margins that leave no paper between them are dropped.
  if (p.leftMargin + p.rightMargin >= p.width) p.leftMargin = p.rightMargin = 0;
  // For example, a height of 70 with top 40 and bottom 30 gives 70 >= 70, so both margins become
  // 0.
  if (p.topMargin + p.bottomMargin >= p.height) p.topMargin = p.bottomMargin = 0;
  while (r.readNextStartElement()) {
    if (r.name() == QLatin1String("Band")) {
      ReportBand b;
      if (!ReadBand(r, b)) return false;
      p.bands.push_back(std::move(b));
    } else {
      r.skipCurrentElement();
    }
  }
  return !r.hasError();
}

}  // namespace

// Builds into a local template and moves it into out only on success, so out stays unchanged on
// failure. The first element must be Report. Variables are taken from their Name and Value
// attributes, and their children are skipped. A page that fails stops the loop.
bool ReadTemplate(const QByteArray& xml, ReportTemplate& out, QString* error) {
  QXmlStreamReader r(xml);
  ReportTemplate tpl;
  const bool root = r.readNextStartElement() && r.name() == QLatin1String("Report");
  bool ok = root;
  if (ok) {
    const Attrs a(r.attributes());
    tpl.name = a.Str("Name");
    tpl.twoPass = a.Flag("TwoPass", false);
    while (ok && r.readNextStartElement()) {
      if (r.name() == QLatin1String("Variable")) {
        const Attrs v(r.attributes());
        tpl.variables.push_back({v.Str("Name"), v.Str("Value")});
        r.skipCurrentElement();
      } else if (r.name() == QLatin1String("Page")) {
        ReportPage p;
        ok = ReadPage(r, p);
        tpl.pages.push_back(std::move(p));
      } else {
        r.skipCurrentElement();
      }
    }
    // Also catches reader errors raised after the last element was read.
    ok = ok && !r.hasError();
  }
  if (!ok) {
    // The line and parser message are given only when a Report root was found and the reader
    // failed. Every other failure, including empty input or another root element, gets the generic
    // message.
    if (error) {
      *error = root && r.hasError() ? QStringLiteral("La plantilla no es válida (línea %1): %2").arg(r.lineNumber()).arg(r.errorString())
                            : QStringLiteral("El archivo no es una plantilla de informe.");
    }
    return false;
  }
  out = std::move(tpl);
  return true;
}

// Version is always written as "1"; ReadTemplate does not read it. The output is indented by two
// spaces per level.
QByteArray WriteTemplate(const ReportTemplate& tpl) {
  QByteArray xml;
  QXmlStreamWriter w(&xml);
  w.setAutoFormatting(true);
  w.setAutoFormattingIndent(2);
  w.writeStartDocument();
  w.writeStartElement(QStringLiteral("Report"));
  Writer a(w);
  a.Str("Name", tpl.name);
  w.writeAttribute(QStringLiteral("Version"), QStringLiteral("1"));
  a.Flag("TwoPass", tpl.twoPass, false);
  for (const ReportVariable& v : tpl.variables) {
    w.writeEmptyElement(QStringLiteral("Variable"));
    w.writeAttribute(QStringLiteral("Name"), v.name);
    // Applies to the Variable element just opened. A Value left out reads back as empty, and Name
    // is written even when empty.
    a.Str("Value", v.value);
  }
  for (const ReportPage& p : tpl.pages) WritePage(w, p);
  w.writeEndElement();
  w.writeEndDocument();
  return xml;
}

// When the file cannot be opened, the message names the path. Otherwise the message comes from
// ReadTemplate.
bool LoadTemplateFile(const QString& path, ReportTemplate& out, QString* error) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("No se ha encontrado la plantilla ") + path;
    return false;
  }
  return ReadTemplate(f.readAll(), out, error);
}

// QSaveFile writes to a temporary file and replaces path only on commit, so a failed open, write
// or commit leaves an existing file as it was. The error text comes from FileErrorText.
bool SaveTemplateFile(const QString& path, const ReportTemplate& tpl, QString* error) {
  QSaveFile f(path);
  if (f.open(QIODevice::WriteOnly) && f.write(WriteTemplate(tpl)) >= 0 && f.commit()) return true;
  if (error) *error = FileErrorText(f, FileAccess::Write);
  return false;
}

}  // namespace report
