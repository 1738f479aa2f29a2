#pragma once
// What each feature folder hands to the main window: a handler per main-menu item it serves and the
// tiles it puts on the desktop. Items without a handler stay disabled.
#include <QString>
#include <functional>
#include <map>
#include <vector>

class QWidget;

using MenuHandler = std::function<void(QWidget* owner)>;
// A handler under no menu item: the automatic backup the main window runs on entry and exit.
inline constexpr const char* kCopiaAutomatica = "CopiaAutomatica";
// Makes one desktop tile on the desktop page.
using TileFactory = std::function<QWidget*(QWidget* desktop)>;

class ShellRegistry {
 public:
  void AddMenuHandler(const QString& item, MenuHandler handler) { handlers_[item] = std::move(handler); }
  void AddTile(TileFactory tile) { tiles_.push_back(std::move(tile)); }
  const std::map<QString, MenuHandler>& MenuHandlers() const { return handlers_; }
  const std::vector<TileFactory>& Tiles() const { return tiles_; }

 private:
  std::map<QString, MenuHandler> handlers_;
  std::vector<TileFactory> tiles_;
};
