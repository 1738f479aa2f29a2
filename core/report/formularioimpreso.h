#pragma once
// The printed free-text form (frxReportFormulario, template "Formulario.fr3" in the report
// resources): the practice logo over the start of the text when swLogo, the page footer
// with the page numbers when swPie. Report datasets "Cds" (MEMO) and "IbqConfig" (PIE, LOGO).
#include <QByteArray>
#include <QString>

#include "core/report/reportdata.h"
#include "core/report/tklreport.h"

class FormularioImpreso {
 public:
  FormularioImpreso();

  // Reads the template from the resources.
  static bool CargaPlantilla(report::ReportTemplate& tpl, QString* error = nullptr);

  // Lays out the form text (RTF) with the practice's footer and logo from CONFIG; nomreg the
  // practice name. False with the reason when it cannot.
  bool Prepara(const QByteArray& texto, bool logo, bool pie, QString* error = nullptr);

  TklReport Report;
  report::MemTable Cds;     // MEMO
  report::MemTable Config;  // PIE, LOGO

 private:
  bool plantilla_ = false;
  QString errorPlantilla_;
};
