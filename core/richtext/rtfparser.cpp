// The RTF parser: control words by a table of keywords, groups on a stack of states.
#include "core/richtext/rtfparser.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QStringDecoder>
#include <QTextListFormat>
#include <string_view>
#include <unordered_map>

#include "core/db/cp1252.h"
#include "core/richtext/rtfcommon.h"

namespace rtf {
namespace {

// Where PutChar sends characters and which keywords take effect; each group inherits its parent's
// destination.
enum class Dest : uint8_t {
  Body,          // document text
  Drop,          // control words count, text does not
  Shape,         // like Drop, but pictures inside are kept
  FontTable,
  ColorTable,
  Pict,
  FldInst,
  ListTable,
  LevelText,
  ListOverride,
  Pn,
  PnTxtB,
  PnTxtA,
};

// Copied onto stack_ at each '{' and restored at the matching '}', so formatting and destination
// changes end with their group.
struct State {
  CharProps c;
  ParaProps p;
  Dest dest = Dest::Body;
  // Only the group that set this finishes the destination in CloseGroup, so nested groups inside a
  // picture or field do not emit it early.
  bool owner = false;  // this group started its destination
  int uc = 1;
  // Link target from a HYPERLINK field, carried to runs in the field's result group.
  QString href;
};

// ---- Keywords ----

enum class Kw : uint16_t {
  // destinations
  Rtf, FontTbl, ColorTbl, Pict, ShpPict, FldInst, FldRslt, ListTable, ListOverrideTable, List, ListLevelKw,
  LevelText, ListOverride, Pn, PnTxtB, PnTxtA, Object, Result, Shp, Upr, Ud, SkipDest,
  // characters
  Par, Sect, Line, Tab, Page, Cell, Row, NestCell, NestRow, Emdash, Endash, Emspace, Enspace, Qmspace, Bullet,
  Lquote, Rquote, Ldblquote, Rdblquote, Zwj, Zwnj, U, Uc, Bin, Chftn,
  // character formatting
  Plain, B, I, Ul, Uld, Uldash, Ulwave, Ulnone, Strike, F, Fs, Cf, Cb, Highlight, Chcbpat, Super, Sub,
  NoSuperSub, Up, Dn, V, Caps, Scaps,
  // paragraph formatting
  Pard, Ql, Qr, Qc, Qj, Li, Ri, Fi, Sb, Sa, Sl, SlMult, Tx, Tb, Tqr, Tqc, Tqdec, InTbl, Ls, Ilvl, PageBb,
  // tables
  Trowd, Cellx, Clmgf, Clmrg, Clvmgf, Clvmrg, ClBrdr, TrBrdr, ParaBrdr, BrdrStyle, BrdrW, BrdrNone, Clcbpat,
  Trgaph, Trpaddl, Trqc, Trqr,
  // numbering
  PnLvlBlt, PnLvlBody, PnLvlCont, PnLvl, PnDec, PnUcltr, PnLcltr, PnUcrm, PnLcrm, PnF, LevelNfc, ListId,
  // pictures
  PngBlip, JpegBlip, DibBitmap, WMetafile, OtherBlip, PicWGoal, PicHGoal, PicScaleX, PicScaleY,
  // tables of the header
  Red, Green, Blue, FCharset, Deff, AnsiCpg,
};

// Flags of the keyword table, tested by OpenGroup when it looks at a group's first word.
enum : uint8_t {
  kStarOk = 1,   // handled when it opens a {\* ...} group
  kSkipDest = 2  // its group is skipped whole
};

struct KwInfo {
  Kw id;
  uint8_t flags = 0;
};

// Built once on first use; the names are string literals, so the string_view keys stay valid for
// the program's run.
const std::unordered_map<std::string_view, KwInfo>& Keywords() {
  static const std::unordered_map<std::string_view, KwInfo> map = [] {
    std::unordered_map<std::string_view, KwInfo> m;
    auto add = [&](std::string_view name, Kw id, uint8_t flags = 0) { m.emplace(name, KwInfo{id, flags}); };
    add("rtf", Kw::Rtf);
    add("fonttbl", Kw::FontTbl);
    add("colortbl", Kw::ColorTbl);
    add("pict", Kw::Pict);
    add("shppict", Kw::ShpPict, kStarOk);
    add("fldinst", Kw::FldInst, kStarOk);
    add("fldrslt", Kw::FldRslt);
    add("listtable", Kw::ListTable, kStarOk);
    add("listoverridetable", Kw::ListOverrideTable, kStarOk);
    add("list", Kw::List);
    add("listlevel", Kw::ListLevelKw);
    add("leveltext", Kw::LevelText);
    add("listoverride", Kw::ListOverride);
    add("pn", Kw::Pn, kStarOk);
    add("pntxtb", Kw::PnTxtB);
    add("pntxta", Kw::PnTxtA);
    add("object", Kw::Object);
    add("result", Kw::Result);
    add("shp", Kw::Shp);
    add("shpgrp", Kw::Shp);
    add("shpinst", Kw::Shp, kStarOk);
    add("upr", Kw::Upr);
    add("ud", Kw::Ud, kStarOk);
    // Every word here makes OpenGroup skip its group whole, with and without \*.
    for (std::string_view s : {"stylesheet", "info", "header", "headerl", "headerr", "headerf", "footer", "footerl",
                               "footerr", "footerf", "footnote", "annotation", "nonshppict", "pntext", "listtext",
                               "revtbl", "filetbl", "txe", "xe", "tc", "nonesttables", "shprslt", "template",
                               "comment", "objdata", "objclass", "pgdsctbl", "rsidtbl", "xmlnstbl", "themedata",
                               "colorschememapping", "datastore", "latentstyles", "generator", "fldtype"})
      add(s, Kw::SkipDest, kSkipDest);

    add("par", Kw::Par);
    add("sect", Kw::Sect);
    add("line", Kw::Line);
    add("softline", Kw::Line);
    add("tab", Kw::Tab);
    add("page", Kw::Page);
    add("cell", Kw::Cell);
    add("row", Kw::Row);
    add("nestcell", Kw::NestCell);
    add("nestrow", Kw::NestRow);
    add("emdash", Kw::Emdash);
    add("endash", Kw::Endash);
    add("emspace", Kw::Emspace);
    add("enspace", Kw::Enspace);
    add("qmspace", Kw::Qmspace);
    add("bullet", Kw::Bullet);
    add("lquote", Kw::Lquote);
    add("rquote", Kw::Rquote);
    add("ldblquote", Kw::Ldblquote);
    add("rdblquote", Kw::Rdblquote);
    add("zwj", Kw::Zwj);
    add("zwnj", Kw::Zwnj);
    add("u", Kw::U);
    add("uc", Kw::Uc);
    add("bin", Kw::Bin);
    add("chftn", Kw::Chftn);

    add("plain", Kw::Plain);
    add("b", Kw::B);
    add("i", Kw::I);
    for (std::string_view s : {"ul", "ulw", "uldb", "ulth", "ulthd", "ulthdash", "ulthdashd", "ulthdashdd", "ulldash"})
      add(s, Kw::Ul);
    add("uld", Kw::Uld);
    for (std::string_view s : {"uldash", "uldashd", "uldashdd"}) add(s, Kw::Uldash);
    for (std::string_view s : {"ulwave", "ulhwave", "ululdbwave"}) add(s, Kw::Ulwave);
    add("ulnone", Kw::Ulnone);
    add("strike", Kw::Strike);
    add("striked", Kw::Strike);
    add("f", Kw::F);
    add("fs", Kw::Fs);
    add("cf", Kw::Cf);
    add("cb", Kw::Cb);
    add("highlight", Kw::Highlight);
    add("chcbpat", Kw::Chcbpat);
    add("super", Kw::Super);
    add("sub", Kw::Sub);
    add("nosupersub", Kw::NoSuperSub);
    add("up", Kw::Up);
    add("dn", Kw::Dn);
    add("v", Kw::V);
    add("caps", Kw::Caps);
    add("scaps", Kw::Scaps);

    add("pard", Kw::Pard);
    add("ql", Kw::Ql);
    add("qr", Kw::Qr);
    add("qc", Kw::Qc);
    add("qj", Kw::Qj);
    add("qd", Kw::Qj);
    add("li", Kw::Li);
    add("lin", Kw::Li);
    add("ri", Kw::Ri);
    add("rin", Kw::Ri);
    add("fi", Kw::Fi);
    add("sb", Kw::Sb);
    add("sa", Kw::Sa);
    add("sl", Kw::Sl);
    add("slmult", Kw::SlMult);
    add("tx", Kw::Tx);
    add("tb", Kw::Tb);
    add("tqr", Kw::Tqr);
    add("tqc", Kw::Tqc);
    add("tqdec", Kw::Tqdec);
    add("intbl", Kw::InTbl);
    add("ls", Kw::Ls);
    add("ilvl", Kw::Ilvl);
    add("pagebb", Kw::PageBb);

    add("trowd", Kw::Trowd);
    add("cellx", Kw::Cellx);
    add("clmgf", Kw::Clmgf);
    add("clmrg", Kw::Clmrg);
    add("clvmgf", Kw::Clvmgf);
    add("clvmrg", Kw::Clvmrg);
    for (std::string_view s : {"clbrdrt", "clbrdrl", "clbrdrb", "clbrdrr"}) add(s, Kw::ClBrdr);
    for (std::string_view s : {"trbrdrt", "trbrdrl", "trbrdrb", "trbrdrr", "trbrdrh", "trbrdrv"}) add(s, Kw::TrBrdr);
    for (std::string_view s : {"brdrt", "brdrl", "brdrb", "brdrr", "brdrbtw", "brdrbar", "box"}) add(s, Kw::ParaBrdr);
    for (std::string_view s : {"brdrs", "brdrth", "brdrsh", "brdrdb", "brdrdot", "brdrdash", "brdrhair", "brdrinset",
                               "brdroutset", "brdrtriple", "brdrdashsm", "brdrdashd", "brdrdashdd"})
      add(s, Kw::BrdrStyle);
    add("brdrw", Kw::BrdrW);
    add("brdrnone", Kw::BrdrNone);
    add("brdrnil", Kw::BrdrNone);
    add("clcbpat", Kw::Clcbpat);
    add("trgaph", Kw::Trgaph);
    add("trpaddl", Kw::Trpaddl);
    add("trqc", Kw::Trqc);
    add("trqr", Kw::Trqr);

    add("pnlvlblt", Kw::PnLvlBlt);
    add("pnlvlbody", Kw::PnLvlBody);
    add("pnlvlcont", Kw::PnLvlCont);
    add("pnlvl", Kw::PnLvl);
    add("pndec", Kw::PnDec);
    add("pnucltr", Kw::PnUcltr);
    add("pnlcltr", Kw::PnLcltr);
    add("pnucrm", Kw::PnUcrm);
    add("pnlcrm", Kw::PnLcrm);
    add("pnf", Kw::PnF);
    add("levelnfc", Kw::LevelNfc);
    add("levelnfcn", Kw::LevelNfc);
    add("listid", Kw::ListId);

    add("pngblip", Kw::PngBlip);
    add("jpegblip", Kw::JpegBlip);
    add("dibitmap", Kw::DibBitmap);
    add("wmetafile", Kw::WMetafile);
    for (std::string_view s : {"emfblip", "wbitmap", "macpict", "pmmetafile"}) add(s, Kw::OtherBlip);
    add("picwgoal", Kw::PicWGoal);
    add("pichgoal", Kw::PicHGoal);
    add("picscalex", Kw::PicScaleX);
    add("picscaley", Kw::PicScaleY);

    add("red", Kw::Red);
    add("green", Kw::Green);
    add("blue", Kw::Blue);
    add("fcharset", Kw::FCharset);
    add("deff", Kw::Deff);
    add("ansicpg", Kw::AnsiCpg);
    return m;
  }();
  return map;
}

// ASCII-only tests, so bytes of other code pages never count as letters or digits.
inline bool IsAlpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
inline int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads little-endian; out-of-range reads give 0, which the callers treat as an invalid header or
// record.
quint32 Le32(const QByteArray& b, qsizetype at) {
  if (at + 4 > b.size()) return 0;
  const auto* d = reinterpret_cast<const unsigned char*>(b.constData()) + at;
  return d[0] | (d[1] << 8) | (d[2] << 16) | (quint32(d[3]) << 24);
}
quint16 Le16(const QByteArray& b, qsizetype at) {
  if (at + 2 > b.size()) return 0;
  const auto* d = reinterpret_cast<const unsigned char*>(b.constData()) + at;
  return quint16(d[0] | (d[1] << 8));
}

// A device-independent bitmap made into a .bmp file.
QByteArray DibToBmp(const QByteArray& dib) {
  // A DIB starts with its header size; any other size than these is rejected with an empty result.
  const quint32 hdr = Le32(dib, 0);
  if (hdr != 12 && hdr != 40 && hdr != 52 && hdr != 56 && hdr != 108 && hdr != 124) return {};
  int bits, colors = 0, entry = 4, extra = 0;
  // The 12-byte header keeps its bit count at offset 10 and uses 3-byte palette entries; the
  // others keep it at 14 and the palette count at 32.
  if (hdr == 12) {
    bits = Le16(dib, 10);
    entry = 3;
  } else {
    bits = Le16(dib, 14);
    colors = int(Le32(dib, 32));
    if (hdr == 40 && Le32(dib, 16) == 3) extra = 12;  // BI_BITFIELDS masks
  }
  // A palette count of 0 means the full palette for 8 bits or fewer.
  if (colors == 0 && bits <= 8) colors = 1 << bits;
  // Example: a 40-byte header, 8 bits and no colour count gives 256 entries of 4 bytes, so pixels
  // start at 14 + 40 + 1024 = 1078.
  const quint32 offset = 14 + hdr + extra + quint32(colors) * entry;
  QByteArray bmp("BM");
  auto put32 = [&](quint32 v) {
    for (int i = 0; i < 4; ++i) bmp.append(char((v >> (8 * i)) & 0xFF));
  };
  // The file header is "BM", the total size, a reserved zero and the pixel offset, 14 bytes before
  // the DIB.
  put32(quint32(14 + dib.size()));
  put32(0);
  put32(offset);
  return bmp + dib;
}

// The first bitmap inside a Windows metafile (what rich edits write for pasted pictures).
QByteArray MetafileBitmap(const QByteArray& wmf) {
  // Records start after the optional 22-byte placeable header and then the metafile header, whose
  // size in 16-bit words is at offset 2.
  qsizetype pos = Le32(wmf, 0) == 0x9AC6CDD7u ? 22 : 0;  // placeable header
  pos += qsizetype(Le16(wmf, pos + 2)) * 2;
  while (pos + 6 <= wmf.size()) {
    // Record sizes are in 16-bit words; the function number follows at offset 4.
    const qsizetype size = qsizetype(Le32(wmf, pos)) * 2;
    const quint16 fn = Le16(wmf, pos + 4);
    // A record too short to hold its own header, or a zero function, ends the scan.
    if (size < 6 || fn == 0) break;
    int params = -1;
    if (fn == 0x0F43) params = 22;       // StretchDIB
    else if (fn == 0x0B41) params = 20;  // DIBStretchBlt
    else if (fn == 0x0940) params = 16;  // DIBBitBlt
    // Example: a StretchDIB record of 100 bytes yields a DIB of 100 - 6 - 22 = 72 bytes starting
    // 28 bytes into the record.
    if (params >= 0 && size > 6 + params) {
      const QByteArray bmp = DibToBmp(wmf.mid(pos + 6 + params, size - 6 - params));
      if (!bmp.isEmpty()) return bmp;
    }
    pos += size;
  }
  return {};
}

// The target of a HYPERLINK field instruction.
QString HyperlinkTarget(const QString& inst) {
  // Example: `HYPERLINK \l "a\"b"` skips the switch word "\l" and returns a"b; `HYPERLINK x y`
  // returns x.
  const QString s = inst.trimmed();
  if (!s.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive)) return {};
  QStringView rest = QStringView(s).mid(9).trimmed();
  // Each switch word is dropped up to the next space; a switch with nothing after it gives no
  // target.
  while (rest.startsWith(u'\\')) {  // switches before the target
    const qsizetype sp = rest.indexOf(u' ');
    if (sp < 0) return {};
    rest = rest.mid(sp).trimmed();
  }
  // An unterminated quote takes the rest of the string.
  if (rest.startsWith(u'"')) {  // quoted: \\ and \" stand for \ and "
    QString target;
    for (qsizetype i = 1; i < rest.size() && rest[i] != u'"'; ++i) {
      if (rest[i] == u'\\' && i + 1 < rest.size() && (rest[i + 1] == u'\\' || rest[i + 1] == u'"')) ++i;
      target += rest[i];
    }
    return target;
  }
  const qsizetype sp = rest.indexOf(u' ');
  return (sp < 0 ? rest : rest.left(sp)).toString();
}

// The first character other than 0x00, 0x01 or a space decides; an empty or blank text is a disc.
int BulletStyle(const QString& text) {
  for (QChar ch : text) {
    switch (ch.unicode()) {
      case u'o': case 0x25E6: case 0x25CB: return QTextListFormat::ListCircle;
      case 0x25AA: case 0x25A0: case 0x00A7: case 0xF0A7: case 0x25FE: return QTextListFormat::ListSquare;
      // These are skipped, not matched, so a leading placeholder does not decide the style.
      case 0x01: case 0x00: case u' ': continue;
      default: return QTextListFormat::ListDisc;
    }
  }
  return QTextListFormat::ListDisc;
}

int NfcStyle(int nfc) {
  switch (nfc) {
    case 1: return QTextListFormat::ListUpperRoman;
    case 2: return QTextListFormat::ListLowerRoman;
    case 3: return QTextListFormat::ListUpperAlpha;
    case 4: return QTextListFormat::ListLowerAlpha;
    case 23: return QTextListFormat::ListDisc;
    // 0 means no list: AssignList leaves such paragraphs unnumbered.
    case 255: return 0;
    default: return QTextListFormat::ListDecimal;
  }
}

// The Windows code page of a font's \fcharset; 0 for the document's own.
int CharsetCodePage(int charset) {
  // 0 makes BodyChar fall back to the document's \ansicpg.
  switch (charset) {
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    default: return 0;
  }
}

// ---- Parser ----

class Parser {
 public:
  // p_ and end_ point into data, so data must outlive the Parser; Parse runs right after
  // construction.
  Parser(const QByteArray& data, bool pictures, Model& model)
      : m(model), p_(reinterpret_cast<const unsigned char*>(data.constData())), end_(p_ + data.size()), pictures_(pictures) {}

  // False when the data ends inside a group.
  bool Parse();
  Model& m;

 private:
  // One cell as \cellx defines it; the properties before each \cellx belong to that cell.
  struct CellDef {
    int right = 0;
    bool hCont = false, vFirst = false, vCont = false, border = false;
    int bg = 0;
  };
  struct RowDef {
    std::vector<CellDef> cells;
    // Collects the cell keywords until the next \cellx pushes it to cells.
    CellDef next;
    bool border = false;
    // -1 until \trgaph or \trpaddl gives a value.
    int gaph = -1, padL = -1;
    uint8_t align = 0;
  };
  // Which element the next border style keyword marks as bordered.
  enum class BorderOf : uint8_t { None, Cell, Row };

  void OpenGroup();
  void CloseGroup();
  void SkipGroup();
  void ControlWord();
  void ControlSymbol(unsigned char c);
  void Keyword(Kw id, bool hasParam, int param);
  void Text();
  void PutByte(unsigned char b);
  void PutChar(char16_t ch);
  void BodyChar(char16_t ch);
  void EndParagraph(bool cellEnd);
  void AssignList(Para& para);
  void EndCell();
  void EndRow();
  void CloseTable();
  void StoreFont();
  void EmitPicture();
  bool BodyDest() const { return st_.dest == Dest::Body; }
  // A negative font number means the document default \deff; null when the table has no such font.
  const Font* FontOf(int n) const {
    auto it = m.fonts.constFind(n < 0 ? m.deff : n);
    return it == m.fonts.constEnd() ? nullptr : &it.value();
  }

  const unsigned char* p_;
  const unsigned char* end_;
  bool pictures_;
  State st_;
  std::vector<State> stack_;
  int skip_ = 0;  // characters still to skip after \uN
  int footnotes_ = 0;

  // paragraph being read
  std::vector<Run> runs_;
  // True when formatting changed since the last run was checked; BodyChar then recomputes symbol_
  // and codePage_ and may start a new run.
  bool runDirty_ = true;
  uint8_t symbol_ = 0;  // current font: 1 Symbol, 2 Wingdings
  bool pageBreak_ = false;
  int ansiCpg_ = 1252;
  int codePage_ = 1252;  // of the current font, for \'hh
  // One decoder per code page, kept across bytes so a double-byte character split over two \'hh
  // still decodes.
  std::unordered_map<int, QStringDecoder> decoders_;

  // tables
  RowDef rowDef_;
  // Reset by \trowd, \cellx and paragraph border words.
  BorderOf borderOf_ = BorderOf::None;
  Cell cell_;
  Row row_;
  Table table_;
  bool tableOpen_ = false;

  // lists: ids by \ls and level; rich-edit lists by level while they run on
  std::vector<ListDef> lists_;
  // Filled in the list override table: each \listoverride adds a pair, then \ls and \listid fill
  // its two halves.
  std::vector<std::pair<int, int>> overrides_;  // \ls -> \listid
  // Key ls * 16 + level; a paragraph with the same \ls and level reuses the id, so numbering
  // continues across paragraphs.
  QHash<int, int> lsIds_;
  struct PnRun {
    int id, style;
  };
  // Grows and shrinks with the nesting depth of {\pn} numbering; an entry keeps its id while the
  // style stays the same.
  std::vector<PnRun> pnRuns_;  // by level - 1
  // Shared by both kinds of list, so ids never collide.
  int nextListId_ = 0;

  // header tables and destinations
  int fontNo_ = 0;
  QString fontName_;
  int fontCharset_ = 0;
  int red_ = -1, green_ = -1, blue_ = -1;
  QString fldInst_;
  QString levelText_;
  QByteArray pict_;
  // -1 when no half byte is pending; otherwise the high nibble waiting for its partner, kept
  // across Text calls.
  int pictHigh_ = -1;
  Kw pictType_ = Kw::OtherBlip;
  // Picture sizes in twips and scales in percent, reset at each \pict.
  int picWGoal_ = 0, picHGoal_ = 0, scaleX_ = 100, scaleY_ = 100;
};

// Skips any bytes before the first '{'; with none, nothing is read and the result is false.
bool Parser::Parse() {
  while (p_ < end_ && *p_ != '{') ++p_;
  if (p_ == end_) return false;
  ++p_;
  // The matching '}' pops this, leaving stack_ empty and ending the loop even if bytes follow.
  stack_.push_back(st_);  // the outer state, popped by the closing brace
  while (p_ < end_) {
    switch (*p_) {
      case '{':
        ++p_;
        OpenGroup();
        break;
      case '}':
        ++p_;
        CloseGroup();
        if (stack_.empty()) goto done;
        break;
      case '\\':
        ControlWord();
        break;
      // Bare line breaks in RTF are not text.
      case '\r':
      case '\n':
        ++p_;
        break;
      default:
        Text();
        break;
    }
  }
done:
  // Still true after ending mid-group: what was read so far stays in the model.
  const bool complete = stack_.empty();
  bool hasText = false;
  for (const Run& r : runs_) hasText = hasText || !r.text.isEmpty() || r.picture >= 0;
  // Text left without a final \par becomes a last paragraph; an input that produced nothing gets
  // one empty paragraph.
  if (hasText || (m.items.empty() && !tableOpen_ && row_.cells.empty())) EndParagraph(false);
  // Flushes any row or table still open, so it lands after the last paragraph.
  CloseTable();
  return complete;
}

void Parser::OpenGroup() {
  skip_ = 0;
  if (p_ < end_ && *p_ == '\\') {
    const unsigned char* q = p_ + 1;
    bool star = false;
    // For {\*\word}, spaces and line breaks between \* and \word are allowed.
    if (q < end_ && *q == '*') {
      star = true;
      ++q;
      while (q < end_ && (*q == ' ' || *q == '\r' || *q == '\n')) ++q;
      if (q < end_ && *q == '\\') ++q;
    }
    const unsigned char* s = q;
    while (q < end_ && IsAlpha(*q)) ++q;
    const std::string_view name(reinterpret_cast<const char*>(s), q - s);
    const auto& kws = Keywords();
    const auto it = kws.find(name);
    if (star) {
      // An unknown starred word, or one without kStarOk, means its whole group is skipped, as RTF
      // readers ignore unknown {\*} destinations.
      if (it == kws.end() || !(it->second.flags & kStarOk)) return SkipGroup();
      // Rewinds to the word's backslash so the main loop reads it as a normal control word in the
      // new group's state.
      p_ = s - 1;  // at the backslash of the word, read next as usual
    } else if (it != kws.end() && (it->second.flags & kSkipDest)) {
      return SkipGroup();
    }
  }
  // Pushes the parent state; st_ keeps a copy of it as the new group's starting state.
  stack_.push_back(st_);
  // A child group never owns its parent's destination.
  st_.owner = false;
  runDirty_ = true;
}

void Parser::SkipGroup() {
  // Depth 1 is the group just opened; the call returns after its closing brace, or at the end of
  // data.
  int depth = 1;
  while (p_ < end_) {
    const unsigned char c = *p_++;
    if (c == '{') {
      ++depth;
    } else if (c == '}') {
      if (--depth == 0) return;
    } else if (c == '\\' && p_ < end_) {
      // Escaped symbols such as \{ and \} are stepped over so they do not change the depth.
      if (!IsAlpha(*p_)) {
        ++p_;
        continue;
      }
      const unsigned char* s = p_;
      while (p_ < end_ && IsAlpha(*p_)) ++p_;
      // \binN is followed by N raw bytes that may contain braces, so they are skipped without
      // looking.
      const bool bin = p_ - s == 3 && std::string_view(reinterpret_cast<const char*>(s), 3) == "bin";
      qint64 n = 0;
      // n is capped by the bytes left at each digit, so long digit strings cannot overflow.
      for (; p_ < end_ && IsDigit(*p_); ++p_) n = std::min<qint64>(n * 10 + (*p_ - '0'), end_ - p_);
      if (bin) {
        if (p_ < end_ && *p_ == ' ') ++p_;
        p_ += std::min<qint64>(n, end_ - p_);
      }
    }
  }
}

void Parser::CloseGroup() {
  // A stray '}' after the outer group closed is ignored.
  if (stack_.empty()) return;
  skip_ = 0;
  State inner = std::move(st_);
  st_ = std::move(stack_.back());
  stack_.pop_back();
  runDirty_ = true;
  // A font table entry without a final ';' is stored when its group closes.
  if (inner.dest == Dest::FontTable && !fontName_.isEmpty()) StoreFont();
  if (!inner.owner) return;
  switch (inner.dest) {
    case Dest::Pict:
      EmitPicture();
      break;
    case Dest::FldInst:
      // Set on the enclosing field group, so the sibling {\fldrslt} group inherits it and the link
      // ends with the field.
      st_.href = HyperlinkTarget(fldInst_);
      break;
    case Dest::Pn:
      // Copies the numbering into the enclosing paragraph's properties so it survives the {\pn}
      // group.
      st_.p.pn = inner.p.pn;
      break;
    case Dest::PnTxtB:
      st_.p.pn.before = inner.p.pn.before;
      break;
    case Dest::PnTxtA:
      st_.p.pn.after = inner.p.pn.after;
      break;
    case Dest::LevelText:
      // Level text goes to the last level of the last list, where \listlevel put it.
      if (!lists_.empty() && !lists_.back().levels.empty()) lists_.back().levels.back().text = levelText_;
      break;
    default:
      break;
  }
}

void Parser::ControlWord() {
  ++p_;  // backslash
  // A backslash at the very end is ignored.
  if (p_ >= end_) return;
  if (!IsAlpha(*p_)) {
    const unsigned char c = *p_++;
    return ControlSymbol(c);
  }
  const unsigned char* s = p_;
  while (p_ < end_ && IsAlpha(*p_) && p_ - s < 32) ++p_;
  const std::string_view name(reinterpret_cast<const char*>(s), p_ - s);
  bool hasParam = false, neg = false;
  qint64 param = 0;
  // A minus counts only when a digit follows; otherwise "-" stays for the next read.
  if (p_ < end_ && *p_ == '-' && p_ + 1 < end_ && IsDigit(p_[1])) {
    neg = true;
    ++p_;
  }
  while (p_ < end_ && IsDigit(*p_)) {
    hasParam = true;
    // Growth stops at 1e11 so the value cannot overflow before clamping.
    if (param < 100000000000LL) param = param * 10 + (*p_ - '0');
    ++p_;
  }
  // One space after a word is its delimiter, not text.
  if (p_ < end_ && *p_ == ' ') ++p_;
  // Example: "\fs99999999999999" clamps to INT_MAX; Keyword then clamps further where it needs a
  // range.
  param = std::clamp<qint64>(neg ? -param : param, INT_MIN, INT_MAX);
  const auto& kws = Keywords();
  const auto it = kws.find(name);
  if (it == kws.end()) {
    skip_ = 0;
    return;
  }
  Keyword(it->second.id, hasParam, int(param));
}

void Parser::ControlSymbol(unsigned char c) {
  switch (c) {
    case '\'': {
      // Both hex digits must be there; otherwise the symbol is dropped and the digits are read as
      // text.
      const int hi = p_ < end_ ? HexValue(*p_) : -1;
      const int lo = p_ + 1 < end_ ? HexValue(p_[1]) : -1;
      if (hi < 0 || lo < 0) return;
      p_ += 2;
      if (skip_ > 0) {
        --skip_;
        return;
      }
      PutByte((unsigned char)(hi * 16 + lo));
      return;
    }
    // Escaped braces and backslash are literal text and end a fallback.
    case '\\':
    case '{':
    case '}':
      skip_ = 0;
      PutChar(c);
      return;
    case '~':
      PutChar(0x00A0);
      return;
    case '-':
      PutChar(0x00AD);
      return;
    case '_':
      PutChar(0x2011);
      return;
    // A backslash before a line break acts as \par.
    case '\r':
    case '\n':
      Keyword(Kw::Par, false, 0);
      return;
    case '\t':
      PutChar(u'\t');
      return;
    default:
      return;
  }
}

void Parser::Text() {
  // Picture data is hex text, two digits per byte.
  if (st_.dest == Dest::Pict) {
    // Without pictures the hex is skipped up to the next control character.
    if (!pictures_) {  // plain text only: the data is not needed
      while (p_ < end_ && *p_ != '\\' && *p_ != '{' && *p_ != '}') ++p_;
      return;
    }
    while (p_ < end_ && *p_ != '\\' && *p_ != '{' && *p_ != '}') {
      const int v = HexValue(*p_++);
      // Non-hex bytes such as spaces and line breaks are ignored, so digit pairs may straddle
      // them.
      if (v < 0) continue;
      if (pictHigh_ < 0) {
        pictHigh_ = v;
      } else {
        pict_.append(char(pictHigh_ * 16 + v));
        pictHigh_ = -1;
      }
    }
    return;
  }
  while (p_ < end_) {
    const unsigned char b = *p_;
    if (b == '\\' || b == '{' || b == '}') return;
    ++p_;
    // Line breaks inside text are dropped and do not count as fallback characters.
    if (b == '\r' || b == '\n') continue;
    if (skip_ > 0) {
      --skip_;
      continue;
    }
    PutByte(b);
  }
}

void Parser::PutByte(unsigned char b) {
  int cp = ansiCpg_;
  if (st_.dest == Dest::Body) {
    // Refreshing first means the font's code page and symbol kind are current before the byte is
    // read.
    if (runDirty_) BodyChar(0);  // brings symbol_ and codePage_ up to date
    // Control bytes below 0x20 are never symbol-mapped; codes without a match fall through to the
    // code page.
    if (symbol_ && b >= 0x20) {
      if (const char16_t s = rtf::SymbolFontChar(b, symbol_ == 2)) return BodyChar(s);
    }
    // Outside the body, such as in font names and field instructions, \ansicpg is used.
    cp = codePage_;
  }
  // ASCII and Windows-1252 use the shared table without a decoder.
  if (cp == 1252 || b < 0x80) return PutChar(b == '\t' ? u'\t' : rtf::Cp1252Char(b));
  auto it = decoders_.find(cp);
  if (it == decoders_.end()) {
    // Example: 932 gives "cp932", 874 gives "windows-874", 1251 gives "windows-1251" and 10000
    // gives "macintosh".
    const QByteArray name = cp == 10000 ? QByteArray("macintosh")
                            : cp < 1000 && cp != 874 ? "cp" + QByteArray::number(cp)
                                                     : "windows-" + QByteArray::number(cp);
    it = decoders_.emplace(cp, QStringDecoder(name.constData())).first;
  }
  // A code page QStringDecoder does not know falls back to Windows-1252.
  if (!it->second.isValid()) return PutChar(rtf::Cp1252Char(b));
  // Stateful: the lead byte of a double-byte code page gives nothing until its second byte.
  const char c = char(b);
  const QString s = it->second.decode(QByteArrayView(&c, 1));
  for (QChar ch : s) PutChar(ch.unicode());
}

void Parser::PutChar(char16_t ch) {
  switch (st_.dest) {
    case Dest::Body:
      BodyChar(ch);
      break;
    case Dest::FontTable:
      if (ch == u';')
        StoreFont();
      else
        fontName_.append(QChar(ch));
      break;
    case Dest::ColorTable:
      // ';' ends a colour entry.
      if (ch == u';') {
        // An entry with no components is the automatic colour; missing components count as 0, so
        // "\red255;" is pure red.
        m.colors.push_back(red_ < 0 && green_ < 0 && blue_ < 0
                               ? QColor()
                               : QColor(std::max(red_, 0), std::max(green_, 0), std::max(blue_, 0)));
        red_ = green_ = blue_ = -1;
      }
      break;
    case Dest::FldInst:
      fldInst_.append(QChar(ch));
      break;
    case Dest::LevelText:
      levelText_.append(QChar(ch));
      break;
    case Dest::PnTxtB:
      st_.p.pn.before.append(QChar(ch));
      break;
    case Dest::PnTxtA:
      // \pntxta sets after to an empty string before this destination is entered, so the optional
      // is engaged here.
      st_.p.pn.after->append(QChar(ch));
      break;
    default:
      break;
  }
}

// Appends to the paragraph's last run, starting a new one when the formatting changed.
// ch == 0 only refreshes the run.
void Parser::BodyChar(char16_t ch) {
  // The refresh happens once per change, so consecutive characters cost one check.
  if (runDirty_) {
    runDirty_ = false;
    const Font* f = FontOf(st_.c.font);
    // Charset 2 marks a symbol font; the name decides between Symbol and Wingdings.
    symbol_ = f && f->charset == 2 ? (f->wingdings ? 2 : 1) : 0;
    const int cp = f ? CharsetCodePage(f->charset) : 0;
    codePage_ = cp ? cp : ansiCpg_;
    // A new run is needed after a picture or when formatting or link differ from the last run.
    if (runs_.empty() || runs_.back().picture >= 0 || !(runs_.back().c == st_.c) || runs_.back().href != st_.href) {
      // An empty text run is reused rather than left behind empty.
      if (!runs_.empty() && runs_.back().text.isEmpty() && runs_.back().picture < 0) {
        runs_.back().c = st_.c;
        runs_.back().href = st_.href;
      } else {
        runs_.push_back(Run{QString(), st_.c, st_.href, -1});
      }
    }
  }
  // Hidden (\v) text is dropped, though the run is still refreshed.
  if (ch == 0 || st_.c.hidden) return;
  if (symbol_ && ch >= 0xF020 && ch <= 0xF0FF) {
    if (const char16_t s = rtf::SymbolFontChar((unsigned char)(ch - 0xF000), symbol_ == 2)) ch = s;
  }
  runs_.back().text.append(QChar(ch));
}

void Parser::StoreFont() {
  Font f;
  // A font number seen again replaces the earlier entry.
  f.name = fontName_.trimmed();
  f.charset = fontCharset_;
  // Any name starting with "Wingdings", in any case, counts as Wingdings.
  f.wingdings = f.name.startsWith(QLatin1String("Wingdings"), Qt::CaseInsensitive);
  m.fonts.insert(fontNo_, f);
  fontName_.clear();
  fontCharset_ = 0;
}

void Parser::EmitPicture() {
  // The data and the pending nibble are reset even when the picture is dropped.
  const QByteArray data = std::exchange(pict_, QByteArray());
  pictHigh_ = -1;
  // st_ is the enclosing group's state here, so pictures inside dropped destinations vanish.
  if (st_.dest != Dest::Body && st_.dest != Dest::Shape) return;
  Picture pic;
  // Without pictures, only a placeholder with no URL and no size is stored for the four readable
  // kinds.
  if (pictures_) {
    QByteArray bytes;
    const char* mime = "image/png";
    switch (pictType_) {
      case Kw::PngBlip: bytes = data; break;
      case Kw::JpegBlip: bytes = data; mime = "image/jpeg"; break;
      case Kw::DibBitmap: bytes = DibToBmp(data); mime = "image/bmp"; break;
      case Kw::WMetafile: bytes = MetafileBitmap(data); mime = "image/bmp"; break;
      // Other blip kinds, such as EMF, are dropped.
      default: return;
    }
    // A JPEG labelled as PNG is recognised by its leading bytes.
    if (pictType_ == Kw::PngBlip && data.startsWith("\xFF\xD8")) mime = "image/jpeg";
    QBuffer buf(&bytes);
    QImageReader reader(&buf);
    const QSize natural = reader.size();
    // Data Qt cannot read gives no picture.
    if (!natural.isValid()) return;
    // Bitmaps from DIBs and metafiles are converted to PNG; a failed conversion drops the picture.
    if (qstrcmp(mime, "image/bmp") == 0) {  // documents hold PNG or JPEG only
      const QImage image = reader.read();
      QByteArray png;
      QBuffer out(&png);
      out.open(QIODevice::WriteOnly);
      if (image.isNull() || !image.save(&out, "PNG")) return;
      bytes = png;
      mime = "image/png";
    }
    pic.url = rtf::PictureUrl(bytes, mime);
    // Bitmaps give \picw in pixels; metafiles in 1/100 mm, so their own size is safer.
    pic.width = (picWGoal_ > 0 ? picWGoal_ / kTwipsPerPx : natural.width()) * scaleX_ / 100.0;
    // Example: \picwgoal1440 with \picscalex50 gives 1440 / 15 * 50 / 100 = 48 px; without a goal
    // the image's own pixel size is scaled.
    pic.height = (picHGoal_ > 0 ? picHGoal_ / kTwipsPerPx : natural.height()) * scaleY_ / 100.0;
  } else if (pictType_ != Kw::PngBlip && pictType_ != Kw::JpegBlip && pictType_ != Kw::DibBitmap &&
             pictType_ != Kw::WMetafile) {
    return;
  }
  // Pictures are stored in the model and referred to from runs by index.
  const int index = int(m.pictures.size());
  m.pictures.push_back(std::move(pic));
  // A picture inside a shape still belongs to the body's paragraph.
  const Dest saved = st_.dest;
  st_.dest = Dest::Body;
  BodyChar(0);
  // A hidden picture keeps its slot in pictures but gets no run.
  if (!st_.c.hidden) runs_.push_back(Run{QString(), st_.c, st_.href, index});
  // Forces the next character into a fresh run after the picture's.
  runDirty_ = true;
  st_.dest = saved;
}

void Parser::EndParagraph(bool cellEnd) {
  Para para;
  // The paragraph takes the properties in force at its end mark, not at its start.
  para.p = st_.p;
  para.end = st_.c;
  para.runs.reserve(runs_.size());
  // Empty text runs are dropped; pictures are kept.
  for (Run& r : runs_)
    if (!r.text.isEmpty() || r.picture >= 0) para.runs.push_back(std::move(r));
  runs_.clear();
  runDirty_ = true;
  // A page break from an earlier \page goes to the paragraph after it.
  if (pageBreak_) {
    para.p.pageBreak = true;
    pageBreak_ = false;
  }
  AssignList(para);
  // \cell forces the paragraph into the cell even without \intbl.
  if (cellEnd || st_.p.inTable) {
    cell_.paras.push_back(std::move(para));
  } else {
    // A paragraph outside tables ends any open table first, so the table item comes before it.
    CloseTable();
    m.items.push_back(Item{std::move(para), -1});
  }
}

void Parser::AssignList(Para& para) {
  const ParaProps& p = para.p;
  // A \ls paragraph ends any running {\pn} numbering.
  if (p.ls > 0) {
    pnRuns_.clear();
    const ListDef* def = nullptr;
    // Resolves \ls to a \listid and then to its list; when several match, the last wins.
    for (const auto& [ls, id] : overrides_)
      if (ls == p.ls)
        for (const ListDef& l : lists_)
          if (l.id == id) def = &l;
    // An unknown list or level gives a plain disc list.
    int style = QTextListFormat::ListDisc;
    if (def && p.ilvl >= 0 && p.ilvl < int(def->levels.size())) {
      const ListLevel& lvl = def->levels[p.ilvl];
      style = NfcStyle(lvl.nfc);
      // Bullet levels take their shape from the level text.
      if (style == QTextListFormat::ListDisc) {
        style = BulletStyle(lvl.text);
      } else {
        // "\'02(\'00)": a length, then the text with the level's number as a code below 9.
        QString text = lvl.text.mid(1);
        // Example: level text with the length code 2, then "(", code 0, ")" becomes "(" + code 0 +
        // ")", giving prefix "(" and suffix ")".
        if (text.endsWith(u';')) text.chop(1);
        qsizetype number = -1, numbers = 0;
        for (qsizetype i = 0; i < text.size(); ++i)
          if (text[i].unicode() < 9) {
            number = i;
            ++numbers;
          }
        // Text with several level numbers, such as "1.2", gives neither prefix nor suffix.
        if (numbers == 1) {
          para.listPrefix = text.left(number);
          para.listSuffix = text.mid(number + 1);
        }
      }
    }
    // A level whose format means no number leaves the paragraph out of any list.
    if (style == 0) return;
    // Each \ls and level pair maps to one id, created on first use; levels beyond 15 share the key
    // of 15.
    const int key = p.ls * 16 + std::clamp(p.ilvl, 0, 15);
    auto it = lsIds_.find(key);
    if (it == lsIds_.end()) it = lsIds_.insert(key, nextListId_++);
    para.listId = it.value();
    para.listStyle = style;
    // Levels come out as 1 to 9.
    para.listLevel = std::clamp(p.ilvl, 0, 8) + 1;
    return;
  }
  const PnProps& pn = p.pn;
  // Continuation and absent numbering end all running {\pn} lists.
  if (pn.kind != PnProps::Bullet && pn.kind != PnProps::Body && pn.kind != PnProps::Level) {
    pnRuns_.clear();
    return;
  }
  // Bullets take their shape from the text before the number; numbered levels default to decimal.
  int style = pn.kind == PnProps::Bullet ? BulletStyle(pn.before)
              : pn.style                 ? pn.style
                                         : int(QTextListFormat::ListDecimal);
  if (pn.kind == PnProps::Level && pn.style == 0) style = QTextListFormat::ListDisc;
  // Without \pnlvl, depth comes from the left indent in half inches: li = 1440 gives level 2.
  const int level = pn.kind == PnProps::Level ? std::clamp<int>(pn.level, 1, 9)
                                              : std::clamp(int(std::lround(p.li / 720.0)), 1, 9);
  // Shrinking to a shallower level forgets the deeper runs, so a later deeper list starts a new
  // id.
  pnRuns_.resize(level, PnRun{-1, 0});
  PnRun& run = pnRuns_[level - 1];
  // A run keeps its id while the style stays the same; a new style starts a new list.
  if (run.id < 0 || run.style != style) run = PnRun{nextListId_++, style};
  para.listId = run.id;
  para.listStyle = style;
  para.listLevel = level;
  // Bullets have no text around a number; numbered kinds keep the text before and after.
  if (pn.kind != PnProps::Bullet) {
    if (!pn.before.isEmpty()) para.listPrefix = pn.before;
    para.listSuffix = pn.after;
  }
}

void Parser::EndCell() {
  // The cell's last paragraph goes into the cell even without \intbl.
  EndParagraph(true);
  row_.cells.push_back(std::move(cell_));
  cell_ = Cell();
}

void Parser::EndRow() {
  // Paragraphs left after the last \cell still become a cell.
  if (!cell_.paras.empty()) {
    row_.cells.push_back(std::move(cell_));
    cell_ = Cell();
  }
  // A \row with no cells adds nothing.
  if (row_.cells.empty()) return;
  int right = 0;
  for (size_t i = 0; i < row_.cells.size(); ++i) {
    Cell& c = row_.cells[i];
    if (i < rowDef_.cells.size()) {
      const CellDef& d = rowDef_.cells[i];
      // Edges always increase: defined edges 2000 then 1500 become 2000 then 2001.
      c.right = std::max(d.right, After(right, 1));
      c.hCont = d.hCont;
      c.vFirst = d.vFirst;
      c.vCont = d.vCont;
      c.border = d.border;
      c.bg = d.bg;
    } else {
      // Cells beyond the definitions get 1440 twips each.
      c.right = After(right, 1440);
    }
    right = c.right;
    table_.borders = table_.borders || c.border;
  }
  // One bordered cell or row makes the whole table bordered.
  table_.borders = table_.borders || rowDef_.border;
  // Padding comes from the first row only: \trpaddl if given, else \trgaph.
  if (table_.padding < 0) table_.padding = rowDef_.padL >= 0 ? rowDef_.padL : rowDef_.gaph;
  // The last row's alignment holds for the table.
  table_.align = rowDef_.align;
  table_.rows.push_back(std::move(row_));
  row_ = Row();
  tableOpen_ = true;
}

void Parser::CloseTable() {
  // A row without \row is closed first.
  if (!row_.cells.empty() || !cell_.paras.empty()) EndRow();
  if (!tableOpen_) return;
  // The table is added to the items after its preceding paragraphs, in reading order.
  m.tables.push_back(std::move(table_));
  table_ = Table();
  tableOpen_ = false;
  Item item;
  item.table = int(m.tables.size()) - 1;
  m.items.push_back(std::move(item));
}

void Parser::Keyword(Kw id, bool hasParam, int param) {
  // A word without parameter or with a nonzero one turns a toggle on; "\b0" turns bold off.
  const bool on = !hasParam || param != 0;
  // Every formatting change marks the run dirty so later text starts a new run.
  auto charProp = [&](auto& field, auto v) {
    field = v;
    runDirty_ = true;
  };
  if (id != Kw::U) skip_ = 0;
  CharProps& c = st_.c;
  ParaProps& pp = st_.p;
  switch (id) {
    // destinations
    case Kw::Rtf: break;
    case Kw::FontTbl: st_.dest = Dest::FontTable; break;
    // Clearing the default automatic entry lets the table's first ';' become index 0.
    case Kw::ColorTbl:
      st_.dest = Dest::ColorTable;
      m.colors.clear();
      red_ = green_ = blue_ = -1;
      break;
    // Picture state is reset here so sizes and data from an earlier picture do not carry over.
    case Kw::Pict:
      st_.dest = Dest::Pict;
      st_.owner = true;
      pict_.clear();
      pictHigh_ = -1;
      pictType_ = Kw::OtherBlip;
      picWGoal_ = picHGoal_ = 0;
      scaleX_ = scaleY_ = 100;
      break;
    // These groups hold text meant to be shown, so they go back to the body even inside a dropped
    // or shape group.
    case Kw::ShpPict:
    case Kw::FldRslt:
    case Kw::Result:
    case Kw::Ud:
      st_.dest = Dest::Body;
      break;
    case Kw::FldInst:
      st_.dest = Dest::FldInst;
      st_.owner = true;
      fldInst_.clear();
      break;
    case Kw::ListTable:
      st_.dest = Dest::ListTable;
      break;
    case Kw::ListOverrideTable:
      st_.dest = Dest::ListOverride;
      break;
    // List keywords only act inside the list table.
    case Kw::List:
      if (st_.dest == Dest::ListTable) lists_.emplace_back();
      break;
    case Kw::ListLevelKw:
      if (st_.dest == Dest::ListTable && !lists_.empty()) lists_.back().levels.emplace_back();
      break;
    case Kw::LevelText:
      if (st_.dest == Dest::ListTable) {
        st_.dest = Dest::LevelText;
        st_.owner = true;
        levelText_.clear();
      }
      break;
    // Only inside the override table.
    case Kw::ListOverride:
      if (st_.dest == Dest::ListOverride) overrides_.emplace_back(0, 0);
      break;
    // Starts with empty numbering; CloseGroup copies it to the enclosing paragraph.
    case Kw::Pn:
      st_.dest = Dest::Pn;
      st_.owner = true;
      pp.pn = PnProps();
      break;
    case Kw::PnTxtB:
      if (st_.dest == Dest::Pn) {
        st_.dest = Dest::PnTxtB;
        st_.owner = true;
        pp.pn.before.clear();
      }
      break;
    case Kw::PnTxtA:
      if (st_.dest == Dest::Pn) {
        st_.dest = Dest::PnTxtA;
        st_.owner = true;
        pp.pn.after = QString();
      }
      break;
    case Kw::Object:
    case Kw::Upr:
      st_.dest = Dest::Drop;
      break;
    // Text inside shapes is dropped; pictures in them are kept.
    case Kw::Shp:
      st_.dest = Dest::Shape;
      break;
    case Kw::SkipDest: break;

    // characters
    case Kw::Par:
      if (BodyDest()) EndParagraph(false);
      break;
    // Empty paragraphs are never made here, so repeated breaks do not add blank lines.
    case Kw::Sect:
    case Kw::Page:
      // Ends a paragraph that has text; \page also puts the next one on a new page.
      if (!BodyDest()) break;
      if (std::any_of(runs_.begin(), runs_.end(), [](const Run& r) { return !r.text.isEmpty() || r.picture >= 0; }))
        EndParagraph(false);
      // The break waits in pageBreak_ for the next paragraph EndParagraph ends.
      if (id == Kw::Page) pageBreak_ = true;
      break;
    case Kw::Line: PutChar(QChar::LineSeparator); break;
    case Kw::Tab: PutChar(u'\t'); break;
    case Kw::Cell:
      if (BodyDest()) EndCell();
      break;
    case Kw::Row:
      if (BodyDest()) EndRow();
      break;
    // A nested cell's text becomes paragraphs of the outer cell.
    case Kw::NestCell:
      if (BodyDest()) EndParagraph(true);
      break;
    // Nested rows add nothing; their cells' text is already in the outer cell.
    case Kw::NestRow: break;
    case Kw::Emdash: PutChar(0x2014); break;
    case Kw::Endash: PutChar(0x2013); break;
    case Kw::Emspace: PutChar(0x2003); break;
    case Kw::Enspace: PutChar(0x2002); break;
    case Kw::Qmspace: PutChar(0x2005); break;
    case Kw::Bullet: PutChar(0x2022); break;
    case Kw::Lquote: PutChar(0x2018); break;
    case Kw::Rquote: PutChar(0x2019); break;
    case Kw::Ldblquote: PutChar(0x201C); break;
    case Kw::Rdblquote: PutChar(0x201D); break;
    case Kw::Zwj: PutChar(0x200D); break;
    case Kw::Zwnj: PutChar(0x200C); break;
    case Kw::U: {
      skip_ = 0;
      int u = param < 0 ? param + 65536 : param;
      if (hasParam && u > 0 && u < 65536) {
        // Refreshing first means symbol_ is current for the private-use mapping in BodyChar.
        if (st_.dest == Dest::Body && runDirty_) BodyChar(0);
        PutChar(char16_t(u));
      }
      // The next uc characters are the fallback for readers without Unicode and are skipped.
      skip_ = st_.uc;
      break;
    }
    // The counter runs over the whole document, so footnote marks number 1, 2, 3 in order.
    case Kw::Chftn:
      // The footnote's number; the note itself is skipped.
      if (BodyDest())
        for (QChar ch : QString::number(++footnotes_)) PutChar(ch.unicode());
      break;
    case Kw::Uc: st_.uc = std::clamp(param, 0, 10); break;
    case Kw::Bin: {
      // The count is capped by the bytes left; a negative count skips nothing.
      const qint64 n = std::min<qint64>(std::max(param, 0), end_ - p_);
      if (st_.dest == Dest::Pict) pict_.append(reinterpret_cast<const char*>(p_), n);
      p_ += n;
      break;
    }

    // character formatting
    case Kw::Plain: charProp(c, CharProps()); break;
    // Boolean fields store 0 or 1.
    case Kw::B: charProp(c.bold, uint8_t(on)); break;
    case Kw::I: charProp(c.italic, uint8_t(on)); break;
    case Kw::Ul: charProp(c.underline, on ? ulSingle : ulNone); break;
    case Kw::Uld: charProp(c.underline, on ? ulDotted : ulNone); break;
    case Kw::Uldash: charProp(c.underline, on ? ulDashed : ulNone); break;
    case Kw::Ulwave: charProp(c.underline, on ? ulWave : ulNone); break;
    case Kw::Ulnone: charProp(c.underline, ulNone); break;
    case Kw::Strike: charProp(c.strike, uint8_t(on)); break;
    // Inside the font table \f starts a new entry, storing the previous one if it has a name.
    case Kw::F:
      if (st_.dest == Dest::FontTable) {
        if (!fontName_.isEmpty()) StoreFont();
        fontNo_ = param;
        fontCharset_ = 0;
      } else {
        charProp(c.font, param);
      }
      break;
    // \fs without a value restores the program's default; larger values are capped at 3276 half
    // points.
    case Kw::Fs: charProp(c.size, hasParam ? std::clamp(param, 0, 3276) : kDefaultHalfPoints); break;
    // Negative colour indexes become 0, the automatic colour.
    case Kw::Cf: charProp(c.fg, std::max(param, 0)); break;
    case Kw::Cb:
    case Kw::Highlight:
    case Kw::Chcbpat: charProp(c.bg, std::max(param, 0)); break;
    case Kw::Super: charProp(c.vpos, on ? vSuper : vNormal); break;
    case Kw::Sub: charProp(c.vpos, on ? vSub : vNormal); break;
    case Kw::NoSuperSub: charProp(c.vpos, vNormal); break;
    case Kw::Up: charProp(c.vpos, param > 0 || !hasParam ? vSuper : vNormal); break;
    case Kw::Dn: charProp(c.vpos, param > 0 || !hasParam ? vSub : vNormal); break;
    case Kw::V: charProp(c.hidden, uint8_t(on)); break;
    case Kw::Caps: charProp(c.caps, on ? capsAll : capsNone); break;
    case Kw::Scaps: charProp(c.caps, on ? capsSmall : capsNone); break;

    // paragraph formatting
    case Kw::Pard: pp = ParaProps(); break;
    // Alignment codes are the ones ParaProps documents.
    case Kw::Ql: pp.align = 0; break;
    case Kw::Qr: pp.align = 1; break;
    case Kw::Qc: pp.align = 2; break;
    case Kw::Qj: pp.align = 3; break;
    case Kw::Li: pp.li = Twips(param); break;
    case Kw::Ri: pp.ri = Twips(param); break;
    case Kw::Fi: pp.fi = Twips(param); break;
    case Kw::Sb: pp.sb = PositiveTwips(param); break;
    case Kw::Sa: pp.sa = PositiveTwips(param); break;
    case Kw::Sl: pp.sl = Twips(param); break;
    case Kw::SlMult: pp.slMult = on; break;
    // These set the kind of the next tab stop only.
    case Kw::Tqr: pp.nextTab = 2; break;
    case Kw::Tqc: pp.nextTab = 1; break;
    case Kw::Tqdec: pp.nextTab = 3; break;
    // Tab stops outside the body are not kept; the pending kind is reset either way.
    case Kw::Tx:
    case Kw::Tb:
      // \tb stops are stored as left stops.
      if (st_.dest == Dest::Body) pp.tabs.append(TabStop{PositiveTwips(param), id == Kw::Tb ? uint8_t(0) : pp.nextTab});
      pp.nextTab = 0;
      break;
    case Kw::InTbl: pp.inTable = on; break;
    // Inside the override table \ls numbers the last override; elsewhere it numbers the
    // paragraph's list.
    case Kw::Ls:
      if (st_.dest == Dest::ListOverride) {
        if (!overrides_.empty()) overrides_.back().first = std::clamp(param, 0, 0xFFFF);
      } else {
        pp.ls = std::clamp(param, 0, 0xFFFF);
      }
      break;
    // Not clamped here; AssignList checks the range.
    case Kw::Ilvl: pp.ilvl = param; break;
    case Kw::PageBb: pp.pageBreak = on; break;

    // tables
    case Kw::Trowd:
      // A new row definition starts empty, so cells and borders from the previous row do not carry
      // over.
      rowDef_ = RowDef();
      borderOf_ = BorderOf::None;
      break;
    // Properties collected since the last \cellx belong to this cell.
    case Kw::Cellx:
      // Stored as given; EndRow makes the edges increase.
      rowDef_.next.right = Twips(param);
      rowDef_.cells.push_back(rowDef_.next);
      rowDef_.next = CellDef();
      borderOf_ = BorderOf::None;
      break;
    case Kw::Clmgf: break;
    case Kw::Clmrg: rowDef_.next.hCont = true; break;
    case Kw::Clvmgf: rowDef_.next.vFirst = true; break;
    case Kw::Clvmrg: rowDef_.next.vCont = true; break;
    // Border words only mark who the next style or width applies to.
    case Kw::ClBrdr: borderOf_ = BorderOf::Cell; break;
    case Kw::TrBrdr: borderOf_ = BorderOf::Row; break;
    case Kw::ParaBrdr: borderOf_ = BorderOf::None; break;
    // Paragraph borders mark nothing.
    case Kw::BrdrStyle:
    case Kw::BrdrW:
      // A zero or negative width does not make a border.
      if (id == Kw::BrdrW && param <= 0) break;
      if (borderOf_ == BorderOf::Cell) rowDef_.next.border = true;
      if (borderOf_ == BorderOf::Row) rowDef_.border = true;
      break;
    case Kw::BrdrNone: break;
    // Kept as given; no check against the colour table.
    case Kw::Clcbpat: rowDef_.next.bg = param; break;
    // Both are kept within the page's range in twips.
    case Kw::Trgaph: rowDef_.gaph = PositiveTwips(param); break;
    case Kw::Trpaddl: rowDef_.padL = PositiveTwips(param); break;
    case Kw::Trqc: rowDef_.align = 2; break;
    case Kw::Trqr: rowDef_.align = 1; break;

    // numbering
    case Kw::PnLvlBlt: pp.pn.kind = PnProps::Bullet; break;
    // Bullet, body and level kinds number a paragraph; continuation ends numbering.
    case Kw::PnLvlBody: pp.pn.kind = PnProps::Body; break;
    case Kw::PnLvlCont: pp.pn.kind = PnProps::Cont; break;
    // Levels are kept between 1 and 9.
    case Kw::PnLvl:
      pp.pn.kind = PnProps::Level;
      pp.pn.level = uint8_t(std::clamp(param, 1, 9));
      break;
    case Kw::PnDec: pp.pn.style = QTextListFormat::ListDecimal; break;
    case Kw::PnUcltr: pp.pn.style = QTextListFormat::ListUpperAlpha; break;
    case Kw::PnLcltr: pp.pn.style = QTextListFormat::ListLowerAlpha; break;
    case Kw::PnUcrm: pp.pn.style = QTextListFormat::ListUpperRoman; break;
    case Kw::PnLcrm: pp.pn.style = QTextListFormat::ListLowerRoman; break;
    case Kw::PnF: pp.pn.font = param; break;
    // Only in the list table, on the last level the list has.
    case Kw::LevelNfc:
      if (st_.dest == Dest::ListTable && !lists_.empty() && !lists_.back().levels.empty())
        lists_.back().levels.back().nfc = param;
      break;
    // The same word names a list in the list table and links an override to it in the override
    // table.
    case Kw::ListId:
      if (st_.dest == Dest::ListTable && !lists_.empty()) lists_.back().id = param;
      if (st_.dest == Dest::ListOverride && !overrides_.empty()) overrides_.back().second = param;
      break;

    // pictures
    case Kw::PngBlip:
    // The kind counts only inside a \pict group.
    case Kw::JpegBlip:
    case Kw::DibBitmap:
    case Kw::WMetafile:
    case Kw::OtherBlip:
      if (st_.dest == Dest::Pict) pictType_ = id;
      break;
    case Kw::PicWGoal: picWGoal_ = PositiveTwips(param); break;
    case Kw::PicHGoal: picHGoal_ = PositiveTwips(param); break;
    // Scales at or below 0 mean 100%; larger ones are capped at 1000%.
    case Kw::PicScaleX: scaleX_ = param > 0 ? std::min(param, 1000) : 100; break;
    case Kw::PicScaleY: scaleY_ = param > 0 ? std::min(param, 1000) : 100; break;

    // Components are kept within 0–255; PutChar uses and resets them at each ';'.
    case Kw::Red: red_ = std::clamp(param, 0, 255); break;
    case Kw::Green: green_ = std::clamp(param, 0, 255); break;
    case Kw::Blue: blue_ = std::clamp(param, 0, 255); break;
    // Only inside the font table, for the entry \f started.
    case Kw::FCharset:
      if (st_.dest == Dest::FontTable) fontCharset_ = param;
      break;
    // Read before the font table, it picks the font for runs without \f.
    case Kw::Deff: m.deff = param; break;
    // Out-of-range values are ignored; the dirty mark makes the next character recompute
    // codePage_.
    case Kw::AnsiCpg:
      if (param > 0 && param < 65536) ansiCpg_ = param;
      runDirty_ = true;
      break;
  }
}

}  // namespace

// Fills m from one pass over data, with or without picture bytes; false means the data ended
// inside a group, with what was read still in m.
bool Parse(const QByteArray& data, bool pictures, Model& m) { return Parser(data, pictures, m).Parse(); }

}  // namespace rtf
