/*
 * Sets up the process around the Qt application. FijaZonaHoraria fixes TZ to the system zone file,
 * KlApplication::notify runs every event through Guarded, and PantallaDisponible checks for a
 * graphical session before any application object exists.
 */
#include "core/klapplication.h"

#include "core/guard.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

void FijaZonaHoraria() {
  if (qEnvironmentVariableIsSet("TZ") || !QFile::exists(QStringLiteral("/etc/localtime"))) return;
  // The leading colon makes TZ name a file, and tzset loads it now.
  qputenv("TZ", ":/etc/localtime");
  tzset();
}

bool KlApplication::notify(QObject* receiver, QEvent* event) {
  bool done = false;
  // When Guarded catches an error, done stays false and the event counts as unhandled.
  Guarded([&] { done = QApplication::notify(receiver, event); });
  return done;
}

bool PantallaDisponible(int argc, char** argv, const char* programa) {
  QByteArray plataforma = qgetenv("QT_QPA_PLATFORM");
  // A command-line platform overrides QT_QPA_PLATFORM, and the last one given wins. i+1<argc
  // ensures the value is there.
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) plataforma = argv[i + 1];
  const bool x11 = !qEnvironmentVariableIsEmpty("DISPLAY"), wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
  bool hay = true;
  // Other platforms, such as offscreen, count as available.
  if (plataforma.isEmpty())
    hay = x11 || wayland;
  else if (plataforma.startsWith("xcb"))
    hay = x11;
  else if (plataforma.startsWith("wayland"))
    hay = wayland;
  if (!hay)
    std::fprintf(stderr,
                 "%s: no hay pantalla gráfica (DISPLAY y WAYLAND_DISPLAY están vacías). Inicie el programa desde "
                 "el escritorio de una sesión gráfica.\n",
                 programa);
  return hay;
}
