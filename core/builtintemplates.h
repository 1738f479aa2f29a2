#pragma once
#include <QByteArray>
#include <QString>

// The report templates the program carries and writes into the templates folder when missing.
struct BuiltInTemplate {
  const char* file;
  const char* leadOnError;  // lead text of the warning when it cannot be written
};
extern const BuiltInTemplate kBuiltInTemplates[4];  // EtiquetaVisita, EtiquetaPaciente, Cita, Recetasof
QByteArray BuiltInTemplateContent(const QString& file);
