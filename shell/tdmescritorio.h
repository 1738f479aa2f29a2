#pragma once
// The per-user desktop's rows: CONFIG2 'ESCRITORIO' (USU, OPCIONI the position 1 to 27, VALORC the
// menu item's name).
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
