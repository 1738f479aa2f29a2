#pragma once
// A report template as the program keeps it in ".fr3" files (XML of our own, see reportxml.h):
// pages, bands and objects. Positions and sizes are in millimetres, font sizes and line widths
// in points.
#include <QByteArray>
#include <QColor>
#include <QString>
#include <vector>

namespace report {

enum class ObjectType { Text, RichText, Picture, Line, Shape, Barcode, Chart };

enum FrameSide : int { fsNone = 0, fsLeft = 1, fsTop = 2, fsRight = 4, fsBottom = 8, fsAll = 15 };
enum FontStyle : int { fnBold = 1, fnItalic = 2, fnUnderline = 4, fnStrikeOut = 8 };

enum class HAlign { Left, Center, Right, Justify };
enum class VAlign { Top, Center, Bottom };
enum class LineStyle { Solid, Dash, Dot };
enum class ShapeKind { Rectangle, RoundRect, Ellipse };
enum class Symbology { Code128, Ean };
// How the values of references are written: as they come, as a date (mask such as
// "dd/mm/yyyy" or "dddd d mmmm yyyy hh:nn") or as a number (mask such as "#,##0.00").
enum class FormatKind { None, Date, Number };

struct ReportObject {
  ObjectType type = ObjectType::Text;
  QString name;
  double left = 0, top = 0, width = 0, height = 0;
  QString visible;          // condition; empty = always shown
  bool stretch = false;     // grows downwards to fit its content
  bool shift = false;       // moves down as much as stretching objects above it grow

  // Text, rich text, picture and shape frames and backgrounds.
  int frame = fsNone;
  double frameWidth = 0.75;  // pt
  QColor frameColor = Qt::black;
  QColor fill;               // invalid = transparent

  // Text and barcode.
  QString text;  // with [variable] and [DataSet."FIELD"] references; RTF for inline rich text
  QString fontName = QStringLiteral("Arial");
  double fontSize = 10;
  int fontStyle = 0;
  QColor color = Qt::black;
  HAlign hAlign = HAlign::Left;
  VAlign vAlign = VAlign::Top;
  bool wordWrap = true;
  int rotation = 0;  // 0, 90, 180 or 270 degrees, counter-clockwise
  FormatKind format = FormatKind::None;
  QString formatText;

  // Rich text and picture bound to a dataset field (blob).
  QString dataSet, field;
  // Picture: a file (references allowed) or the picture's own bytes.
  QString file;
  QByteArray data;
  bool keepAspect = true, center = true, transparent = false;

  // Line and shape.
  double lineWidth = 0.75;  // pt
  LineStyle lineStyle = LineStyle::Solid;
  ShapeKind shape = ShapeKind::Rectangle;

  // Barcode.
  Symbology symbology = Symbology::Code128;
  bool showText = true;

  bool operator==(const ReportObject&) const = default;
};

enum class BandType { PageHeader, MasterData, GroupHeader, GroupFooter, Child, Summary, PageFooter };

// Bands print in the order of their page. A master band repeats for each row of its dataset (once
// when it names none); group headers just before a master band and group footers just after it
// belong to it (outer groups first in the headers, inner groups first in the footers) and print
// where the text of their condition changes.
struct ReportBand {
  BandType type = BandType::MasterData;
  QString name;
  double height = 0;
  QString dataSet;    // master band
  QString condition;  // group header: the text whose change starts a group
  QString visible;    // condition; empty = always shown
  QString child;      // name of a Child band printed right after this one
  bool printChildIfInvisible = false;
  bool startNewPage = false;
  bool allowSplit = false;  // its first stretching rich text may continue on the next pages
  bool printOnFirstPage = true;  // page header and footer
  bool printOnLastPage = true;
  std::vector<ReportObject> objects;

  bool operator==(const ReportBand&) const = default;
};

struct ReportPage {
  QString name;
  double width = 210, height = 297;  // as laid out
  bool landscape = false;            // how it goes to the printer
  double leftMargin = 10, topMargin = 10, rightMargin = 10, bottomMargin = 10;
  std::vector<ReportBand> bands;

  bool operator==(const ReportPage&) const = default;
};

struct ReportVariable {
  QString name;
  QString value;  // default, as text
  bool operator==(const ReportVariable&) const = default;
};

struct ReportTemplate {
  QString name;
  bool twoPass = false;  // also when a text asks for [TotalPages]
  std::vector<ReportVariable> variables;
  std::vector<ReportPage> pages;

  bool operator==(const ReportTemplate&) const = default;

  // The first band or object of that name (case-insensitive), or nullptr.
  ReportBand* FindBand(const QString& name);
  const ReportBand* FindBand(const QString& name) const;
  ReportObject* FindObject(const QString& name);
  const ReportObject* FindObject(const QString& name) const;
};

inline constexpr double kMmPerInch = 25.4;
// Layout unit of prepared pages: 1/96 inch, as rich text lays out.
inline constexpr double kUnitsPerMm = 96.0 / kMmPerInch;
inline constexpr double kUnitsPerPt = 96.0 / 72.0;

}  // namespace report
