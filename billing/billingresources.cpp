#include "billing/billingresources.h"

#include <QtGlobal>

// Registering twice is harmless: Qt keeps one copy.
void InitBillingResources() { Q_INIT_RESOURCE(billing); }
