#pragma once
// Opening the template designer.
#include <QString>

class QWidget;
class TklReport;

// Opens the designer modally on a template file; the preview uses the datasets and variables of
// informeDePrueba (may be null). False with a Spanish message, and no window, when the file cannot
// be read as a template.
bool DisenaPlantilla(QWidget* parent, const QString& fichero, TklReport* informeDePrueba, QString* error);
