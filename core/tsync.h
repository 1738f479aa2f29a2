#pragma once
// State of the web synchronisation of a host window (the main window, the appointment book).
#include <QString>
#include <QStringList>

struct TSync {
  bool swSyncing = false;
  bool swRestart = false;
  QStringList slError;
  QString mError;
};
