#pragma once
// The billing reports' templates (billing.qrc) and how a prepared one is shown.
#include <QString>

class QWidget;
class TklReport;

// Loads the template fr3/<nombre>.fr3; false with the reason when it cannot.
bool CargaPlantilla(TklReport& r, const QString& nombre, QString* error);
// The preview (with the shared PDF export titled `titulo`) or straight to the printer the user picks.
void MuestraInforme(TklReport& r, QWidget* parent, const QString& titulo, bool preview);
