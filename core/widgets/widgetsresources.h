#pragma once

// Registers core/widgets/widgets.qrc (":/widgets/icons/…"); call before naming one of its files.
void InitWidgetsResources();
