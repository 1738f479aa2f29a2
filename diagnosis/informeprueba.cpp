/*
 * Builds and outputs the report of one allergy or stress test. PreparaInformePrueba has Tdmaler
 * fill its data sets for the test, picks the embedded template by the test's type, and gives the
 * report those data sets and the header variables. ImprimePrueba prepares the report and then
 * previews or prints it.
 */
#include "diagnosis/informeprueba.h"

#include <QDate>
#include <QFile>
#include <QPrinterInfo>

#include "core/msgbox.h"
#include "core/report/reporthelpers.h"
#include "core/report/reportoptions.h"
#include "core/report/reportxml.h"
#include "core/report/reportoutput.h"
#include "core/report/tklreport.h"
#include "core/texthelpers.h"
#include "core/tklconfig.h"
#include "diagnosis/tdmaler.h"

// Q_INIT_RESOURCE cannot be used inside a namespace, so it is called from this free function
// before the embedded templates are opened.
static void InitRecursosPruebas() { Q_INIT_RESOURCE(diagnosis); }

namespace {
// An invalid date, such as a missing birth date, prints blank.
QString Fecha(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString(); }
}  // namespace

bool PreparaInformePrueba(Tdmaler& dm, int id, TklReport& informe, QString* error) {
  Tdmaler::DatosInforme d;
  if (!dm.DatosInformePrueba(id, &d, error)) return false;
  // Needed because DatosInformePrueba succeeds with medico false when the doctor's row is missing.
  if (!d.medico) {
    if (error) *error = QStringLiteral("El médico de esta prueba no existe.");
    return false;
  }
  InitRecursosPruebas();
  // Any type other than the three named falls back to the stress-test template, as
  // DatosInformePrueba does for its rows.
  const QString plantilla = d.tipo == QLatin1String("Prick")         ? QStringLiteral("AlerPrick")
                            : d.tipo == QLatin1String("Epicutaneas") ? QStringLiteral("AlerEpicutaneas")
                            : d.tipo == QLatin1String("Vacuna")      ? QStringLiteral("AlerVacunas")
                                                                     : QStringLiteral("Esfuerzo");
  QFile f(QStringLiteral(":/diagnosis/fr3/") + plantilla + QStringLiteral(".fr3"));
  // A missing resource and a template that does not parse both return false, but only the parse
  // sets *error.
  if (!f.open(QIODevice::ReadOnly) || !report::ReadTemplate(f.readAll(), informe.Template, error)) return false;
  informe.SetDataSet(QStringLiteral("Cds"), dm.Cds);
  informe.SetDataSet(QStringLiteral("Coletilla"), dm.Coletilla);
  informe.SetDataSet(QStringLiteral("IbqConfig"), dm.IbqConfig);
  informe.SetDataSet(QStringLiteral("Medico"), dm.Medico);
  const QDate hoy = QDate::currentDate();
  informe.ClearVariables();
  informe.SetVariable(QStringLiteral("nomreg"), klConfig ? klConfig->GetRnom() : QString());
  informe.SetVariable(QStringLiteral("vpaciente"), d.paciente);
  informe.SetVariable(QStringLiteral("vhistoria"), d.historia);
  informe.SetVariable(QStringLiteral("vcodigo"), d.idVisita);
  // vfecing is the day the report is made, not the test's date.
  informe.SetVariable(QStringLiteral("vfecing"), Fecha(hoy));
  // Any other sex code prints blank.
  informe.SetVariable(QStringLiteral("vsexo"), d.sexo == u"H"   ? QStringLiteral("Hombre")
                                               : d.sexo == u"M" ? QStringLiteral("Mujer")
                                                                : QString());
  informe.SetVariable(QStringLiteral("vedad"), d.fnaci.isValid() ? AgeText(d.fnaci, hoy) : QString());
  informe.SetVariable(QStringLiteral("vfecnaci"), Fecha(d.fnaci));
  informe.SetVariable(QStringLiteral("vcolegiado"), d.colegiado);
  informe.SetVariable(QStringLiteral("swFirma"), d.swFirma);
  informe.SetVariable(QStringLiteral("vnomprueba"), d.nomPrueba);
  informe.SetVariable(QStringLiteral("vcomposicion"), d.composicion);
  return informe.PrepareReport(true);
}

void ImprimePrueba(Tdmaler& dm, int id, QChar modo, QWidget* parent) {
  TklReport informe;
  QString error;
  if (!PreparaInformePrueba(dm, id, informe, &error)) return ShowMessage(error, QStringLiteral("Error"), MsgIcon::Error), void();
  const QString documento = QStringLiteral("Prueba-%1").arg(id);
  // Every mode other than 'V' prints, not only 'I'.
  if (modo == u'V') {
    TklPdfExport& pdf = SharedPdfExport();
    ConfigurarPdfExport(pdf, documento);
    ConfigurarVistaPrevia(informe);
    informe.ShowPreparedReport(parent, &pdf);
    LimpiarPdfExport(pdf);
    return;
  }
  report::PrintOptions o;
  // Output goes to the system's default printer.
  o.printerName = QPrinterInfo::defaultPrinterName();
  o.docName = documento;
  informe.Print(o, parent);
}
