/*
 * Loads billing report templates from the program's resources and shows a prepared report in the
 * preview or on the printer. Informe joins the two steps: the caller's prepara fills a fresh
 * report under the hourglass, and only a success reaches MuestraInforme.
 */
#include "billing/informe.h"

#include <QFile>

#include "billing/billingresources.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/report/reporthelpers.h"
#include "core/report/tklreport.h"

bool CargaPlantilla(TklReport& r, const QString& nombre, QString* error) {
  InitBillingResources();
  QFile f(QStringLiteral(":/billing/fr3/%1.fr3").arg(nombre));
  if (!f.open(QIODevice::ReadOnly)) {
    if (error) *error = f.errorString();
    return false;
  }
  return r.LoadFromBytes(f.readAll(), error);
}

void MuestraInforme(TklReport& r, QWidget* parent, const QString& titulo, bool preview) {
  ConfigurarVistaPrevia(r);
  TklPdfExport& pdf = SharedPdfExport();
  ConfigurarPdfExport(pdf, titulo);
  if (preview) {
    r.ShowPreparedReport(parent, &pdf);
  } else {
    report::PrintOptions op;
    op.showDialog = true;
    op.docName = titulo;
    r.Print(op, parent);
  }
  // The export was configured before the branch, so it is cleared on the print path as well.
  LimpiarPdfExport(pdf);
}

void Informe(QWidget* parent, const QString& titulo, bool preview, const std::function<bool(TklReport&, QString*)>& prepara) {
  TklReport r;
  QString error;
  bool ok = false;
  {
    HourGlass hg;
    // ok ends true only when Try reports no exception and prepara returned true. Either failure
    // leaves its message in error for MsgError.
    ok = Try(&error, [&] { ok = prepara(r, &error); }) && ok;
  }
  if (!ok) {
    MsgError(error);
    return;
  }
  MuestraInforme(r, parent, titulo, preview);
}
