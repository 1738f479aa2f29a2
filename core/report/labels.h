#pragma once
// Patient and visit labels: their in-memory tables (report dataset "Etiquetas") and printing.
#include <QString>

#include "core/report/reportdata.h"
#include "core/report/reportoutput.h"

class QWidget;

// CdsEtiPac: HISTORIA, POLIZA, NOMBRE, APP1, APP2, APELLIDOS, APPNOM, FNACI, SEXO, GS1, GS2, DNI,
// PROFESION, DIRECCION, DIRECCION2, POBLACION, CP, TELEFONO, MOVIL, EMAIL, SEGURO, PROVINCIA.
report::MemTable NewCdsEtiPac();
// CdsEtiVis: VISITA, HISTORIA, FECHA and the patient's fields, MEDICO among them.
report::MemTable NewCdsEtiVis();

enum class LabelPrint { Printed, Cancelled, NoTemplate };

// Loads the template file, hands it the rows as "Etiquetas" and prints one label per row. A
// missing or unreadable template shows "No se ha encontrado la plantilla " + the path.
LabelPrint ImprimirEtiquetas(const QString& templatePath, const report::MemTable& rows, const report::PrintOptions& options,
                             QWidget* parent = nullptr);
