#include "agenda/agendafeature.h"

#include "core/shellregistry.h"

void RegisterAgendaFeature(ShellRegistry& r) { (void)r; }
