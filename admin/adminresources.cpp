#include "admin/adminresources.h"

#include <QtGlobal>

// Registering twice is harmless: Qt keeps one copy.
void InitAdminResources() { Q_INIT_RESOURCE(admin); }
