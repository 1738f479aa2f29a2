#include "patients/patientsresources.h"

#include <QtGlobal>

// Registering twice is harmless: Qt keeps one copy.
void InitPatientsResources() { Q_INIT_RESOURCE(patients); }
