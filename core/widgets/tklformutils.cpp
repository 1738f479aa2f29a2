/*
 * Keeps window geometry and grid column layouts in an ini file, under a section named by the
 * form's objectName. SaveColumns packs a grid's layout into a binary QDataStream blob, and
 * SaveGridStream stores it as upper-case hex chunks under numbered keys, with _Num and _Ver keys
 * beside them. LoadGridStream and LoadColumns read it back. Each load is skipped when the stored
 * version is below VersionMinima. The last section and grid names used are kept in section_ and
 * grid_.
 */
#include "core/widgets/tklformutils.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIODevice>
#include <QScreen>
#include <QSignalBlocker>
#include <QTableView>
#include <QWidget>
#include <algorithm>
#include <cctype>

#include "core/db/datasetmodel.h"
#include "core/progfolder.h"
#include "core/tklinifile.h"
#include "core/widgets/gridhelpers.h"

namespace {

// The magic and the format number must both match on load, or the blob is ignored.
constexpr quint32 kColumnsMagic = 0x4B4C4743;  // "KLGC"
constexpr quint16 kColumnsFormat = 1;
// Upper bound on the column count read, checked before any vector is sized from it.
constexpr int kMaxColumns = 1000;
// Far more than the columns of any grid take; a count in the file beyond it is damage.
constexpr int kMaxChunks = 2000;
// Stored widths are capped at this many pixels on load.
constexpr qint32 kMaxColumnWidth = 5000;

// One column as read back: align 0 means none was stored, and an invalid titleColor means no
// colour.
struct StoredColumn {
  QString field, title;
  qint32 width = 0;
  bool visible = true;
  qint32 align = 0;
  QColor titleColor;
};

QSize ScreenSize(const QWidget* form) {
  const QScreen* s = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
  // Falls back to 1920x1080 when no screen is found.
  return s ? s->geometry().size() : QSize(1920, 1080);
}

// Puts the logical column at visual position `visual`.
void MoveTo(QHeaderView* header, int logical, int visual) {
  const int from = header->visualIndex(logical);
  // from is -1 for a logical index the header does not have, and that case is skipped.
  if (from >= 0 && from != visual) header->moveSection(from, visual);
}

}  // namespace

TklFormUtils::TklFormUtils(const QString& FicheroIni) {
  const QString file = FicheroIni.isEmpty() ? ProgramFolder() + QStringLiteral("forms.ini") : FicheroIni;
  const QFileInfo fi(file);
  // The file is used only when its directory exists and the path is not a directory; otherwise
  // ini_ stays null and every method returns at once.
  connected_ = fi.absoluteDir().exists() && !fi.isDir();
  if (connected_) ini_ = std::make_unique<TklIniFile>(file);
}

TklFormUtils::~TklFormUtils() = default;

QString TklFormUtils::FileName() const { return ini_ ? ini_->FileName() : QString(); }

void TklFormUtils::LoadFormPosition(QWidget* form, int VersionMinima) {
  if (!connected_ || !form || form->objectName().isEmpty()) return;
  section_ = form->objectName();
  const int ver = ini_->ReadInteger(section_, QStringLiteral("Ver"), 0);
  const int width = ini_->ReadInteger(section_, QStringLiteral("width"), 0);
  const int height = ini_->ReadInteger(section_, QStringLiteral("height"), 0);
  const int top = ini_->ReadInteger(section_, QStringLiteral("top"), 0);
  const int left = ini_->ReadInteger(section_, QStringLiteral("left"), 0);
  const bool max = ini_->ReadBool(section_, QStringLiteral("max"), false);
  // Maximized is restored whatever the version, and the saved size and position are then not
  // applied.
  if (max) {
    form->setWindowState(form->windowState() | Qt::WindowMaximized);
    return;
  }
  if (ver < VersionMinima) return;
  const QSize screen = ScreenSize(form);
  // A saved size is used only when it fits within the screen; e.g. 2000x900 on a 1920x1080 screen
  // is ignored.
  if (width > 0 && height > 0 && width < screen.width() && height < screen.height()) form->resize(width, height);
  if (form->isVisible() || (top == 0 && left == 0)) return;
  // A window moved by the program is not centred again when shown.
  form->move(left, top);
}

void TklFormUtils::SaveFormPosition(QWidget* form, int VersionMinima) {
  if (!connected_ || !form || form->objectName().isEmpty()) return;
  section_ = form->objectName();
  // Client size and frame position: what resize() and move() take back.
  ini_->WriteInteger(section_, QStringLiteral("Ver"), VersionMinima);
  ini_->WriteInteger(section_, QStringLiteral("width"), form->width());
  ini_->WriteInteger(section_, QStringLiteral("height"), form->height());
  ini_->WriteInteger(section_, QStringLiteral("top"), form->pos().y());
  ini_->WriteInteger(section_, QStringLiteral("left"), form->pos().x());
  ini_->WriteBool(section_, QStringLiteral("max"), form->isMaximized());
}

void TklFormUtils::LoadGridColumns(QWidget* form, QTableView* grid, int VersionMinima) {
  // The form's objectName is the section.
  if (form) LoadGridColumns(form->objectName(), grid, VersionMinima);
}

void TklFormUtils::LoadGridColumns(const QString& section, QTableView* grid, int VersionMinima) {
  if (!connected_ || !grid || section.isEmpty() || grid->objectName().isEmpty()) return;
  QByteArray data;
  if (LoadGridStream(section, grid->objectName(), VersionMinima, data)) LoadColumns(grid, data);
}

void TklFormUtils::SaveGridColumns(QWidget* form, QTableView* grid, int VersionMinima) {
  if (form) SaveGridColumns(form->objectName(), grid, VersionMinima);
}

void TklFormUtils::SaveGridColumns(const QString& section, QTableView* grid, int VersionMinima) {
  // Nothing is saved for a grid without a model or without a name.
  if (!connected_ || !grid || !grid->model() || section.isEmpty() || grid->objectName().isEmpty()) return;
  SaveGridStream(section, grid->objectName(), SaveColumns(grid), VersionMinima);
}

void TklFormUtils::SaveGridStream(const QString& section, const QString& name, const QByteArray& data,
                                  int VersionMinima) {
  if (!connected_) return;
  section_ = section;
  grid_ = name;
  ini_->WriteInteger(section_, grid_ + QStringLiteral("_Ver"), VersionMinima);
  // Ceiling division: data of two and a half chunks gives n = 3.
  const qsizetype n = data.size() / kChunkSize + (data.size() % kChunkSize ? 1 : 0);
  ini_->WriteInteger(section_, grid_ + QStringLiteral("_Num"), int(n));
  // Chunk keys count from 1, and each byte becomes two hex characters.
  for (qsizetype i = 0; i < n; ++i)
    ini_->WriteString(section_, grid_ + u'_' + QString::number(i + 1),
                      QString::fromLatin1(data.mid(i * kChunkSize, kChunkSize).toHex().toUpper()));
}

bool TklFormUtils::LoadGridStream(const QString& section, const QString& name, int VersionMinima, QByteArray& data) {
  data.clear();
  if (!connected_) return false;
  section_ = section;
  grid_ = name;
  if (ini_->ReadInteger(section_, grid_ + QStringLiteral("_Ver"), 0) < VersionMinima) return false;
  // The count is capped, so a damaged _Num cannot make the loop run without bound.
  const int n = std::min(ini_->ReadInteger(section_, grid_ + QStringLiteral("_Num"), 0), kMaxChunks);
  QByteArray assembled;
  for (int i = 1; i <= n; ++i) {
    const QString key = grid_ + u'_' + QString::number(i);
    // A missing chunk ends reading with what was assembled so far.
    if (!ini_->ValueExists(section_, key)) break;
    const QByteArray hex = ini_->ReadString(section_, key).toLatin1();
    // An odd length or any non-hex character rejects the whole stream.
    if (hex.size() % 2) return false;
    for (char c : hex)
      if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    assembled += QByteArray::fromHex(hex);
  }
  // data stays empty on any failure, since it was cleared at the start.
  if (assembled.isEmpty()) return false;
  data = assembled;
  return true;
}

QByteArray TklFormUtils::SaveColumns(const QTableView* grid) {
  QByteArray out;
  const QAbstractItemModel* model = grid->model();
  if (!model) return out;
  const QHeaderView* header = grid->horizontalHeader();
  const auto* dsm = qobject_cast<const db::DataSetModel*>(model);
  // A hidden section reports size 0; its own width comes back while it is shown.
  auto* h = const_cast<QHeaderView*>(header);
  auto width = [h](int c) {
    if (!h->isSectionHidden(c)) return h->sectionSize(c);
    // Signals are blocked so the brief show and hide does not reach the view.
    const QSignalBlocker block(h);
    h->setSectionHidden(c, false);
    const int w = h->sectionSize(c);
    h->setSectionHidden(c, true);
    return w;
  };
  QDataStream s(&out, QIODevice::WriteOnly);
  s.setVersion(QDataStream::Qt_6_0);
  const int count = model->columnCount();
  s << kColumnsMagic << kColumnsFormat << qint32(count);
  // Columns are written in visual order, v giving the logical column c, so a load can restore the
  // order.
  for (int v = 0; v < count; ++v) {
    const int c = header->logicalIndex(v);
    const QColor color = GridTitleColor(grid, c);
    s << GridColumnField(grid, c) << GridColumnTitle(grid, c) << qint32(width(c))
      << !header->isSectionHidden(c)
      << qint32(dsm ? int(dsm->Columns()[size_t(c)].align) : 0) << color.isValid()
      << quint32(color.rgba());
  }
  return out;
}

bool TklFormUtils::LoadColumns(QTableView* grid, const QByteArray& data) {
  QAbstractItemModel* model = grid->model();
  if (!model) return false;
  QDataStream s(data);
  s.setVersion(QDataStream::Qt_6_0);
  quint32 magic = 0;
  quint16 format = 0;
  qint32 count = 0;
  s >> magic >> format >> count;
  // Anything but the expected header, or a count outside 0 to kMaxColumns, rejects the blob before
  // the grid is touched.
  if (s.status() != QDataStream::Ok || magic != kColumnsMagic || format != kColumnsFormat || count < 0 ||
      count > kMaxColumns)
    return false;
  std::vector<StoredColumn> cols(static_cast<size_t>(count));
  for (StoredColumn& c : cols) {
    bool hasColor = false;
    quint32 rgba = 0;
    s >> c.field >> c.title >> c.width >> c.visible >> c.align >> hasColor >> rgba;
    if (hasColor) c.titleColor = QColor::fromRgba(rgba);
  }
  // A short read or leftover bytes reject the blob, so a damaged one changes nothing.
  if (s.status() != QDataStream::Ok || !s.atEnd()) return false;

  QHeaderView* header = grid->horizontalHeader();
  if (auto* dsm = qobject_cast<db::DataSetModel*>(model)) {
    // The stored columns replace the grid's, in their order.
    std::vector<db::DataSetModel::Column> mc;
    for (const StoredColumn& c : cols) {
      db::DataSetModel::Column col;
      col.field = c.field;
      col.title = c.title;
      // An align of 0 keeps the Column's default alignment.
      if (c.align) col.align = Qt::Alignment(c.align);
      mc.push_back(col);
    }
    dsm->SetColumns(std::move(mc));
    for (int i = 0; i < count; ++i) {
      const StoredColumn& c = cols[size_t(i)];
      // After SetColumns, logical i is stored column i, so each column is put back at visual
      // position i.
      MoveTo(header, i, i);
      // The section is shown before resizing and then hidden again as stored, matching how
      // SaveColumns reads hidden widths.
      header->setSectionHidden(i, false);
      if (c.width > 0) header->resizeSection(i, std::min(c.width, kMaxColumnWidth));
      header->setSectionHidden(i, !c.visible);
      SetGridTitleColor(grid, i, c.titleColor);
    }
    return true;
  }
  // Other models keep their columns: those found by field take the stored order, width and visibility.
  int visual = 0;
  for (const StoredColumn& c : cols) {
    // A stored field not in this grid is skipped and takes no visual position.
    const int logical = GridColumnOfField(grid, c.field);
    if (logical < 0) continue;
    MoveTo(header, logical, visual++);
    header->setSectionHidden(logical, false);
    if (c.width > 0) header->resizeSection(logical, std::min(c.width, kMaxColumnWidth));
    header->setSectionHidden(logical, !c.visible);
  }
  return true;
}
