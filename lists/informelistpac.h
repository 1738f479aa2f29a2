#pragma once
// The patient list's printout: one row per passing patient, one column per visible grid column.
#include <QStringList>
#include <vector>

#include "core/report/reportdata.h"
#include "core/report/reportmodel.h"

namespace db {
class DataSet;
}

struct TColumnaImpresa {
  QString caption, field;
};

// The rows whose "valido" is 1, in dataset order, as fields C0, C1, ... holding each field's text.
report::MemTable TablaListpac(db::DataSet& ds, const std::vector<TColumnaImpresa>& cols);
// The page: "[nomreg] - Listado de pacientes" at the left, date, time and pages at the right, a title
// per column and the cells at `tamano` points; landscape when asked.
report::ReportTemplate PlantillaListpac(const std::vector<TColumnaImpresa>& cols, bool apaisado, int tamano);
