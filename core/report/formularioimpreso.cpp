/*
 * Prepares the printed free-text form. The constructor loads the template from the compiled-in
 * resources once and binds the two in-memory tables to the report by name. Prepara fills those
 * tables on each call, sets the report variables and lays the report out. If the template failed
 * to load, every Prepara call fails with the saved message.
 */
#include "core/report/formularioimpreso.h"

#include <QFile>

#include "core/db/query.h"
#include "core/guard.h"
#include "core/report/reportxml.h"
#include "core/tdm.h"
#include "core/tklconfig.h"

// Registering twice is harmless: Qt keeps one copy.
static void InitRecursosFormulario() { Q_INIT_RESOURCE(formulario); }

FormularioImpreso::FormularioImpreso()
    : Cds({{QStringLiteral("MEMO"), db::FieldType::Blob}}),
      Config({{QStringLiteral("PIE"), db::FieldType::Blob}, {QStringLiteral("LOGO"), db::FieldType::Blob}}) {
  // The outcome and its message are kept so that Prepara can report them without reading the
  // resource again.
  plantilla_ = CargaPlantilla(Report.Template, &errorPlantilla_);
  Report.SetDataSet(QStringLiteral("Cds"), Cds);
  Report.SetDataSet(QStringLiteral("IbqConfig"), Config);
}

bool FormularioImpreso::CargaPlantilla(report::ReportTemplate& tpl, QString* error) {
  // The resources are registered before the resource path is opened, so the file can be found.
  InitRecursosFormulario();
  QFile f(QStringLiteral(":/report/fr3/Formulario.fr3"));
  if (!f.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("No se encuentra la plantilla del formulario.");
    return false;
  }
  return report::ReadTemplate(f.readAll(), tpl, error);
}

bool FormularioImpreso::Prepara(const QByteArray& texto, bool logo, bool pie, QString* error) {
  if (!plantilla_) {
    if (error) *error = errorPlantilla_;
    return false;
  }
  const bool leido = Try(error, [this] {
    Config.Clear();
    const int c = Config.Append();
    db::Query q(Tdm->Ibt, QStringLiteral("select pie,logo from config where id=1"));
    q.Open();
    // When the query finds no row, the appended Config row stays all null.
    if (!q.Eof()) {
      Config.SetValue(c, QStringLiteral("PIE"), q.Fields(0).AsBytes());
      Config.SetValue(c, QStringLiteral("LOGO"), q.Fields(1).AsBytes());
    }
  });
  if (!leido) return false;
  Cds.Clear();
  Cds.SetValue(Cds.Append(), QStringLiteral("MEMO"), texto);
  Report.SetVariable(QStringLiteral("swLogo"), logo);
  Report.SetVariable(QStringLiteral("swPie"), pie);
  Report.SetVariable(QStringLiteral("nomreg"), klConfig ? klConfig->GetRnom() : QString());
  if (!Report.PrepareReport()) {
    if (error) *error = QStringLiteral("No se ha podido preparar el formulario.");
    return false;
  }
  return true;
}
