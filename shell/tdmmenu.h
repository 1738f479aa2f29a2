#pragma once
// What the main window reads before it opens the visit window.
#include <QString>

namespace TdmMenu {
// The user's visit-tab rights (MEDICOS.PERMISOS), empty when there is no such user.
QString PermisosVisitas(int usu);
// Some doctor is active.
bool HayMedicoActivo();
}  // namespace TdmMenu
