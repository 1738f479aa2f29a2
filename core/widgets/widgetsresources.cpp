#include "core/widgets/widgetsresources.h"

#include <QtGlobal>

// Registering twice is harmless: Qt keeps one copy.
void InitWidgetsResources() { Q_INIT_RESOURCE(widgets); }
