#pragma once
// What each feature folder hands to the main window: a handler per main-menu item it serves (desktop
// tiles run menu items too). Items without a handler stay disabled.
#include <QString>
#include <functional>
#include <map>

class QWidget;

using MenuHandler = std::function<void(QWidget* owner)>;
// A handler under no menu item: the automatic backup the main window runs on entry and exit.
inline constexpr const char* kCopiaAutomatica = "CopiaAutomatica";

class ShellRegistry {
 public:
  void AddMenuHandler(const QString& item, MenuHandler handler) { handlers_[item] = std::move(handler); }
  const std::map<QString, MenuHandler>& MenuHandlers() const { return handlers_; }

 private:
  std::map<QString, MenuHandler> handlers_;
};
