#pragma once
// The programs' application object: an error that escapes a slot or event handler shows its box
// (see Guarded) instead of ending the program.
#include <QApplication>

class KlApplication : public QApplication {
 public:
  KlApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override;
};

// Before the application object: false, after a line on standard error, when the programs would run
// on a screen (X11 or Wayland, chosen or by default) and the session has none to offer.
bool PantallaDisponible(int argc, char** argv, const char* programa);
