#pragma once
// What each feature folder hands to the main window: a handler per main-menu item it serves (desktop
// tiles run menu items too), and what starts once a user has logged in. Items without a handler stay
// disabled.
#include <QString>
#include <functional>
#include <map>
#include <vector>

class QWidget;

using MenuHandler = std::function<void(QWidget* owner)>;
// A handler under no menu item: the automatic backup the main window runs on entry and exit.
inline constexpr const char* kCopiaAutomatica = "CopiaAutomatica";

class ShellRegistry {
 public:
  void AddMenuHandler(const QString& item, MenuHandler handler) { handlers_[item] = std::move(handler); }
  const std::map<QString, MenuHandler>& MenuHandlers() const { return handlers_; }
  // Runs right after each successful login, before the main window is built; work that takes long
  // goes to the background.
  void AddLoginHandler(std::function<void()> handler) { loginHandlers_.push_back(std::move(handler)); }
  const std::vector<std::function<void()>>& LoginHandlers() const { return loginHandlers_; }

 private:
  std::map<QString, MenuHandler> handlers_;
  std::vector<std::function<void()>> loginHandlers_;
};
