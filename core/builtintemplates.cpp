#include "core/builtintemplates.h"

const BuiltInTemplate kBuiltInTemplates[4] = {
    {"EtiquetaVisita.fr3", "Se ha producido un error al crear la plantilla de etiquetas en"},
    {"EtiquetaPaciente.fr3", "Se ha producido un error al crear la plantilla de etiquetas en"},
    {"Cita.fr3", "Se ha producido un error al crear la plantilla de citas en"},
    {"Recetasof.fr3", "Se ha producido un error al crear la plantilla de recetas en"},
};

QByteArray BuiltInTemplateContent(const QString& file) {
  // An empty report of the program's template format, until each layout is drawn.
  QString name = file;
  name.chop(4);
  return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Report Name=\"%1\" Version=\"1\">\n"
                        "  <Page Width=\"210\" Height=\"297\" Orientation=\"Portrait\"/>\n</Report>\n")
      .arg(name)
      .toUtf8();
}
