// Reaches the core, then a sibling folder.
#include "core/base.h"
#include "agenda/tfagenda.h"
