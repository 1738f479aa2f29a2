#pragma once
// The billing reports' templates (billing.qrc) and how a prepared one is shown.
#include <QString>
#include <functional>

class QWidget;
class TklReport;

// Loads the template fr3/<nombre>.fr3; false with the reason when it cannot.
bool CargaPlantilla(TklReport& r, const QString& nombre, QString* error);
// The preview (with the shared PDF export titled `titulo`) or straight to the printer the user picks.
void MuestraInforme(TklReport& r, QWidget* parent, const QString& titulo, bool preview);
// Prepares the report under the hourglass (a failure, raised or told by `prepara`, is shown) and then
// shows or prints it as MuestraInforme does.
void Informe(QWidget* parent, const QString& titulo, bool preview, const std::function<bool(TklReport&, QString*)>& prepara);
