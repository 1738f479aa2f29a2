#pragma once
// What the RTF reader makes of the bytes before it builds a document or a plain text: paragraphs
// of runs, tables, pictures, the font and colour tables.
#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <vector>

namespace rtf {

// RTF's largest page is 22 inches: lengths beyond it are damage, and keeping within it keeps the
// sums of lengths far from overflowing.
constexpr int kMaxTwips = 31680;
inline int Twips(int v) { return std::clamp(v, -kMaxTwips, kMaxTwips); }
inline int PositiveTwips(int v) { return std::clamp(v, 0, kMaxTwips); }
// Text that gives no size is the program's 9 pt, not RTF's 12.
constexpr int kDefaultHalfPoints = 18;
// A cell edge `step` twips after `right`, saturating.
inline int After(int right, int step) { return right > INT_MAX - step ? INT_MAX : right + step; }

enum : uint8_t { ulNone, ulSingle, ulDotted, ulDashed, ulWave };
enum : uint8_t { vNormal, vSuper, vSub };
enum : uint8_t { capsNone, capsAll, capsSmall };

struct CharProps {
  int font = -1;  // font table number; -1 = \deff
  int size = 0;   // half points; 0 = not given
  int fg = 0;     // colour table index; 0 = automatic
  int bg = 0;
  uint8_t bold = 0, italic = 0, strike = 0, underline = ulNone, vpos = vNormal, caps = capsNone, hidden = 0;
  bool operator==(const CharProps&) const = default;
};

struct TabStop {
  int pos;
  uint8_t kind;  // 0 left, 1 centre, 2 right, 3 decimal
};

// Numbering of the Word 6 / rich edit kind ({\*\pn ...}).
struct PnProps {
  enum : uint8_t { None, Bullet, Body, Cont, Level };
  uint8_t kind = None;
  uint8_t level = 0;
  int8_t style = 0;  // QTextListFormat::Style for numbers
  int font = -1;
  QString before;
  std::optional<QString> after;
};

struct ParaProps {
  uint8_t align = 0;  // 0 left, 1 right, 2 centre, 3 justify
  bool inTable = false;
  bool pageBreak = false;
  bool slMult = false;
  uint8_t nextTab = 0;
  int li = 0, ri = 0, fi = 0, sb = 0, sa = 0, sl = 0;
  int ls = 0, ilvl = 0;
  QList<TabStop> tabs;
  PnProps pn;
};

struct Run {
  QString text;
  CharProps c;
  QString href;
  int picture = -1;
};

struct Para {
  ParaProps p;
  CharProps end;  // the paragraph mark's
  std::vector<Run> runs;
  int listId = -1;
  int listStyle = 0;
  int listLevel = 0;
  std::optional<QString> listPrefix, listSuffix;  // the text around the number, when the numbering gives it
};

struct Cell {
  std::vector<Para> paras;
  int right = 0;
  bool hCont = false, vFirst = false, vCont = false, border = false;
  int bg = 0;
};

struct Row {
  std::vector<Cell> cells;
};

struct Table {
  std::vector<Row> rows;
  bool borders = false;
  int padding = -1;  // twips
  uint8_t align = 0;
};

struct Item {
  Para para;
  int table = -1;
};

struct Picture {
  QString url;
  double width = 0, height = 0;  // px
};

struct Font {
  QString name;
  int charset = 0;
  bool wingdings = false;
};

struct ListLevel {
  int nfc = 0;
  QString text;
};

struct ListDef {
  int id = 0;
  std::vector<ListLevel> levels;
};

struct Model {
  std::vector<Item> items;
  std::vector<Table> tables;
  std::vector<Picture> pictures;
  QHash<int, Font> fonts;
  std::vector<QColor> colors{QColor()};
  int deff = 0;
};

}  // namespace rtf
