#include "apps/features.h"

#include "admin/adminfeature.h"
#include "agenda/agendafeature.h"
#include "core/shellregistry.h"
#include "lists/listsfeature.h"
#include "patients/patientsfeature.h"
#include "settings/settingsfeature.h"
#include "visit/visitfeature.h"

void RegisterAllFeatures(ShellRegistry& r) {
  RegisterAdminFeature(r);
  RegisterPatientsFeature(r);
  RegisterVisitFeature(r);
  RegisterAgendaFeature(r);
  RegisterSettingsFeature(r);
  RegisterListsFeature(r);
}
