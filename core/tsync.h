#pragma once
// State of the web synchronisation of a host window (the main window, the appointment book).
#include <QString>
#include <QStringList>
#include <functional>

class QLabel;

struct TSync {
  bool swSyncing = false;
  bool swRestart = false;
  QStringList slError;
  QString mError;
};

// clinora's main window lends the runs its status panel 1 while it exists, and asks before it closes
// whether a run goes on (the agenda folder, which runs them, answers).
struct TSyncMenu {
  QLabel* Panel = nullptr;
  std::function<bool()> Sincronizando;
};
inline TSyncMenu& SyncMenu() {
  static TSyncMenu menu;
  return menu;
}
