#pragma once

// Registers admin/admin.qrc (":/admin/icons/…"); call before naming one of its files.
void InitAdminResources();
