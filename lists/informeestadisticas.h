#pragma once
// The statistics' printouts: the rows as report lines and the page laid out per statistic.
#include <QString>

#include "core/report/reportdata.h"
#include "core/report/reportmodel.h"
#include "lists/graficos.h"
#include "lists/tdmestadisticas.h"

// "Estadísticas de pacientes por médico", ...
QString NombreEstadistica(TEstadistica e);
// Lines: by doctor or insurer ALFANOM, ALFANUM, ALFAPOR, NUMNOM, NUMNUM, NUMPOR; else NOMBRE, VALOR,
// PORC (texts as printed).
report::MemTable TablaEstadistica(TEstadistica e, const TResultadoEst& r);
// What the charts show: the top list, or every row (short month names for months).
TDatosGrafico DatosGrafico(TEstadistica e, const TResultadoEst& r, int top);
// Header with "Fecha [Date] [Time]", [nomreg], the title with [texto] and the filter lines that are
// not empty; the lines; "Total"; the charts "GraficoBarras" (and "GraficoTarta" where there is one).
report::ReportTemplate PlantillaEstadistica(TEstadistica e);
bool TieneTarta(TEstadistica e);
