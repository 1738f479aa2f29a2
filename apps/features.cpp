#include "apps/features.h"

#include "admin/adminfeature.h"
#include "agenda/agendafeature.h"
#include "billing/billingfeature.h"
#include "core/shellregistry.h"
#include "patients/patientsfeature.h"
#include "settings/settingsfeature.h"
#include "visit/visitfeature.h"

void RegisterAllFeatures(ShellRegistry& r) {
  RegisterAdminFeature(r);
  RegisterPatientsFeature(r);
  RegisterVisitFeature(r);
  RegisterAgendaFeature(r);
  RegisterSettingsFeature(r);
  RegisterBillingFeature(r);
}
