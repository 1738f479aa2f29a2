/*
 * Passes one ShellRegistry to each feature folder's registration in turn, so clinora's menu gets
 * all of their handlers and tiles.
 */
#include "apps/features.h"

#include "admin/adminfeature.h"
#include "agenda/agendafeature.h"
#include "billing/billingfeature.h"
#include "core/shellregistry.h"
#include "diagnosis/diagnosisfeature.h"
#include "lists/listsfeature.h"
#include "patients/patientsfeature.h"
#include "recetas/recetasfeature.h"
#include "settings/settingsfeature.h"
#include "visit/visitfeature.h"

// citaria registers only the agenda feature; this registers all nine.
void RegisterAllFeatures(ShellRegistry& r) {
  RegisterAdminFeature(r);
  RegisterPatientsFeature(r);
  RegisterVisitFeature(r);
  RegisterAgendaFeature(r);
  RegisterDiagnosisFeature(r);
  RegisterSettingsFeature(r);
  RegisterRecetasFeature(r);
  RegisterBillingFeature(r);
  RegisterListsFeature(r);
}
