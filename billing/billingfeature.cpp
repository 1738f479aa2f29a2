#include "billing/billingfeature.h"

#include "core/shellregistry.h"

void RegisterBillingFeature(ShellRegistry& r) { (void)r; }
