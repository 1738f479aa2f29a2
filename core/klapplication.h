#pragma once
// The programs' application object: an error that escapes a slot or event handler shows its box
// (see Guarded) instead of ending the program.
#include <QApplication>

// Local time comes from the system's zone file read once, not looked up again at every date
// conversion (a long list converts hundreds of thousands). A TZ already set is left alone.
void FijaZonaHoraria();

class KlApplication : public QApplication {
 public:
  KlApplication(int& argc, char** argv) : QApplication(argc, argv) { FijaZonaHoraria(); }
  bool notify(QObject* receiver, QEvent* event) override;
};

// Before the application object: false, after a line on standard error, when the programs would run
// on a screen (X11 or Wayland, chosen or by default) and the session has none to offer.
bool PantallaDisponible(int argc, char** argv, const char* programa);
