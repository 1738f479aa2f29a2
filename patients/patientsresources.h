#pragma once

// Registers patients/patients.qrc (":/patients/icons/…"); call before naming one of its files.
void InitPatientsResources();
