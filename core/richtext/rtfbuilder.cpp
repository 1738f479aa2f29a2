// Building: tables are laid out on a grid of all their cells' right edges first; character formats
// are made once per distinct set of properties.
#include "core/richtext/rtfbuilder.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <unordered_map>

#include "core/richtext/rtfcommon.h"

namespace rtf {
namespace {

// ---- Table layout ----

// Where each cell of a table sits in a grid whose columns are all the cells' right edges.
struct CellPlace {
  // row and col are this place's grid slot. covered marks a cell merged into an earlier place,
  // which is skipped when filling. cell is null for the padding slots added to short rows.
  int row, col, rowSpan = 1, colSpan = 1;
  const Cell* cell;
  bool covered = false;
};

struct TableLayout {
  std::vector<int> bounds;  // right edges, twips
  int columns = 1;
  std::vector<CellPlace> places;
};

TableLayout LayOut(const Table& t) {
  TableLayout lay;
  for (const Row& r : t.rows)
    for (const Cell& c : r.cells) lay.bounds.push_back(c.right);
  std::sort(lay.bounds.begin(), lay.bounds.end());
  std::vector<int> merged;
  for (int b : lay.bounds)
    if (merged.empty() || b - merged.back() > 20) merged.push_back(b);
  lay.bounds = std::move(merged);
  size_t maxCells = 1;
  for (const Row& r : t.rows) maxCells = std::max(maxCells, r.cells.size());
  while (lay.bounds.size() < maxCells) lay.bounds.push_back(After(lay.bounds.empty() ? 0 : lay.bounds.back(), 1440));
  lay.columns = int(lay.bounds.size());

  // Grid slot -> index of the place that owns it.
  std::vector<int> slot(size_t(lay.columns) * t.rows.size(), -1);
  // Records place as the owner of row r's slots from..to inclusive; the vertical-merge test reads
  // these slots from the row above.
  auto own = [&](int r, int from, int to, int place) {
    for (int k = from; k <= to; ++k) slot[size_t(r) * lay.columns + k] = place;
  };
  for (int r = 0; r < int(t.rows.size()); ++r) {
    int col = 0, last = -1;
    for (const Cell& c : t.rows[r].cells) {
      if (col >= lay.columns) break;
      // This finds the first edge at or beyond right-20, so a slightly off edge still snaps. With
      // bounds {2000, 4000}, right 2015 looks up 1995 and gets column 0. The clamp keeps at least
      // one column per cell and stays inside the grid.
      const int found = int(std::lower_bound(lay.bounds.begin(), lay.bounds.end(), c.right - 20) - lay.bounds.begin());
      const int end = std::clamp(found, col, lay.columns - 1);
      const int here = int(lay.places.size());
      // A horizontal continuation widens the row's last lead cell up to end and leaves a covered
      // placeholder. Without a lead cell before it (last is -1), it is laid out as an ordinary
      // cell.
      if (c.hCont && last >= 0) {
        CellPlace& o = lay.places[last];
        o.colSpan = end - o.col + 1;
        own(r, col, end, last);
        lay.places.push_back(CellPlace{r, col, 1, end - col + 1, &c, true});
      } else if (int above = r > 0 && c.vCont ? slot[size_t(r - 1) * lay.columns + col] : -1;
                 above >= 0 && lay.places[above].col == col && lay.places[above].colSpan == end - col + 1 &&
                 lay.places[above].row + lay.places[above].rowSpan == r) {
        // A vertical continuation joins the place above only when that place starts at the same
        // column, has the same width and ends just above row r; otherwise it falls through to a
        // new cell.
        lay.places[above].rowSpan += 1;
        own(r, col, end, above);
        lay.places.push_back(CellPlace{r, col, 1, end - col + 1, &c, true});
      } else {
        lay.places.push_back(CellPlace{r, col, 1, end - col + 1, &c, false});
        own(r, col, end, here);
        last = here;
      }
      col = end + 1;
    }
    // Columns this row did not reach get empty places with no cell, so every grid slot has an
    // owner.
    for (; col < lay.columns; ++col) {  // a shorter row: empty cells
      own(r, col, col, int(lay.places.size()));
      lay.places.push_back(CellPlace{r, col, 1, 1, nullptr, false});
    }
  }
  return lay;
}

// ---- Building ----

struct FormatKey {
  // The link target is part of the key because an anchor lives in the character format itself.
  CharProps c;
  QString href;
  bool operator==(const FormatKey&) const = default;
};
struct FormatKeyHash {
  size_t operator()(const FormatKey& k) const {
    const CharProps& c = k.c;
    size_t h = std::hash<int>()(c.font) ^ (std::hash<int>()(c.size) << 1) ^ (std::hash<int>()(c.fg) << 2) ^
               (std::hash<int>()(c.bg) << 3);
    // The flags are packed into separate bit positions before mixing. A hash collision only costs
    // an operator== comparison.
    h ^= (c.bold | c.italic << 1 | c.strike << 2 | c.underline << 3 | c.vpos << 6 | c.caps << 8) << 4;
    return h ^ qHash(k.href);
  }
};

class Builder {
 public:
  Builder(const Model& m, QTextDocument& doc) : m_(m), doc_(doc) {}
  void Build();

 private:
  void AddPara(QTextCursor& c, const Para& para, bool reuse);
  void AddTable(QTextCursor& c, const Table& t);
  const QTextCharFormat& CharFormat(const CharProps& props, const QString& href);
  QTextBlockFormat BlockFormat(const Para& para) const;
  // Index 0 and indexes out of range give an invalid color, which makes callers leave the format's
  // color unset.
  QColor Color(int index) const {
    return index > 0 && index < int(m_.colors.size()) ? m_.colors[index] : QColor();
  }

  const Model& m_;
  QTextDocument& doc_;
  // One format per distinct key. The references CharFormat returns stay valid because
  // unordered_map does not move its elements when it rehashes.
  std::unordered_map<FormatKey, QTextCharFormat, FormatKeyHash> formats_;
  // Keyed by listId: the first paragraph of a list creates it, and later ones join it.
  QHash<int, QTextList*> lists_;
};

void Builder::Build() {
  QTextCursor c(&doc_);
  // A single edit block makes the whole build one undo step.
  c.beginEditBlock();
  bool reuse = true;  // the cursor's block is empty and unused: the first, or the one after a table
  for (const Item& item : m_.items) {
    if (item.table >= 0) {
      AddTable(c, m_.tables[item.table]);
      // After a table the cursor sits in the empty block that follows it, so the next paragraph
      // fills that block instead of leaving a blank line.
      reuse = true;
    } else {
      AddPara(c, item.para, reuse);
      reuse = false;
    }
  }
  c.endEditBlock();
}

const QTextCharFormat& Builder::CharFormat(const CharProps& p, const QString& href) {
  FormatKey key{p, href};
  auto it = formats_.find(key);
  if (it != formats_.end()) return it->second;
  QTextCharFormat f;
  // A negative font number means the model's default font. Fonts with charset 2 or an empty name
  // leave the family unset.
  const int fontNo = p.font < 0 ? m_.deff : p.font;
  auto font = m_.fonts.constFind(fontNo);
  if (font != m_.fonts.constEnd() && font->charset != 2 && !font->name.isEmpty())
    f.setFontFamilies(QStringList{font->name});
  // Sizes are half-points, so 24 gives 12 pt. Zero or negative sizes use kDefaultHalfPoints.
  f.setFontPointSize((p.size > 0 ? p.size : kDefaultHalfPoints) / 2.0);
  if (p.bold) f.setFontWeight(QFont::Bold);
  if (p.italic) f.setFontItalic(true);
  if (p.strike) f.setFontStrikeOut(true);
  switch (p.underline) {
    case ulSingle: f.setUnderlineStyle(QTextCharFormat::SingleUnderline); break;
    case ulDotted: f.setUnderlineStyle(QTextCharFormat::DotLine); break;
    case ulDashed: f.setUnderlineStyle(QTextCharFormat::DashUnderline); break;
    case ulWave: f.setUnderlineStyle(QTextCharFormat::WaveUnderline); break;
    default: break;
  }
  if (p.vpos == vSuper) f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
  if (p.vpos == vSub) f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
  if (p.caps == capsAll) f.setFontCapitalization(QFont::AllUppercase);
  if (p.caps == capsSmall) f.setFontCapitalization(QFont::SmallCaps);
  if (const QColor fg = Color(p.fg); fg.isValid()) f.setForeground(fg);
  if (const QColor bg = Color(p.bg); bg.isValid()) f.setBackground(bg);
  if (!href.isEmpty()) {
    f.setAnchor(true);
    f.setAnchorHref(href);
  }
  return formats_.emplace(std::move(key), f).first->second;
}

QTextBlockFormat Builder::BlockFormat(const Para& para) const {
  const ParaProps& p = para.p;
  QTextBlockFormat b;
  // Alignment codes are 1 right, 2 centre and 3 justify; anything else leaves the default
  // alignment.
  switch (p.align) {
    case 1: b.setAlignment(Qt::AlignRight); break;
    case 2: b.setAlignment(Qt::AlignHCenter); break;
    case 3: b.setAlignment(Qt::AlignJustify); break;
    default: break;
  }
  // A list item's indent comes from its list.
  if (para.listId < 0) {
    if (p.li) b.setLeftMargin(p.li / kTwipsPerPx);
    if (p.fi) b.setTextIndent(p.fi / kTwipsPerPx);
  }
  if (p.ri) b.setRightMargin(p.ri / kTwipsPerPx);
  if (p.sb) b.setTopMargin(p.sb / kTwipsPerPx);
  if (p.sa) b.setBottomMargin(p.sa / kTwipsPerPx);
  // With slMult, 240 means single spacing, so sl 360 gives 150%. A positive sl without it is a
  // minimum height, and a negative one is an exact height.
  if (p.sl > 0 && p.slMult)
    b.setLineHeight(p.sl * 100.0 / 240.0, QTextBlockFormat::ProportionalHeight);
  else if (p.sl > 0)
    b.setLineHeight(p.sl / kTwipsPerPx, QTextBlockFormat::MinimumHeight);
  else if (p.sl < 0)
    b.setLineHeight(-p.sl / kTwipsPerPx, QTextBlockFormat::FixedHeight);
  if (!p.tabs.isEmpty()) {
    QList<QTextOption::Tab> tabs;
    for (const TabStop& t : p.tabs) {
      // The tab kind indexes this table directly. Kind 3 is a delimiter tab aligned on a comma.
      static const QTextOption::TabType kinds[] = {QTextOption::LeftTab, QTextOption::CenterTab,
                                                   QTextOption::RightTab, QTextOption::DelimiterTab};
      tabs.append(QTextOption::Tab(t.pos / kTwipsPerPx, kinds[t.kind], t.kind == 3 ? QChar(u',') : QChar()));
    }
    b.setTabPositions(tabs);
  }
  if (p.pageBreak) b.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
  return b;
}

void Builder::AddPara(QTextCursor& c, const Para& para, bool reuse) {
  const QTextBlockFormat bf = BlockFormat(para);
  // The paragraph mark's format becomes the block's character format, which sets the height of an
  // empty paragraph.
  const QTextCharFormat& mark = CharFormat(para.end, QString());
  // reuse formats the block the cursor already stands in rather than inserting a new one.
  if (reuse) {
    c.setBlockFormat(bf);
    c.setBlockCharFormat(mark);
  } else {
    c.insertBlock(bf, mark);
  }
  if (para.listId >= 0) {
    // The reference into lists_ means the list createList returns is stored for the paragraphs
    // that follow.
    QTextList*& list = lists_[para.listId];
    if (!list) {
      QTextListFormat lf;
      lf.setStyle(QTextListFormat::Style(para.listStyle));
      lf.setIndent(para.listLevel);
      if (para.listPrefix) lf.setNumberPrefix(*para.listPrefix);
      if (para.listSuffix) lf.setNumberSuffix(*para.listSuffix);
      list = c.createList(lf);
    } else {
      list->add(c.block());
    }
  }
  for (const Run& r : para.runs) {
    if (r.picture >= 0) {
      const Picture& pic = m_.pictures[r.picture];
      QTextImageFormat f;
      f.merge(CharFormat(r.c, r.href));
      f.setName(pic.url);
      f.setWidth(pic.width);
      f.setHeight(pic.height);
      c.insertImage(f);
    } else {
      c.insertText(r.text, CharFormat(r.c, r.href));
    }
  }
}

void Builder::AddTable(QTextCursor& c, const Table& t) {
  const TableLayout lay = LayOut(t);
  QTextTableFormat tf;
  QList<QTextLength> widths;
  // Up to 11000 twips the column widths are fixed pixels. Beyond that each width is a share of the
  // last edge: bounds {6000, 12000} give 50% and 50%.
  const bool fixed = lay.bounds.back() <= 11000;  // wider than a page: take them as proportions
  int left = 0;
  for (int b : lay.bounds) {
    // At least 1 twip, so a column is never zero or negative width.
    const int w = std::max(b - left, 1);
    widths.append(fixed ? QTextLength(QTextLength::FixedLength, w / kTwipsPerPx)
                        : QTextLength(QTextLength::PercentageLength, 100.0 * w / std::max(lay.bounds.back(), 1)));
    left = b;
  }
  tf.setColumnWidthConstraints(widths);
  tf.setBorder(t.borders ? 1 : 0);
  tf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
  tf.setBorderBrush(Qt::black);
  tf.setBorderCollapse(true);
  tf.setCellSpacing(0);
  // A negative padding means none was given, and a 2 px default is used.
  tf.setCellPadding(t.padding >= 0 ? t.padding / kTwipsPerPx : 2);
  if (t.align == 1) tf.setAlignment(Qt::AlignRight);
  if (t.align == 2) tf.setAlignment(Qt::AlignHCenter);
  QTextTable* table = c.insertTable(int(t.rows.size()), lay.columns, tf);
  for (const CellPlace& place : lay.places) {
    // Covered places and padding places have no text of their own to add.
    if (place.covered || !place.cell) continue;
    QTextTableCell cell = table->cellAt(place.row, place.col);
    QTextCursor cc = cell.firstCursorPosition();
    bool reuse = true;
    // The first paragraph fills the empty block every new cell starts with.
    for (const Para& para : place.cell->paras) {
      AddPara(cc, para, reuse);
      reuse = false;
    }
    // After the text: the cell's format lives where its first block's mark does.
    if (const QColor bg = Color(place.cell->bg); bg.isValid()) {
      QTextTableCellFormat cf = cell.format().toTableCellFormat();
      cf.setBackground(bg);
      cell.setFormat(cf);
    }
  }
  // Merging runs only after every cell is filled and formatted, using the spans LayOut recorded on
  // the lead places.
  for (const CellPlace& place : lay.places)
    if (!place.covered && (place.rowSpan > 1 || place.colSpan > 1))
      table->mergeCells(place.row, place.col, place.rowSpan, place.colSpan);
  // The cursor moves to the empty block after the table, which Build's reuse flag then fills.
  c = table->lastCursorPosition();
  c.movePosition(QTextCursor::NextBlock);
}

// The text of a paragraph as QTextDocument::toPlainText gives it, without pictures.
void AppendPlain(QString& out, const Para& para) {
  // Each character is mapped as toPlainText maps it: a line separator becomes a newline and a
  // no-break space becomes a plain space.
  for (const Run& r : para.runs) {
    if (r.picture >= 0) continue;
    for (QChar ch : r.text) {
      if (ch == QChar::LineSeparator)
        out += u'\n';
      else if (ch == QChar::Nbsp)
        out += u' ';
      else
        out += ch;
    }
  }
}

}  // namespace

// Follows Build's block structure without making a document, joining blocks with '\n'. Paragraph
// A, then a 1x2 table holding x and y, then paragraph B: A opens the text, the cells add "\nx\ny",
// the block after the table adds "\n", and B goes into that block, giving "A\nx\ny\nB".
QString PlainText(const Model& m) {
  QString out;
  bool reuse = true, first = true;
  auto block = [&](const Para* para) {
    if (!first) out += u'\n';
    first = false;
    if (para) AppendPlain(out, *para);
  };
  for (const Item& item : m.items) {
    if (item.table < 0) {
      if (reuse && !first) {
        AppendPlain(out, item.para);  // into the empty block after a table
      } else {
        block(&item.para);
      }
      reuse = false;
      continue;
    }
    // A table at the very start adds an empty first block, so the text starts with a newline
    // before the first cell.
    if (first) block(nullptr);  // the empty block a document has before a leading table
    const TableLayout lay = LayOut(m.tables[item.table]);
    for (const CellPlace& place : lay.places) {
      if (place.covered) continue;
      if (!place.cell || place.cell->paras.empty())
        block(nullptr);
      else
        for (const Para& para : place.cell->paras) block(&para);
    }
    // This is the empty block after the table; the next paragraph, if any, is appended into it.
    block(nullptr);
    reuse = true;
  }
  return out;
}

// Builds into doc through a cursor placed at the document's start.
void BuildDocument(const Model& m, QTextDocument& doc) { Builder(m, doc).Build(); }

}  // namespace rtf
