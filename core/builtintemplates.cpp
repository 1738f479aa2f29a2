/*
 * Holds the table of built-in report templates and returns the packaged content of one of them by
 * file name.
 */
#include "core/builtintemplates.h"

#include "core/coreresources.h"

const BuiltInTemplate kBuiltInTemplates[4] = {
    {"EtiquetaVisita.fr3", "Se ha producido un error al crear la plantilla de etiquetas en"},
    {"EtiquetaPaciente.fr3", "Se ha producido un error al crear la plantilla de etiquetas en"},
    {"Cita.fr3", "Se ha producido un error al crear la plantilla de citas en"},
    {"Recetasof.fr3", "Se ha producido un error al crear la plantilla de recetas en"},
};

// The layouts, in the report template format (core/report/reportxml.h), as its writer writes them.
QByteArray BuiltInTemplateContent(const QString& file) {
  // Matching ignores case, but the resource is read under the table's spelling; a name not in the
  // table gives an empty array.
  for (const BuiltInTemplate& t : kBuiltInTemplates) {
    if (file.compare(QLatin1String(t.file), Qt::CaseInsensitive) == 0)
      return CoreResource(QStringLiteral("fr3/") + QLatin1String(t.file));
  }
  return {};
}
