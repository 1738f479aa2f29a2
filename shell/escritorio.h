#pragma once
// The per-user desktop: the CONFIG2 rows 'ESCRITORIO' (USU, OPCIONI the position 1 to 27, VALORC the
// menu item's name), the tile pictures and the widgets the desktop and its editor are made of.
#include <QIcon>
#include <QLabel>
#include <QString>
#include <array>
#include <functional>

struct TItemConfigEscritorio {
  QString MiName;
};

inline constexpr int kTilePositions = 27;  // position 28 always holds the editor's tile
inline constexpr int kEditorTile = 28;
inline constexpr int kTileRows = 4, kTileColumns = 7;
// Indexed 1 to 27; element 0 is unused.
using TConfigEscritorio = std::array<TItemConfigEscritorio, kTilePositions + 1>;

namespace TdmEscritorio {
// The user's rows in position order; a later row for the same position wins, positions outside
// 1 to 27 are ignored. Throws db::Error.
TConfigEscritorio Load(int usu);
// Replaces the user's rows by one per occupied position and commits. A position empty in cfg keeps
// its stored item when `keep` holds for it (an item the desktop did not show).
bool Save(int usu, const TConfigEscritorio& cfg, QString* error,
          const std::function<bool(const QString&)>& keep = {});
// ClicConfigEscritorio: "S" once the user opened the editor through its tile.
bool ClicConfig(int usu);
void MarcaClicConfig(int usu);
}  // namespace TdmEscritorio

void InitShellResources();
// The 128-pixel picture of a menu item; the editor's tile for an empty name.
QIcon TileIcon(const QString& item = {});

// A tile's picture: drawn at the label's size up to `maxSide` (pixels), sharp on high-DPI screens.
class TTileImage : public QLabel {
  Q_OBJECT
 public:
  TTileImage(int tag, int maxSide, QWidget* parent);
  const int Tag;
  void SetIcon(const QIcon& icon);  // a null icon empties the tile
  bool Empty() const { return icon_.isNull(); }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void Render();
  QIcon icon_;
  int maxSide_;
};

// A balloon hint: a title and a text in a small frame pointing at a place of the screen, shown
// until hidden.
class TBalloonHint : public QLabel {
  Q_OBJECT
 public:
  explicit TBalloonHint(QWidget* owner);
  void ShowAt(const QPoint& global, const QString& title, const QString& text);
  QString Title, Text;
};
