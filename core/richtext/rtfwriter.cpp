// RTF writer: the body is written first while the font and colour tables fill up, then the
// header goes in front of it.
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <cmath>

#include "core/richtext/rtf.h"
#include "core/richtext/rtfcommon.h"

namespace {

using rtf::kTwipsPerPx;

constexpr int kTextWidthTwips = 9638;  // 17 cm: A4 less the usual margins

// Rounds to the nearest twip instead of truncating, so a value such as 0.6 px worth of twips does
// not drop to zero.
int Twips(qreal px) { return int(std::lround(px * kTwipsPerPx)); }

// The character formatting last written to the body, compared field by field so only changes are
// emitted. font and size start at -1 so the first SetChar always writes \f and \fs. fg and bg of 0
// mean no colour (ColorIndex never returns 0). underline indexes kUnderline (0 to 4), vpos is 0
// none, 1 super, 2 sub, and caps is 0 none, 1 all capitals, 2 small capitals.
struct CharState {
  int font = -1, size = -1, fg = 0, bg = 0;
  bool bold = false, italic = false, strike = false;
  int underline = 0, vpos = 0, caps = 0;
  bool operator==(const CharState&) const = default;
};

// Built once per document by WriteRtf. Write walks the frames into out_, registering fonts,
// colours and lists as it goes. It then builds the header from those tables and puts it in front.
class Writer {
 public:
  explicit Writer(const QTextDocument& doc);
  QByteArray Write();

 private:
  void Frame(const QTextFrame* frame);
  void Table(const QTextTable* table);
  void Block(const QTextBlock& block, bool inCell, bool lastInCell);
  void ListPrefix(const QTextList* list, const QTextBlock& block, int& li, int& fi);
  QByteArray ListTable() const;
  void Runs(const QTextBlock& block);
  void SetChar(const QTextCharFormat& f);
  void Picture(const QTextImageFormat& f);
  void Text(QStringView s);
  void Escaped(QStringView s, QByteArray& out) const;
  void Ctl(const char* word);
  void Ctl(const char* word, int value);
  void Raw(const char* s) {
    out_ += s;
    delimit_ = false;
  }
  int FontIndex(const QString& family, bool symbol = false);
  int ColorIndex(const QColor& c);

  const QTextDocument& doc_;
  QByteArray out_;
  bool delimit_ = false;  // a control word was written: text needs a blank first
  CharState cur_;
  QStringList fonts_;
  QList<bool> symbolFonts_;  // \fcharset2: only the bullets' fonts, whose marks are 8-bit codes
  QList<QRgb> colors_;
  QList<const QTextList*> lists_;  // \ls is the index + 1
  QString defaultFamily_;
  int defaultSize_ = 24;
};

Writer::Writer(const QTextDocument& doc) : doc_(doc) {
  const QFont f = doc.defaultFont();
  defaultFamily_ = f.family();
  // Size falls back from point size to pixel size times 0.75, then to 12 pt. It is stored in RTF
  // half-points, so 12 pt gives 24.
  const qreal pt = f.pointSizeF() > 0 ? f.pointSizeF() : (f.pixelSize() > 0 ? f.pixelSize() * 0.75 : 12);
  defaultSize_ = int(std::lround(pt * 2));
  // The default family is always entry 0, which \deff0 in the header relies on.
  fonts_.append(defaultFamily_);
  symbolFonts_.append(false);
}

QByteArray Writer::Write() {
  out_.reserve(4096);
  Frame(doc_.rootFrame());
  // \ansicpg1252 matches Escaped, which writes non-ASCII characters as code page 1252 bytes where
  // it can.
  QByteArray head = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang3082{\\fonttbl";
  for (int i = 0; i < fonts_.size(); ++i) {
    const QString& name = fonts_[i];
    const bool symbol = symbolFonts_[i];
    // The index i written here is the number that SetChar and ListPrefix emit after \f, so fonts_
    // must not be reordered.
    head += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset" + (symbol ? "2 " : "0 ");
    Escaped(name, head);
    head += ";}";
  }
  head += "}\r\n";
  if (!colors_.isEmpty()) {
    // The empty first entry is colour 0 (automatic), which is why ColorIndex returns its position
    // plus one.
    head += "{\\colortbl ;";
    for (QRgb c : colors_)
      head += "\\red" + QByteArray::number(qRed(c)) + "\\green" + QByteArray::number(qGreen(c)) + "\\blue" +
              QByteArray::number(qBlue(c)) + ';';
    head += "}\r\n";
  }
  if (!lists_.isEmpty()) head += ListTable();
  head += "{\\*\\generator Kalvendra " KL_VERSION ";}\\viewkind4\\uc1\r\n";
  return head + out_ + "}\r\n";
}

// Word and LibreOffice read lists from here (\ls); rich edits from each paragraph's \pn.
QByteArray Writer::ListTable() const {
  QByteArray t = "{\\*\\listtable";
  // List n, its \listid, its \listtemplateid and its \ls override all use the same n, which is
  // lists_ index + 1 as ListPrefix writes it.
  for (int n = 1; n <= lists_.size(); ++n) {
    const QTextListFormat lf = lists_[n - 1]->format();
    int nfc = 0;
    QByteArray bullet;
    switch (lf.style()) {
      case QTextListFormat::ListDecimal: nfc = 0; break;
      case QTextListFormat::ListUpperRoman: nfc = 1; break;
      case QTextListFormat::ListLowerRoman: nfc = 2; break;
      case QTextListFormat::ListUpperAlpha: nfc = 3; break;
      case QTextListFormat::ListLowerAlpha: nfc = 4; break;
      case QTextListFormat::ListCircle: nfc = 23; bullet = "\\u9702 ?"; break;
      case QTextListFormat::ListSquare: nfc = 23; bullet = "\\u9642 ?"; break;
      default: nfc = 23; bullet = "\\u8226 ?"; break;
    }
    t += "\r\n{\\list\\listtemplateid" + QByteArray::number(n);
    // All nine RTF list levels get the same format. Only the indent differs: level 0 gets \li720
    // and level 8 gets \li6480, each with a 360-twip hanging first line.
    for (int level = 0; level < 9; ++level) {
      t += "{\\listlevel\\levelnfc" + QByteArray::number(nfc) + "\\levelnfcn" + QByteArray::number(nfc) +
           "\\leveljc0\\leveljcn0\\levelfollow0\\levelstartat1{\\leveltext";
      if (nfc == 23) {
        t += "\\'01" + bullet + ";}{\\levelnumbers;}";
      } else {
        const QString prefix = lf.numberPrefix();
        const QString suffix = lf.hasProperty(QTextFormat::ListNumberSuffix) ? lf.numberSuffix() : QStringLiteral(".");
        // The leading \' byte is the level text length: prefix, one number placeholder and suffix.
        // With no prefix and suffix ")", it is \'02, the placeholder is \'0 plus the level, and
        // \levelnumbers points at position prefix + 1, here \'01.
        t += "\\'" + QByteArray::number(prefix.size() + 1 + suffix.size(), 16).rightJustified(2, '0');
        Escaped(prefix, t);
        t += "\\'0" + QByteArray::number(level);
        Escaped(suffix, t);
        t += ";}{\\levelnumbers\\'" + QByteArray::number(prefix.size() + 1, 16).rightJustified(2, '0') + ";}";
      }
      t += "\\fi-360\\li" + QByteArray::number((level + 1) * 720) + "}";
    }
    t += "\\listid" + QByteArray::number(n) + "}";
  }
  t += "}\r\n{\\*\\listoverridetable";
  // Each override maps \ls n straight to \listid n with no overridden levels.
  for (int n = 1; n <= lists_.size(); ++n)
    t += "{\\listoverride\\listid" + QByteArray::number(n) + "\\listoverridecount0\\ls" + QByteArray::number(n) + "}";
  return t + "}\r\n";
}

// Marks that a delimiter is due, so Text puts a blank before literal text that would otherwise run
// into the control word.
void Writer::Ctl(const char* word) {
  out_ += '\\';
  out_ += word;
  delimit_ = true;
}

void Writer::Ctl(const char* word, int value) {
  out_ += '\\';
  out_ += word;
  out_ += QByteArray::number(value);
  delimit_ = true;
}

int Writer::FontIndex(const QString& family, bool symbol) {
  // An empty family means the document default. The same family can appear twice, once as a normal
  // font and once with the symbol charset.
  const QString name = family.isEmpty() ? defaultFamily_ : family;
  for (qsizetype i = 0; i < fonts_.size(); ++i)
    if (fonts_[i] == name && symbolFonts_[i] == symbol) return int(i);
  fonts_.append(name);
  symbolFonts_.append(symbol);
  return int(fonts_.size() - 1);
}

int Writer::ColorIndex(const QColor& c) {
  // Alpha is forced to opaque so colours differing only in transparency share one table entry.
  const QRgb rgb = c.rgb() | 0xFF000000u;
  qsizetype i = colors_.indexOf(rgb);
  if (i < 0) {
    colors_.append(rgb);
    i = colors_.size() - 1;
  }
  return int(i) + 1;  // 0 is "automatic"
}

void Writer::Frame(const QTextFrame* frame) {
  // Only the root frame's first child is checked for the leading-table case below. Non-table child
  // frames are flattened into the same stream of paragraphs.
  bool first = frame == doc_.rootFrame();
  for (auto it = frame->begin(); !it.atEnd(); ++it) {
    if (const QTextFrame* child = it.currentFrame()) {
      if (const auto* table = qobject_cast<const QTextTable*>(child))
        Table(table);
      else
        Frame(child);
    } else {
      const QTextBlock block = it.currentBlock();
      // A document always has a block before a leading table; it is not the user's.
      auto next = it;
      ++next;
      // length() == 1 means the block holds only its separator, that is, an empty paragraph.
      const bool skip = first && block.length() == 1 && !next.atEnd() &&
                        qobject_cast<const QTextTable*>(next.currentFrame()) != nullptr;
      if (!skip) Block(block, false, false);
    }
    first = false;
  }
}

void Writer::Table(const QTextTable* table) {
  const QTextTableFormat tf = table->format();
  const int rows = table->rows(), cols = table->columns();
  // Column right edges in twips; columns without a width share what is left.
  const QList<QTextLength> constraints = tf.columnWidthConstraints();
  std::vector<int> widths(cols, 0);
  int known = 0, unknown = 0;
  // Fixed widths are converted from pixels, and percentages are taken of kTextWidthTwips. Any
  // other width is left at 0 and counted as unknown.
  for (int c = 0; c < cols; ++c) {
    if (c < constraints.size() && constraints[c].type() == QTextLength::FixedLength)
      widths[c] = Twips(constraints[c].rawValue());
    else if (c < constraints.size() && constraints[c].type() == QTextLength::PercentageLength)
      widths[c] = int(constraints[c].rawValue() * kTextWidthTwips / 100);
    if (widths[c] > 0)
      known += widths[c];
    else
      ++unknown;
  }
  for (int& w : widths)
    if (w <= 0) w = std::max(720, (kTextWidthTwips - known) / std::max(unknown, 1));
  std::vector<int> right(cols);
  // Right edges accumulate: 4819, 7228, 9637 in the example above. \cellx takes these absolute
  // positions.
  for (int c = 0, x = 0; c < cols; ++c) right[c] = x += widths[c];

  const bool border = tf.border() > 0 && tf.borderStyle() != QTextFrameFormat::BorderStyle_None;
  const int padding = Twips(std::max<qreal>(tf.cellPadding(), 0));
  // RTF repeats the whole row definition (\trowd through the \cellx list) before every row's
  // contents, so the loop writes both per row.
  for (int r = 0; r < rows; ++r) {
    Ctl("trowd");
    Ctl("trgaph", padding);
    Ctl("trleft", 0);
    if (tf.alignment() & Qt::AlignHCenter) Ctl("trqc");
    if (tf.alignment() & Qt::AlignRight) Ctl("trqr");
    for (int c = 0; c < cols; ++c) {
      const QTextTableCell cell = table->cellAt(r, c);
      // cellAt returns the spanning cell for every position it covers. Skipping positions where
      // column() differs writes one cell per horizontal span.
      if (cell.column() != c) continue;
      // A cell starting in an earlier row is the continuation of a vertical merge. The first row
      // of a rowSpan > 1 cell starts the merge.
      if (cell.row() != r)
        Ctl("clvmrg");
      else if (cell.rowSpan() > 1)
        Ctl("clvmgf");
      if (border)
        for (const char* side : {"clbrdrt", "clbrdrl", "clbrdrb", "clbrdrr"}) {
          Ctl(side);
          Ctl("brdrs");
          Ctl("brdrw", 10);
        }
      const QBrush bg = cell.format().background();
      if (bg.style() != Qt::NoBrush) Ctl("clcbpat", ColorIndex(bg.color()));
      // A spanned cell ends at the right edge of its last column. The span is clamped to the table
      // width.
      Ctl("cellx", right[std::min(c + cell.columnSpan(), cols) - 1]);
    }
    out_ += "\r\n";
    for (int c = 0; c < cols; ++c) {
      const QTextTableCell cell = table->cellAt(r, c);
      if (cell.column() != c) continue;
      // A merged continuation still needs an empty \cell so the number of cells matches the number
      // of \cellx entries.
      if (cell.row() != r) {
        Ctl("pard");
        Ctl("intbl");
        Ctl("cell");
        continue;
      }
      // Nested tables come out as paragraphs of the cell.
      std::vector<QTextBlock> blocks;
      // Every block whose position lies inside the cell is collected, including those of nested
      // tables, which therefore become plain paragraphs. The last one closes the cell with \cell
      // instead of \par.
      for (QTextBlock b = doc_.findBlock(cell.firstPosition()); b.isValid() && b.position() <= cell.lastPosition();
           b = b.next())
        blocks.push_back(b);
      if (blocks.empty()) {
        Ctl("pard");
        Ctl("intbl");
        Ctl("cell");
      }
      for (size_t i = 0; i < blocks.size(); ++i) Block(blocks[i], true, i + 1 == blocks.size());
    }
    Ctl("row");
    out_ += "\r\n";
  }
}

void Writer::ListPrefix(const QTextList* list, const QTextBlock& block, int& li, int& fi) {
  const QTextListFormat lf = list->format();
  // Indent is at least 1. Each level adds 720 twips, and the first line hangs 360 twips back for
  // the number or bullet.
  const int level = std::max(1, lf.indent());
  li += level * 720;
  fi -= 360;
  // The first paragraph seen for a list registers it, so its \ls number is fixed by first
  // appearance.
  qsizetype ls = lists_.indexOf(list);
  if (ls < 0) {
    lists_.append(list);
    ls = lists_.size() - 1;
  }
  switch (lf.style()) {
    case QTextListFormat::ListDecimal:
    case QTextListFormat::ListLowerAlpha:
    case QTextListFormat::ListUpperAlpha:
    case QTextListFormat::ListLowerRoman:
    case QTextListFormat::ListUpperRoman: {
      const char* kind = lf.style() == QTextListFormat::ListDecimal      ? "pndec"
                         : lf.style() == QTextListFormat::ListLowerAlpha ? "pnlcltr"
                         : lf.style() == QTextListFormat::ListUpperAlpha ? "pnucltr"
                         : lf.style() == QTextListFormat::ListLowerRoman ? "pnlcrm"
                                                                         : "pnucrm";
      // \pntext carries the rendered number (from Qt's itemText) for readers that ignore \pn. \pn
      // then describes the numbering for those that do.
      Raw("{\\pntext\\f0 ");
      Text(list->itemText(block));
      Raw("\\tab}{\\*\\pn\\pnlvlbody\\pnf0\\pnindent0\\pnstart1\\");
      out_ += kind;
      if (!lf.numberPrefix().isEmpty()) {
        Raw("{\\pntxtb ");
        Text(lf.numberPrefix());
        Raw("}");
      }
      const QString suffix = lf.hasProperty(QTextFormat::ListNumberSuffix) ? lf.numberSuffix() : QStringLiteral(".");
      Raw("{\\pntxta ");
      Text(suffix);
      Raw("}}");
      break;
    }
    default: {
      const bool circle = lf.style() == QTextListFormat::ListCircle;
      const bool square = lf.style() == QTextListFormat::ListSquare;
      // Circles use an ordinary font with a letter. Squares and discs use symbol-charset fonts
      // whose marks are written as 8-bit codes.
      const QByteArray f = QByteArray::number(
          circle ? FontIndex(QStringLiteral("Courier New")) : FontIndex(square ? QStringLiteral("Wingdings") : QStringLiteral("Symbol"), true));
      const char* mark = circle ? "o" : square ? "\\'a7" : "\\'b7";
      out_ += "{\\pntext\\f" + f + ' ' + mark + "\\tab}{\\*\\pn\\pnlvlblt\\pnf" + f + "\\pnindent0{\\pntxtb " + mark +
              "}}";
      // The text written directly ends with '}', so no delimiter is needed afterwards.
      delimit_ = false;
      break;
    }
  }
  Ctl("ls", int(ls) + 1);
  // Levels are clamped to 0 through 8, the nine levels ListTable defines. Indent 2 gives \ilvl1
  // and \li1440 plus the block's own margin.
  Ctl("ilvl", std::min(level, 9) - 1);
}

void Writer::Block(const QTextBlock& block, bool inCell, bool lastInCell) {
  const QTextBlockFormat bf = block.blockFormat();
  // \pard resets all paragraph properties, so every paragraph restates its own. Nothing carries
  // over from the previous one.
  Ctl("pard");
  if (inCell) Ctl("intbl");
  if (bf.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) Ctl("pagebb");
  int li = Twips(bf.leftMargin()), fi = Twips(bf.textIndent());
  if (const QTextList* list = block.textList()) ListPrefix(list, block, li, fi);
  switch (bf.alignment() & Qt::AlignHorizontal_Mask) {
    case Qt::AlignRight: Ctl("qr"); break;
    case Qt::AlignHCenter: Ctl("qc"); break;
    case Qt::AlignJustify: Ctl("qj"); break;
    default: break;
  }
  if (li) Ctl("li", li);
  if (fi) Ctl("fi", fi);
  if (const int ri = Twips(bf.rightMargin())) Ctl("ri", ri);
  if (const int sb = Twips(bf.topMargin())) Ctl("sb", sb);
  if (const int sa = Twips(bf.bottomMargin())) Ctl("sa", sa);
  switch (bf.lineHeightType()) {
    case QTextBlockFormat::ProportionalHeight:
      // 100% is the RTF default and is left out. 150% becomes \sl360\slmult1, since 240 is single
      // spacing.
      if (std::lround(bf.lineHeight()) != 100) {
        Ctl("sl", int(std::lround(bf.lineHeight() * 240 / 100)));
        Ctl("slmult", 1);
      }
      break;
    case QTextBlockFormat::MinimumHeight:
      Ctl("sl", Twips(bf.lineHeight()));
      Ctl("slmult", 0);
      break;
    case QTextBlockFormat::FixedHeight:
      // A negative \sl means an exact line height, while a positive one in MinimumHeight is an
      // at-least height.
      Ctl("sl", -Twips(bf.lineHeight()));
      Ctl("slmult", 0);
      break;
    default:
      break;
  }
  for (const QTextOption::Tab& tab : bf.tabPositions()) {
    if (tab.type == QTextOption::RightTab) Ctl("tqr");
    if (tab.type == QTextOption::CenterTab) Ctl("tqc");
    if (tab.type == QTextOption::DelimiterTab) Ctl("tqdec");
    Ctl("tx", Twips(tab.position));
  }
  if (block.length() <= 1)
    SetChar(block.charFormat());  // an empty line keeps the height of its font
  else
    Runs(block);
  Ctl(inCell && lastInCell ? "cell" : "par");
  out_ += "\r\n";
  // The CRLF just written ends any control word, so following text needs no blank.
  delimit_ = false;
}

void Writer::Runs(const QTextBlock& block) {
  QString href;
  CharState saved;
  // Text inside \fldrslt is formatted within the field's group, which closes here. cur_ goes back
  // to the state before the link so SetChar re-emits any change after it.
  auto closeLink = [&] {
    if (href.isEmpty()) return;
    Raw("}}");
    cur_ = saved;
    href.clear();
  };
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment frag = it.fragment();
    if (!frag.isValid()) continue;
    const QTextCharFormat f = frag.charFormat();
    const QString link = f.isAnchor() ? f.anchorHref() : QString();
    if (link != href) {
      closeLink();
      if (!link.isEmpty()) {
        saved = cur_;
        href = link;
        Raw("{\\field{\\*\\fldinst HYPERLINK \"");
        // Backslashes and quotes are escaped for the quoted field argument. Text then escapes the
        // backslashes again as RTF.
        QString target = link;
        target.replace(u'\\', QLatin1String("\\\\"));
        target.replace(u'"', QLatin1String("\\\""));
        Text(target);
        Raw("\"}{\\fldrslt ");
      }
    }
    SetChar(f);
    // Each object replacement character in an image fragment stands for one picture, so a fragment
    // of two gives two copies.
    if (f.isImageFormat()) {
      const QString text = frag.text();
      for (QChar ch : text)
        if (ch == QChar::ObjectReplacementCharacter) Picture(f.toImageFormat());
      continue;
    }
    Text(frag.text());
  }
  closeLink();
}

void Writer::SetChar(const QTextCharFormat& f) {
  CharState s;
  QStringList families = f.fontFamilies().toStringList();
  // Falls back to the single-family property when the family list is empty.
  if (families.isEmpty() && f.hasProperty(QTextFormat::FontFamily))
    families.append(f.stringProperty(QTextFormat::FontFamily));
  s.font = FontIndex(families.value(0));
  // Without an explicit positive point size, the document default is used so runs always state a
  // size.
  s.size = f.hasProperty(QTextFormat::FontPointSize) && f.fontPointSize() > 0 ? int(std::lround(f.fontPointSize() * 2))
                                                                              : defaultSize_;
  if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
    s.fg = ColorIndex(f.foreground().color());
  if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
    s.bg = ColorIndex(f.background().color());
  // Weights from DemiBold upward count as bold.
  s.bold = f.fontWeight() >= QFont::DemiBold;
  s.italic = f.fontItalic();
  s.strike = f.fontStrikeOut();
  switch (f.underlineStyle()) {
    case QTextCharFormat::SingleUnderline: s.underline = 1; break;
    case QTextCharFormat::DotLine: s.underline = 2; break;
    case QTextCharFormat::DashUnderline:
    case QTextCharFormat::DashDotLine:
    case QTextCharFormat::DashDotDotLine: s.underline = 3; break;
    case QTextCharFormat::WaveUnderline: s.underline = 4; break;
    // Styles without a mapping fall back to the plain underline flag.
    default: s.underline = f.fontUnderline() ? 1 : 0; break;
  }
  if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript) s.vpos = 1;
  if (f.verticalAlignment() == QTextCharFormat::AlignSubScript) s.vpos = 2;
  if (f.fontCapitalization() == QFont::AllUppercase) s.caps = 1;
  if (f.fontCapitalization() == QFont::SmallCaps) s.caps = 2;

  // Only differing attributes are written. Resetting to none writes \cf0, \b0 and similar.
  if (s == cur_) return;
  if (s.font != cur_.font) Ctl("f", s.font);
  if (s.size != cur_.size) Ctl("fs", s.size);
  if (s.fg != cur_.fg) Ctl("cf", s.fg);
  if (s.bg != cur_.bg) Ctl("highlight", s.bg);
  if (s.bold != cur_.bold) s.bold ? Ctl("b") : Ctl("b", 0);
  if (s.italic != cur_.italic) s.italic ? Ctl("i") : Ctl("i", 0);
  if (s.strike != cur_.strike) s.strike ? Ctl("strike") : Ctl("strike", 0);
  if (s.underline != cur_.underline) {
    static const char* kUnderline[] = {"ulnone", "ul", "uld", "uldash", "ulwave"};
    Ctl(kUnderline[s.underline]);
  }
  if (s.vpos != cur_.vpos) Ctl(s.vpos == 1 ? "super" : s.vpos == 2 ? "sub" : "nosupersub");
  if (s.caps != cur_.caps) {
    // \caps and \scaps are separate toggles, so the old one is switched off before the new one is
    // switched on.
    if (cur_.caps == 1) Ctl("caps", 0);
    if (cur_.caps == 2) Ctl("scaps", 0);
    if (s.caps == 1) Ctl("caps");
    if (s.caps == 2) Ctl("scaps");
  }
  cur_ = s;
}

void Writer::Escaped(QStringView s, QByteArray& out) const {
  for (qsizetype i = 0; i < s.size(); ++i) {
    const char16_t c = s[i].unicode();
    if (c == u'\\' || c == u'{' || c == u'}') {
      out += '\\';
      out += char(c);
    } else if (c >= 0x20 && c < 0x80) {
      out += char(c);
    } else if (const unsigned char b = c >= 0x80 ? rtf::Cp1252Byte(c) : 0) {
      static const char hex[] = "0123456789abcdef";
      out += "\\'";
      out += hex[b >> 4];
      out += hex[b & 15];
    } else if (c >= 0x80) {
      out += "\\u" + QByteArray::number(c >= 0x8000 ? int(c) - 65536 : int(c)) + '?';
    }
  }
}

void Writer::Text(QStringView s) {
  qsizetype start = 0;
  // Writes the literal text since the last special character. The blank is added only when a
  // control word precedes it and the text begins with a character written literally; an escape
  // already starts with a backslash. A leading space thus becomes two blanks, the first being
  // consumed as the delimiter.
  auto flush = [&](qsizetype end) {
    if (end <= start) return;
    const char16_t first = s[start].unicode();
    if (delimit_ && first >= 0x20 && first < 0x80 && first != u'\\' && first != u'{' && first != u'}') out_ += ' ';
    Escaped(s.mid(start, end - start), out_);
    delimit_ = false;
  };
  for (qsizetype i = 0; i < s.size(); ++i) {
    const char16_t c = s[i].unicode();
    const char* word = nullptr;
    switch (c) {
      case u'\t': word = "tab"; break;
      case QChar::LineSeparator: word = "line"; break;
      case QChar::ParagraphSeparator: word = "par"; break;
      case QChar::Nbsp: word = "~"; break;
      case 0x00AD: word = "-"; break;
      case 0x2011: word = "_"; break;
      case QChar::ObjectReplacementCharacter: word = ""; break;
      default:
        // Other control characters and the object replacement character are dropped.
        if (c < 0x20) word = "";
        break;
    }
    if (!word) continue;
    flush(i);
    start = i + 1;
    if (*word) {
      out_ += '\\';
      out_ += word;
      // Control words (tab, line, par) need a delimiter. Control symbols such as ~, - and _ do
      // not.
      delimit_ = QChar::isLetter(word[0]);
    }
  }
  flush(s.size());
}

void Writer::Picture(const QTextImageFormat& f) {
  const QString name = f.name();
  QByteArray bytes = rtf::PictureBytes(name);
  // When PictureBytes yields nothing, the document's image resource is used. Raw bytes are taken
  // as they are, and QImage or QPixmap values are encoded to PNG.
  if (bytes.isEmpty()) {
    const QVariant res = doc_.resource(QTextDocument::ImageResource, QUrl(name));
    QImage image;
    if (res.userType() == QMetaType::QByteArray)
      bytes = res.toByteArray();
    else if (res.userType() == QMetaType::QImage)
      image = res.value<QImage>();
    else if (res.userType() == QMetaType::QPixmap)
      image = res.value<QPixmap>().toImage();
    if (!image.isNull()) {
      QBuffer buf(&bytes);
      buf.open(QIODevice::WriteOnly);
      image.save(&buf, "PNG");
    }
  }
  const bool jpeg = bytes.startsWith("\xFF\xD8\xFF");
  // Data that is neither JPEG nor PNG is decoded and re-encoded as PNG. If it cannot be decoded,
  // no picture is written.
  if (!jpeg && !bytes.startsWith("\x89PNG")) {
    QImage image;
    if (!image.loadFromData(bytes)) return;
    bytes.clear();
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    image.save(&buf, "PNG");
  }
  QBuffer buf(&bytes);
  QImageReader reader(&buf);
  // The natural pixel size is read from the image data.
  const QSize natural = reader.size();
  if (!natural.isValid()) return;
  qreal w = f.width(), h = f.height();
  // A missing goal dimension keeps the aspect ratio: natural 400x200 with width 100 gives height
  // 50. With neither dimension set, the natural size is used.
  if (w <= 0 && h <= 0) {
    w = natural.width();
    h = natural.height();
  } else if (w <= 0) {
    w = h * natural.width() / std::max(natural.height(), 1);
  } else if (h <= 0) {
    h = w * natural.height() / std::max(natural.width(), 1);
  }
  Raw(jpeg ? "{\\pict\\jpegblip" : "{\\pict\\pngblip");
  Ctl("picw", natural.width());
  Ctl("pich", natural.height());
  Ctl("picwgoal", Twips(w));
  Ctl("pichgoal", Twips(h));
  out_ += "\r\n";
  const QByteArray hex = bytes.toHex();
  // The hex dump is split into lines of 128 characters, that is 64 bytes each.
  for (qsizetype i = 0; i < hex.size(); i += 128) {
    out_.append(hex.constData() + i, std::min<qsizetype>(128, hex.size() - i));
    out_ += "\r\n";
  }
  Raw("}");
}

}  // namespace

// Every call uses a fresh Writer, so tables and character state never carry over between
// documents.
QByteArray WriteRtf(const QTextDocument& doc) { return Writer(doc).Write(); }
