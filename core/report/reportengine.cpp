/*
 * Turns a ReportTemplate into prepared pages of drawing items. Compile first builds per-page,
 * per-band and per-object records holding parsed conditions, texts and fonts. Run then walks each
 * template page's bands in order through RunPage, RunMaster and PrintBand, and on to PlaceBand,
 * Measure and Emit or Split, and finally EmitObject. These steps share one running page state: the
 * next free y, the lowest y the body may reach, and whether the page already holds a body band.
 * The Engine is also the ValueSource that conditions and texts read from, so what it returns
 * depends on the current page, line and dataset row.
 */
#include "core/report/reportengine.h"

#include <QFile>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "core/db/cp1252.h"
#include "core/report/barcode.h"
#include "core/report/reportvalues.h"

namespace report {

namespace {

constexpr double kGapX = 2, kGapY = 1;  // between an object's box and its text
// Tolerance in layout units for position comparisons, so rounding never forces a page break or a
// clip.
constexpr double kEps = 0.01;
// Chart images are rendered at this resolution, which scales each layout unit by 300/96.
constexpr double kChartDpi = 300;
// Caps child-band recursion, so a chain of child names that loops back stops after 32 levels.
constexpr int kMaxChildDepth = 32;

// Millimetres to layout units (1/96 inch); for example 25.4 mm gives 96.
double U(double mm) { return mm * kUnitsPerMm; }

// Compiled form of one object. It points into the template, so the template must outlive the
// engine. The mutable fields are filled lazily from const code and then reused on every row and in
// both passes.
struct CObject {
  const ReportObject* o = nullptr;
  QRectF box;  // band-relative, units
  Condition visible;
  ParsedText text, file;
  QFont font;
  // Constant content, worked out once.
  mutable bool staticDone = false;
  mutable std::shared_ptr<QTextLayout> staticLayout;
  mutable double staticHeight = 0;
  mutable QImage staticImage;
};

// Compiled band; height is in layout units and child is the index of its Child band within the
// same page, or -1.
struct CBand {
  const ReportBand* b = nullptr;
  double height = 0;
  Condition visible;
  ParsedText condition;
  std::vector<CObject> objects;
  int child = -1;
};

// headers and footers hold indices into bands, in template order.
struct CPage {
  const ReportPage* p = nullptr;
  std::vector<CBand> bands;
  std::vector<int> headers, footers;
};

// One object as laid out for one printing. top and height may differ from the box after stretching
// and shifting. nomBottom keeps the box's unstretched bottom, so growth is top + height -
// nomBottom.
struct Placed {
  const CObject* co = nullptr;
  double top = 0, height = 0, nomBottom = 0;
  std::shared_ptr<QTextLayout> layout;
  double contentHeight = 0;
  std::shared_ptr<const RichDoc> rich;
  QImage image;
  std::shared_ptr<const BarcodeShape> barcode;
  QString barcodeText;
};

// height is never below the band's template height; split indexes objs, or is -1 when nothing may
// continue on later pages.
struct BandLayout {
  std::vector<Placed> objs;
  double height = 0;
  int split = -1;
};

Qt::Alignment HAlignFlag(HAlign a) {
  switch (a) {
    case HAlign::Center: return Qt::AlignHCenter;
    case HAlign::Right: return Qt::AlignRight;
    case HAlign::Justify: return Qt::AlignJustify;
    default: return Qt::AlignLeft;
  }
}

// CR LF and lone CR become newlines, then line separators, so the whole text stays one paragraph
// that breaks where the source did. Lines are stacked from y 0, and height returns the sum of
// their heights. Widths below 1 are raised to 1, so an empty box still lays out.
std::shared_ptr<QTextLayout> LayOutText(QString text, const QFont& font, double width, HAlign align, bool wrap,
                                        double& height) {
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(u'\r', u'\n');
  text.replace(u'\n', QChar::LineSeparator);
  auto l = std::make_shared<QTextLayout>(text, font, LayoutDevice());
  QTextOption opt(HAlignFlag(align));
  opt.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  l->setTextOption(opt);
  l->setCacheEnabled(true);
  l->beginLayout();
  double y = 0;
  for (;;) {
    QTextLine line = l->createLine();
    if (!line.isValid()) break;
    line.setLineWidth(std::max(width, 1.0));
    line.setPosition(QPointF(0, y));
    y += line.height();
  }
  l->endLayout();
  height = y;
  return l;
}

// Returns an ARGB32 copy in which every pure-white pixel (RGB all set, whatever its alpha) becomes
// fully transparent; all other pixels are left as they are.
QImage Transparent(const QImage& src) {
  QImage img = src.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < img.height(); ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x)
      if ((line[x] & 0xFFFFFF) == 0xFFFFFF) line[x] = 0;
  }
  return img;
}

class Engine final : public ValueSource {
 public:
  // Declared defaults are keyed by lower-case name, and a later variable of the same name replaces
  // an earlier one.
  Engine(const ReportTemplate& tpl, const ReportBindings& b) : tpl_(tpl), b_(b) {
    for (const ReportVariable& v : tpl.variables) declared_.insert(v.name.toLower(), v.value);
    Compile();
  }

  // Each pass rebuilds the pages from nothing, and only the last pass's pages are appended to out.
  // The first pass exists so totalPages_ is known in the second; during the first pass TotalPages
  // reads as 0. now_ is read once, so Date and Time match on every page and in both passes.
  void Run(PreparedReport& out) {
    now_ = QDateTime::currentDateTime();
    const int passes = twoPass_ ? 2 : 1;
    for (int pass = 1; pass <= passes; ++pass) {
      std::vector<PreparedPage> pages;
      pages_ = &pages;
      pageNo_ = 0;
      current_.clear();
      line_ = 0;
      // Only the last template page passes true, so printOnLastPage applies only to the run's
      // final page.
      for (size_t i = 0; i < cpages_.size(); ++i) RunPage(cpages_[i], i + 1 == cpages_.size());
      totalPages_ = int(pages.size());
      if (pass == passes) {
        if (out.name.isEmpty()) out.name = tpl_.name;
        for (PreparedPage& p : pages) out.pages.push_back(std::move(p));
      }
    }
    pages_ = nullptr;
  }

  // Lookup order: Page, TotalPages and Line first, then bindings, then declared defaults, then
  // Date and Time. So a bound or declared "date" hides the built-in date but never hides Page.
  // Names are lower-cased, so bindings must be keyed in lower case.
  bool Variable(const QString& name, QVariant& out) const override {
    const QString n = name.toLower();
    if (n == u"page" || n == u"page#") {
      out = pageNo_;
      return true;
    }
    if (n == u"totalpages" || n == u"totalpages#") {
      out = totalPages_;
      return true;
    }
    if (n == u"line" || n == u"line#") {
      out = line_;
      return true;
    }
    if (auto it = b_.variables.constFind(n); it != b_.variables.constEnd()) {
      out = *it;
      return true;
    }
    if (auto it = declared_.constFind(n); it != declared_.constEnd()) {
      out = *it;
      return true;
    }
    if (n == u"date") {
      out = now_.date();
      return true;
    }
    if (n == u"time") {
      out = now_.time();
      return true;
    }
    return false;
  }

  // Returns true for any existing field, even when the row is out of range; the value is then
  // null. The row is the one the engine set for this dataset, or else the dataset's own current
  // row.
  bool Field(const QString& dataSet, const QString& field, QVariant& out) const override {
    const ReportData* d = b_.dataSets.value(dataSet.toLower());
    if (!d || !d->HasField(field)) return false;
    const int row = current_.value(d, d->CurrentRow());
    out = row >= 0 && row < d->RowCount() ? d->Value(row, field) : QVariant();
    return true;
  }

 private:
  void Compile() {
    for (const ReportPage& p : tpl_.pages) {
      CPage cp;
      cp.p = &p;
      for (const ReportBand& b : p.bands) {
        CBand cb;
        cb.b = &b;
        cb.height = U(b.height);
        cb.visible = Condition(b.visible);
        cb.condition = ParseText(b.condition);
        // Any band visibility or object text or visibility that mentions TotalPages switches on
        // the second pass.
        twoPass_ = twoPass_ || cb.visible.Uses(QStringLiteral("TotalPages"));
        for (const ReportObject& o : b.objects) {
          CObject co;
          co.o = &o;
          co.box = QRectF(U(o.left), U(o.top), U(o.width), U(o.height));
          co.visible = Condition(o.visible);
          co.text = ParseText(o.text);
          co.file = ParseText(o.file);
          co.font = ReportFont(o.fontName, o.fontSize, o.fontStyle);
          twoPass_ = twoPass_ || co.text.Uses(QStringLiteral("TotalPages")) || co.text.Uses(QStringLiteral("TotalPages#")) ||
                     co.visible.Uses(QStringLiteral("TotalPages"));
          cb.objects.push_back(std::move(co));
        }
        // The index is taken before push_back, so it equals the band's position in bands.
        if (b.type == BandType::PageHeader) cp.headers.push_back(int(cp.bands.size()));
        if (b.type == BandType::PageFooter) cp.footers.push_back(int(cp.bands.size()));
        cp.bands.push_back(std::move(cb));
      }
      // The search runs to the end, so the last Child band with the name wins; bands of other
      // types are ignored, and no match leaves -1.
      for (CBand& cb : cp.bands) {
        if (cb.b->child.isEmpty()) continue;
        for (size_t i = 0; i < cp.bands.size(); ++i)
          if (cp.bands[i].b->type == BandType::Child && cp.bands[i].b->name.compare(cb.b->child, Qt::CaseInsensitive) == 0)
            cb.child = int(i);
      }
      cpages_.push_back(std::move(cp));
    }
    twoPass_ = twoPass_ || tpl_.twoPass;
  }

  // ---- Pages ----

  PreparedPage& Page() { return pages_->back(); }

  // Group headers gathered since the previous master belong to the next master. The GroupFooter
  // and Child bands directly after a master are consumed by moving i past them. For example, [GH
  // A, GH B, Master, Child, GF B, GF A, Summary] gives headers {0,1}, footers {4,5} and summaries
  // {6}. Page headers and footers are printed by StartPage and EndPage; summaries print after
  // every master.
  void RunPage(const CPage& cp, bool lastTemplatePage) {
    StartPage(cp);
    std::vector<int> groupHeaders, summaries;
    for (size_t i = 0; i < cp.bands.size(); ++i) {
      const BandType t = cp.bands[i].b->type;
      if (t == BandType::GroupHeader) {
        groupHeaders.push_back(int(i));
      } else if (t == BandType::MasterData) {
        // Its group footers follow it, child bands in between aside.
        const int master = int(i);
        std::vector<int> groupFooters;
        for (size_t j = i + 1; j < cp.bands.size(); ++j) {
          const BandType next = cp.bands[j].b->type;
          if (next == BandType::GroupFooter)
            groupFooters.push_back(int(j));
          else if (next != BandType::Child)
            break;
          i = j;
        }
        RunMaster(cp, groupHeaders, master, groupFooters);
        groupHeaders.clear();
      } else if (t == BandType::Summary) {
        summaries.push_back(int(i));
      }
    }
    for (int s : summaries) PrintBand(cp, s, 0);
    EndPage(cp, lastTemplatePage);
  }

  // pageNo_ counts across the whole run, so "first page" means the run's first. StartPage asks
  // with last=false to reserve footer space, while EndPage asks again with the real flag.
  bool FooterShown(const CBand& cb, bool last) const {
    if (pageNo_ == 1 && !cb.b->printOnFirstPage) return false;
    if (last && !cb.b->printOnLastPage) return false;
    return cb.visible.Eval(*this);
  }

  // bottom_ is the page bottom minus the bottom margin minus the height of every footer shown,
  // measured with the new page number. fixed_ stops PlaceBand breaking pages inside headers, and
  // body_=false keeps the first body band from opening yet another page.
  void StartPage(const CPage& cp) {
    const ReportPage& p = *cp.p;
    PreparedPage page;
    page.sizeMm = QSizeF(p.width, p.height);
    page.landscape = p.landscape;
    pages_->push_back(std::move(page));
    ++pageNo_;
    y_ = U(p.topMargin);
    body_ = false;
    double footers = 0;
    for (int f : cp.footers)
      if (FooterShown(cp.bands[size_t(f)], false)) footers += Measure(cp.bands[size_t(f)]).height;
    bottom_ = U(p.height - p.bottomMargin) - footers;
    fixed_ = true;
    for (int h : cp.headers)
      if (pageNo_ > 1 || cp.bands[size_t(h)].b->printOnFirstPage) PrintBand(cp, h, 0);
    fixed_ = false;
  }

  // Footers stack downward from bottom_ in template order, wherever the body ended.
  void EndPage(const CPage& cp, bool last) {
    double y = bottom_;
    for (int f : cp.footers) {
      const CBand& cb = cp.bands[size_t(f)];
      if (!FooterShown(cb, last)) continue;
      const BandLayout lay = Measure(cb);
      Emit(cp, lay, y);
      y += lay.height;
    }
  }

  void NewPage(const CPage& cp) {
    EndPage(cp, false);
    StartPage(cp);
  }

  // ---- Bands ----

  void RunMaster(const CPage& cp, const std::vector<int>& headers, int master, const std::vector<int>& footers) {
    const CBand& mb = cp.bands[size_t(master)];
    ReportData* ds = nullptr;
    int rows = 1;
    if (!mb.b->dataSet.isEmpty()) {
      ds = b_.dataSets.value(mb.b->dataSet.toLower());
      rows = ds ? ds->RowCount() : 0;
    }
    const size_t levels = headers.size();
    std::vector<QString> keys(levels), prev(levels);
    // Footers follow the master innermost first.
    auto footerOf = [&](size_t level) -> int {
      const size_t j = levels - 1 - level;
      return j < footers.size() ? footers[j] : -1;
    };
    for (int r = 0; r < rows; ++r) {
      if (ds) current_[ds] = r;
      line_ = r + 1;
      for (size_t l = 0; l < levels; ++l) keys[l] = Expand(cp.bands[size_t(headers[l])].condition, *this);
      // changed is the first level whose key differs, and every level on row 0. When no key
      // changed it stays at levels, and neither footers nor headers print.
      size_t changed = levels;
      for (size_t l = 0; l < levels; ++l)
        if (r == 0 || keys[l] != prev[l]) {
          changed = l;
          break;
        }
      if (r > 0 && changed < levels) {
        // Closing footers print with the previous row current, so they show that row's values;
        // they go innermost first, and then the row is restored.
        if (ds) current_[ds] = r - 1;
        line_ = r;
        for (size_t l = levels; l-- > changed;)
          if (footerOf(l) >= 0) PrintBand(cp, footerOf(l), 0);
        if (ds) current_[ds] = r;
        line_ = r + 1;
      }
      for (size_t l = changed; l < levels; ++l) PrintBand(cp, headers[l], 0);
      prev = keys;
      PrintBand(cp, master, 0);
    }
    // The closing footers print after the last row, which is still current.
    if (rows > 0)
      for (size_t l = levels; l-- > 0;)
        if (footerOf(l) >= 0) PrintBand(cp, footerOf(l), 0);
  }

  void PrintBand(const CPage& cp, int index, int depth) {
    const CBand& cb = cp.bands[size_t(index)];
    const bool shown = cb.visible.Eval(*this);
    if (shown) PlaceBand(cp, cb);
    // The child follows its band even when the band is hidden if printChildIfInvisible is set;
    // depth stops looping chains.
    if (cb.child >= 0 && depth < kMaxChildDepth && (shown || cb.b->printChildIfInvisible)) PrintBand(cp, cb.child, depth + 1);
  }

  void PlaceBand(const CPage& cp, const CBand& cb) {
    if (fixed_) {  // page header: no page breaks
      const BandLayout lay = Measure(cb);
      Emit(cp, lay, y_);
      y_ += lay.height;
      return;
    }
    // startNewPage breaks only after a body band, so a band that is first under the headers does
    // not leave a blank page.
    if (cb.b->startNewPage && body_) NewPage(cp);
    BandLayout lay = Measure(cb);
    // A band that does not fit splits if it can. Otherwise it moves to a new page and is measured
    // again, since page variables may change its content. A band taller than an empty page prints
    // anyway and overruns.
    if (y_ + lay.height > bottom_ + kEps) {
      if (lay.split >= 0) {
        Split(cp, lay);
        return;
      }
      if (body_) {
        NewPage(cp);
        lay = Measure(cb);
      }
    }
    Emit(cp, lay, y_);
    y_ += lay.height;
    body_ = true;
  }

  // Prints a band whose rich text continues over the following pages.
  void Split(const CPage& cp, const BandLayout& lay) {
    const Placed& s = lay.objs[size_t(lay.split)];
    const RichDoc& doc = *s.rich;
    const double sBottom = s.top + s.height;
    double from = 0, bandY = y_;
    bool first = true;
    for (;;) {
      const double pieceTop = first ? bandY + s.top : y_;
      // Space for the next piece between its top and bottom_, less the object's top and bottom
      // insets.
      const double room = bottom_ - pieceTop - 2 * kGapY;
      double cut = doc.NextBreak(from, room, !body_);
      // When not even a line fits and the page already has body, retry on a new page. first stays
      // true, so the band's other objects move along too.
      if (cut <= from + kEps) {
        if (body_) {  // not even a line fits below what the page holds
          NewPage(cp);
          bandY = y_;
          continue;
        }
        // On an empty page a cut is forced at least 10 units on; for example room 5 and from 0
        // give min(height, 10), so the loop always advances.
        cut = std::min(doc.Height(), from + std::max(room, 10.0));
      }
      const bool last = cut >= doc.Height() - kEps;
      if (first)
        for (const Placed& p : lay.objs)
          if (&p != &s && p.top < sBottom - kEps) EmitObject(cp, p, bandY + p.top, p.height);
      const double pieceHeight = (cut - from) + 2 * kGapY;
      EmitRich(cp, s, pieceTop, pieceHeight, from, cut - from);
      body_ = true;
      if (last) {
        double endY = pieceTop + pieceHeight;
        const double rest = std::max(0.0, lay.height - sBottom);
        // The objects below move to a new page only when some exist and the rest of the band does
        // not fit.
        if (endY + rest > bottom_ + kEps) {
          bool after = false;
          for (const Placed& p : lay.objs) after = after || (&p != &s && p.top >= sBottom - kEps);
          if (after) {
            NewPage(cp);
            endY = y_;
          }
        }
        for (const Placed& p : lay.objs)
          if (&p != &s && p.top >= sBottom - kEps) EmitObject(cp, p, endY + (p.top - sBottom), p.height);
        y_ = endY + rest;
        return;
      }
      NewPage(cp);
      from = cut;
      first = false;
    }
  }

  // Lays out each visible object's content, shifts objects down, then derives the band height and
  // the split object. Calling it again re-evaluates everything against the current values.
  BandLayout Measure(const CBand& cb) {
    BandLayout lay;
    lay.objs.reserve(cb.objects.size());
    for (const CObject& co : cb.objects) {
      if (!co.visible.Eval(*this)) continue;
      Placed p;
      p.co = &co;
      p.top = co.box.top();
      p.height = co.box.height();
      p.nomBottom = co.box.bottom();
      const ReportObject& o = *co.o;
      switch (o.type) {
        case ObjectType::Text: MeasureText(co, p); break;
        case ObjectType::RichText: {
          const QByteArray rtf = RichBytes(co);
          if (!rtf.isEmpty()) p.rich = RichFor(rtf, co.box.width() - 2 * kGapX);
          // Stretching only grows an object, never shrinks it below its box.
          if (p.rich && o.stretch) p.height = std::max(p.height, p.rich->Height() + 2 * kGapY);
          break;
        }
        case ObjectType::Picture: p.image = PictureFor(co); break;
        case ObjectType::Barcode:
          p.barcodeText = Expand(co.text, *this);
          p.barcode = BarcodeFor(o.symbology, p.barcodeText);
          break;
        default: break;
      }
      lay.objs.push_back(std::move(p));
    }
    // Objects that shift move down as far as the objects above them grew.
    std::vector<size_t> order(lay.objs.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Objects are sorted by top, and the stable sort keeps template order for ties. A shifting
    // object moves down by the largest growth of any earlier object whose nominal bottom is at or
    // above its top. Example: A at top 0, box height 20, grows to 50; B at top 25 shifts by
    // 50-20=30 to 55.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return lay.objs[a].top < lay.objs[b].top; });
    for (size_t k = 0; k < order.size(); ++k) {
      Placed& p = lay.objs[order[k]];
      if (!p.co->o->shift) continue;
      double delta = 0;
      for (size_t j = 0; j < k; ++j) {
        const Placed& q = lay.objs[order[j]];
        if (q.nomBottom <= p.top + kEps) delta = std::max(delta, q.top + q.height - q.nomBottom);
      }
      p.top += delta;
    }
    lay.height = cb.height;
    for (size_t i = 0; i < lay.objs.size(); ++i) {
      const Placed& p = lay.objs[i];
      lay.height = std::max(lay.height, p.top + p.height);
      // Only the first stretching rich text with content, in bands that allow splitting, may
      // continue on later pages.
      if (lay.split < 0 && cb.b->allowSplit && p.co->o->type == ObjectType::RichText && p.co->o->stretch && p.rich)
        lay.split = int(i);
    }
    return lay;
  }

  void MeasureText(const CObject& co, Placed& p) {
    const ReportObject& o = *co.o;
    // At 90 or 270 degrees the text runs along the box's height, and stretching is skipped.
    const bool sideways = o.rotation == 90 || o.rotation == 270;
    const double width = (sideways ? co.box.height() : co.box.width()) - 2 * kGapX;
    // Text without references is laid out once per object, at the width of its first measure, and
    // shared by every printing.
    if (!co.text.HasReferences()) {
      if (!co.staticDone) {
        co.staticDone = true;
        if (!o.text.isEmpty()) co.staticLayout = LayOutText(o.text, co.font, width, o.hAlign, o.wordWrap, co.staticHeight);
      }
      p.layout = co.staticLayout;
      p.contentHeight = co.staticHeight;
    } else {
      const QString text = Expand(co.text, *this, o.format, o.formatText);
      if (!text.isEmpty()) p.layout = LayOutText(text, co.font, width, o.hAlign, o.wordWrap, p.contentHeight);
    }
    if (p.layout && o.stretch && !sideways) p.height = std::max(p.height, p.contentHeight + 2 * kGapY);
  }

  // ---- Content ----

  QByteArray RichBytes(const CObject& co) const {
    const ReportObject& o = *co.o;
    if (o.dataSet.isEmpty()) return db::ToCp1252(o.text);
    QVariant v;
    if (!Field(o.dataSet, o.field, v) || v.isNull()) return {};
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : db::ToCp1252(v.toString());
  }

  // The key is the bytes, a NUL, then the width to 10 digits, so the same RTF at two widths lays
  // out twice.
  std::shared_ptr<const RichDoc> RichFor(const QByteArray& rtf, double width) {
    QByteArray key = rtf;
    key += '\0';
    key += QByteArray::number(width, 'g', 10);
    auto it = richCache_.find(key);
    if (it != richCache_.end()) return *it;
    auto doc = std::make_shared<const RichDoc>(rtf, width);
    richCache_.insert(key, doc);
    return doc;
  }

  // Failed decodes are cached as null images as well.
  QImage Decode(const QByteArray& bytes) {
    if (bytes.isEmpty()) return {};
    auto it = imageCache_.find(bytes);
    if (it != imageCache_.end()) return *it;
    const QImage img = QImage::fromData(bytes);
    imageCache_.insert(bytes, img);
    return img;
  }

  // Sources, by priority: a dataset field (only when it holds bytes), then a file path, then the
  // object's own bytes, then a bound picture keyed by the lower-case object name. Unreadable files
  // are cached as null, so each path is read at most once.
  QImage PictureFor(const CObject& co) {
    const ReportObject& o = *co.o;
    QImage img;
    if (!o.dataSet.isEmpty()) {
      QVariant v;
      if (Field(o.dataSet, o.field, v) && v.typeId() == QMetaType::QByteArray) img = Decode(v.toByteArray());
    } else if (!o.file.isEmpty()) {
      const QString path = Expand(co.file, *this);
      auto it = fileCache_.find(path);
      if (it == fileCache_.end()) {
        QFile f(path);
        it = fileCache_.insert(path, f.open(QIODevice::ReadOnly) ? QImage::fromData(f.readAll()) : QImage());
      }
      img = *it;
    } else if (!o.data.isEmpty()) {
      if (co.staticImage.isNull()) co.staticImage = QImage::fromData(o.data);
      img = co.staticImage;
    } else {
      img = b_.pictures.value(o.name.toLower());
    }
    if (o.transparent && !img.isNull()) {
      auto it = transparentCache_.find(img.cacheKey());
      // Transparent copies are keyed by the source image's cacheKey, so each distinct image is
      // converted once.
      if (it == transparentCache_.end()) it = transparentCache_.insert(img.cacheKey(), Transparent(img));
      img = *it;
    }
    return img;
  }

  std::shared_ptr<const BarcodeShape> BarcodeFor(Symbology s, const QString& text) {
    // Keyed by symbology number and text, so repeated values are encoded once.
    const QString key = QString::number(int(s)) + u'|' + text;
    auto it = barcodeCache_.find(key);
    if (it == barcodeCache_.end()) it = barcodeCache_.insert(key, EncodeBarcode(s, text));
    return *it;
  }

  // ---- Output ----

  void Emit(const CPage& cp, const BandLayout& lay, double y) {
    for (const Placed& p : lay.objs) EmitObject(cp, p, y + p.top, p.height);
  }

  // x is the left margin plus the object's left. y and height come from the caller, so stretched,
  // shifted and split pieces use their own.
  QRectF Box(const CPage& cp, const Placed& p, double y, double height) const {
    return QRectF(U(cp.p->leftMargin) + p.co->box.left(), y, p.co->box.width(), height);
  }

  void Fill(const ReportObject& o, const QRectF& r) {
    if (o.fill.isValid()) Page().items.push_back(BoxItem{r, o.fill, 0, 0, {}, ShapeKind::Rectangle, LineStyle::Solid});
  }

  void Frame(const ReportObject& o, const QRectF& r) {
    if (o.frame) Page().items.push_back(BoxItem{r, {}, o.frame, o.frameWidth * kUnitsPerPt, o.frameColor, ShapeKind::Rectangle, LineStyle::Solid});
  }

  void EmitRich(const CPage& cp, const Placed& p, double y, double height, double from, double slice) {
    const ReportObject& o = *p.co->o;
    const QRectF r = Box(cp, p, y, height);
    Fill(o, r);
    // Draws height slice of the document starting at from, inset by the gaps; the frame is drawn
    // last, over it.
    if (p.rich && slice > 0) Page().items.push_back(RichItem{r.topLeft() + QPointF(kGapX, kGapY), p.rich, from, slice});
    Frame(o, r);
  }

  void EmitObject(const CPage& cp, const Placed& p, double y, double height) {
    const ReportObject& o = *p.co->o;
    const QRectF r = Box(cp, p, y, height);
    std::vector<PageItem>& items = Page().items;
    switch (o.type) {
      case ObjectType::Text: {
        Fill(o, r);
        if (p.layout) {
          const bool sideways = o.rotation == 90 || o.rotation == 270;
          const double boxH = sideways ? r.width() : r.height();
          const double free = boxH - 2 * kGapY - p.contentHeight;
          // Free space is the box height, less the insets, less the text height. Vertical
          // alignment shifts the text only when that space is positive; text taller than the box
          // is clipped.
          const double dy = free <= 0 ? 0 : o.vAlign == VAlign::Center ? free / 2 : o.vAlign == VAlign::Bottom ? free : 0;
          bool clip = free < -kEps;
          // Without word wrap, any line wider than the inner width also clips.
          if (!o.wordWrap)
            for (int i = 0; i < p.layout->lineCount() && !clip; ++i)
              clip = p.layout->lineAt(i).naturalTextWidth() > (sideways ? r.height() : r.width()) - 2 * kGapX + kEps;
          items.push_back(TextItem{r, p.layout, QPointF(kGapX, kGapY + dy), o.rotation, o.color, clip});
        }
        Frame(o, r);
        break;
      }
      case ObjectType::RichText:
        // The slice is capped at the box's inner height, so a non-stretching rich text is cut at
        // its box.
        EmitRich(cp, p, y, height, 0, p.rich ? std::min(p.rich->Height(), height - 2 * kGapY) : 0);
        break;
      case ObjectType::Picture:
      case ObjectType::Chart: {
        Fill(o, r);
        // Charts are drawn again at each printing, at the box's current size.
        QImage img = o.type == ObjectType::Chart ? ChartImage(o, r.size()) : p.image;
        if (!img.isNull()) {
          QRectF target = r;
          if (o.type == ObjectType::Picture && o.keepAspect) {
            // keepAspect fits the image inside the box, centred or at its top-left; otherwise it
            // fills the box.
            QSizeF s = QSizeF(img.size()).scaled(r.size(), Qt::KeepAspectRatio);
            target = QRectF(r.topLeft(), s);
            if (o.center) target.moveCenter(r.center());
          }
          items.push_back(ImageItem{target, img});
        }
        Frame(o, r);
        break;
      }
      case ObjectType::Line:
        // The end point uses the template box height, not the stretched one; a box of height 0
        // gives a horizontal line.
        items.push_back(LineItem{r.topLeft(), r.topLeft() + QPointF(r.width(), p.co->box.height()), o.lineWidth * kUnitsPerPt,
                                 o.color, o.lineStyle});
        break;
      case ObjectType::Shape:
        items.push_back(BoxItem{r, o.fill, fsAll, o.lineWidth * kUnitsPerPt, o.color, o.shape, o.lineStyle});
        break;
      case ObjectType::Barcode: {
        Fill(o, r);
        if (p.barcode && p.barcode->width > 0 && p.barcode->height > 0) {
          double textH = 0;
          std::shared_ptr<QTextLayout> text;
          if (o.showText) text = LayOutText(p.barcodeText, p.co->font, r.width(), HAlign::Center, false, textH);
          // Bars fill the box above the text, never less than 1 unit tall, and are scaled from the
          // shape's own coordinates. For example, a shape 100 wide in a box 200 wide gives sx 2.
          const QRectF bars(r.left(), r.top(), r.width(), std::max(1.0, r.height() - textH));
          const double sx = bars.width() / p.barcode->width, sy = bars.height() / p.barcode->height;
          BarItem bi{{}, o.color};
          bi.bars.reserve(p.barcode->bars.size());
          for (const QRectF& b : p.barcode->bars)
            bi.bars.emplace_back(bars.left() + b.left() * sx, bars.top() + b.top() * sy, b.width() * sx, b.height() * sy);
          items.push_back(std::move(bi));
          if (text) items.push_back(TextItem{r, text, QPointF(0, bars.height()), 0, o.color, false});
        }
        Frame(o, r);
        break;
      }
    }
  }

  // No drawing bound, or an empty box, gives a null image, so nothing is emitted. The painter is
  // scaled so the drawing works in layout units; a 96x48 box gives a 300x150-pixel image.
  QImage ChartImage(const ReportObject& o, const QSizeF& size) const {
    const DrawFn fn = b_.drawings.value(o.name.toLower());
    if (!fn || size.isEmpty()) return {};
    const double s = kChartDpi / 96.0;
    QImage img(QSize(int(std::ceil(size.width() * s)), int(std::ceil(size.height() * s))), QImage::Format_ARGB32_Premultiplied);
    img.setDotsPerMeterX(3780);  // fonts measured at 96 dpi, drawn at the image's scale
    img.setDotsPerMeterY(3780);
    img.fill(Qt::transparent);
    QPainter painter(&img);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter.scale(s, s);
    fn(painter, QRectF(QPointF(0, 0), size));
    return img;
  }

  // Both references must outlive the engine.
  const ReportTemplate& tpl_;
  const ReportBindings& b_;
  QHash<QString, QString> declared_;
  std::vector<CPage> cpages_;
  bool twoPass_ = false;

  // Points at the current pass's local page vector and is valid only inside Run.
  std::vector<PreparedPage>* pages_ = nullptr;
  int pageNo_ = 0, totalPages_ = 0, line_ = 0;
  // y_ is the next free y on the page and bottom_ the lowest y the body may reach, both in layout
  // units.
  double y_ = 0, bottom_ = 0;
  bool body_ = false, fixed_ = false;
  // The row each dataset is positioned on, cleared at each pass.
  QHash<const ReportData*, int> current_;
  QDateTime now_;

  // The caches live as long as the engine, across both passes.
  QHash<QByteArray, std::shared_ptr<const RichDoc>> richCache_;
  QHash<QByteArray, QImage> imageCache_;
  QHash<QString, QImage> fileCache_;
  QHash<qint64, QImage> transparentCache_;
  QHash<QString, std::shared_ptr<const BarcodeShape>> barcodeCache_;
};

}  // namespace

// The engine is a temporary; pages are appended to out.
void RunReport(const ReportTemplate& tpl, const ReportBindings& bindings, PreparedReport& out) {
  Engine(tpl, bindings).Run(out);
}

}  // namespace report
