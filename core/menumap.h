#pragma once
// The main menu's tree. Item names are stored data (menu rights and desktop tiles keep them).
#include <QString>
#include <vector>

struct MenuEntry {
  const char* parent;   // name of the top menu or submenu holding it; null for a top menu
  const char* caption;  // "-" for a separator
  const char* name;
  bool submenu = false;
};

const std::vector<MenuEntry>& MainMenuMap();
// The menu or submenu holding the entry; "" for a top menu or an unknown name.
QString MenuParent(const QString& name);
