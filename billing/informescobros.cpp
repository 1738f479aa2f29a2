/*
 * Builds the three collection reports from rows already read through TdmCobros. Each function
 * loads its template, replaces the caller's MemTable with the report's columns and fills one row
 * per input row, with every amount formatted by Dinero. It then sets totals and titles as
 * variables, binds the table as "Cds" and prepares the report. The table belongs to the caller and
 * is bound by reference, so it must outlive the prepared report until Muestra has shown or printed
 * it.
 */
#include "billing/informescobros.h"

#include <QFile>
#include <map>

#include "billing/billingresources.h"
#include "core/msgbox.h"
#include "core/report/reporthelpers.h"
#include "core/report/reportoutput.h"
#include "core/report/tklreport.h"
#include "core/tklconfig.h"
#include "core/tklfecha.h"

namespace InformesCobros {
namespace {

// Every amount in these reports goes through here, so all of them share one format with 2
// decimals.
QString Dinero(const Money& m) { return m.Texto(2, true); }
// -1 marks a monthly invoice, shown as "Mensual" instead of a visit number.
QString Visita(int v) { return v == -1 ? QStringLiteral("Mensual") : QString::number(v); }

// Beyond loading the template, this sets nomreg on each of the three reports, taken from klConfig
// and empty without it.
bool Carga(TklReport& r, const char* plantilla, QString* error) {
  InitBillingResources();
  QFile f(QStringLiteral(":/billing/fr3/%1.fr3").arg(QLatin1String(plantilla)));
  if (!f.open(QIODevice::ReadOnly)) {
    if (error) *error = f.errorString();
    return false;
  }
  if (!r.LoadFromBytes(f.readAll(), error)) return false;
  r.SetVariable(QStringLiteral("nomreg"), klConfig ? klConfig->GetRnom() : QString());
  return true;
}

// Every column takes MemField's default type; only the names differ.
report::MemTable Tabla(std::initializer_list<const char*> campos) {
  std::vector<report::MemField> f;
  for (const char* c : campos) f.push_back({QString::fromLatin1(c)});
  return report::MemTable(f);
}

}  // namespace

// Both ends are formatted by DateToDmy. An empty seguro adds neither a space nor a name.
QString Texto(const QDate& desde, const QDate& hasta, const QString& seguro) {
  QString t = QStringLiteral("De %1 a %2").arg(DateToDmy(desde), DateToDmy(hasta));
  if (!seguro.isEmpty()) t += QLatin1Char(' ') + seguro;
  return t;
}

bool Cobro(TklReport& r, report::MemTable& tabla, const Cabecera& c, const std::vector<TdmCobros::FilaInforme>& filas,
           QString* error) {
  // Carga fails before the table is touched, so on error the caller's table is unchanged.
  if (!Carga(r, "Cobro", error)) return false;
  // Assigning a fresh table drops the columns and rows of any earlier use.
  tabla = Tabla({"VISITA", "SERIE", "FACTURA", "FECHAFRA", "PACIENTE", "IMPFRA", "IMPORTE", "IMPORTEINC"});
  Money cobro, inc;
  for (const auto& f : filas) {
    const int row = tabla.Append();
    tabla.SetValue(row, QStringLiteral("VISITA"), Visita(f.idVisita));
    tabla.SetValue(row, QStringLiteral("SERIE"), f.serie);
    tabla.SetValue(row, QStringLiteral("FACTURA"), QString::number(f.factura));
    tabla.SetValue(row, QStringLiteral("FECHAFRA"), DateToDmy(f.fechaFra));
    tabla.SetValue(row, QStringLiteral("PACIENTE"), f.paciente);
    tabla.SetValue(row, QStringLiteral("IMPFRA"), Dinero(f.impFra));
    tabla.SetValue(row, QStringLiteral("IMPORTE"), Dinero(f.importe));
    tabla.SetValue(row, QStringLiteral("IMPORTEINC"), Dinero(f.importeInc));
    // The totals are sums over the rows passed; rows of 100 and 50 give a totcobro of 150.
    cobro += f.importe;
    inc += f.importeInc;
  }
  r.SetVariable(QStringLiteral("texto"), QStringLiteral("Cobro nº %1").arg(c.id));
  r.SetVariable(QStringLiteral("numero"), QString::number(c.id));
  r.SetVariable(QStringLiteral("fecha"), DateToDmy(c.fecha));
  r.SetVariable(QStringLiteral("empresa"), c.empresa);
  r.SetVariable(QStringLiteral("seguro"), c.seguro);
  r.SetVariable(QStringLiteral("obs"), c.obs);
  r.SetVariable(QStringLiteral("totcobro"), Dinero(cobro));
  r.SetVariable(QStringLiteral("totinc"), Dinero(inc));
  r.SetDataSet(QStringLiteral("Cds"), tabla);
  return r.PrepareReport();
}

bool Pendientes(TklReport& r, report::MemTable& tabla, const QString& texto, const std::vector<TdmCobros::FilaInforme>& filas,
                QString* error) {
  if (!Carga(r, "FrasPdtesCobro", error)) return false;
  tabla = Tabla({"EMPRESA", "SEGURO", "SERIE", "FACTURA", "PACIENTE", "FECHAFRA", "VISITA", "IMPFRA", "COBRADO", "INCOBRABLE",
                 "PENDIENTE", "TOTSEGURO", "TOTEMPRESA"});
  // The first pass builds the group totals, because every row prints its own group's totals. For
  // example, with company A holding insurer X at 30 and 20 and insurer Y at 10, every A row gets
  // TOTEMPRESA 60, the X rows TOTSEGURO 50 and the Y row 10.
  std::map<QString, Money> porEmpresa, porSeguro;
  Money total;
  for (const auto& f : filas) {
    porEmpresa[f.empresa] += f.Pendiente();
    // The insurer key joins company and insurer with QChar(1), so the same insurer under two
    // companies is totalled separately.
    porSeguro[f.empresa + QChar(1) + f.seguro] += f.Pendiente();
    total += f.Pendiente();
  }
  for (const auto& f : filas) {
    const int row = tabla.Append();
    tabla.SetValue(row, QStringLiteral("EMPRESA"), f.empresa);
    tabla.SetValue(row, QStringLiteral("SEGURO"), f.seguro);
    tabla.SetValue(row, QStringLiteral("SERIE"), f.serie);
    tabla.SetValue(row, QStringLiteral("FACTURA"), QString::number(f.factura));
    tabla.SetValue(row, QStringLiteral("PACIENTE"), f.paciente);
    tabla.SetValue(row, QStringLiteral("FECHAFRA"), DateToDmy(f.fechaFra));
    tabla.SetValue(row, QStringLiteral("VISITA"), Visita(f.idVisita));
    tabla.SetValue(row, QStringLiteral("IMPFRA"), Dinero(f.impFra));
    tabla.SetValue(row, QStringLiteral("COBRADO"), Dinero(f.cobrado));
    tabla.SetValue(row, QStringLiteral("INCOBRABLE"), Dinero(f.cobradoInc));
    tabla.SetValue(row, QStringLiteral("PENDIENTE"), Dinero(f.Pendiente()));
    // The key was already built in the first pass, so operator[] only reads here.
    tabla.SetValue(row, QStringLiteral("TOTSEGURO"), Dinero(porSeguro[f.empresa + QChar(1) + f.seguro]));
    tabla.SetValue(row, QStringLiteral("TOTEMPRESA"), Dinero(porEmpresa[f.empresa]));
  }
  r.SetVariable(QStringLiteral("texto"), texto);
  r.SetVariable(QStringLiteral("total"), Dinero(total));
  r.SetDataSet(QStringLiteral("Cds"), tabla);
  return r.PrepareReport();
}

bool Diario(TklReport& r, report::MemTable& tabla, const QString& texto, bool detallado,
            const std::vector<TdmCobros::FilaInforme>& filas, QString* error) {
  if (!Carga(r, "DiarioCobros", error)) return false;
  tabla = Tabla({"EMPRESA", "NUM", "FECHA", "SEGURO", "OBS", "VISITA", "SERIE", "FACTURA", "FECHAFRA", "PACIENTE", "IMPFRA",
                 "IMPORTE", "IMPORTEINC", "TOTIMPORTE", "TOTINC"});
  // first sums importe and second sums importeInc, per company.
  std::map<QString, std::pair<Money, Money>> porEmpresa;
  Money cobro, inc;
  for (const auto& f : filas) {
    porEmpresa[f.empresa].first += f.importe;
    porEmpresa[f.empresa].second += f.importeInc;
    cobro += f.importe;
    inc += f.importeInc;
  }
  for (const auto& f : filas) {
    const int row = tabla.Append();
    tabla.SetValue(row, QStringLiteral("EMPRESA"), f.empresa);
    tabla.SetValue(row, QStringLiteral("NUM"), QString::number(f.idCobro));
    tabla.SetValue(row, QStringLiteral("FECHA"), DateToDmy(f.fechaCobro));
    tabla.SetValue(row, QStringLiteral("SEGURO"), f.seguro);
    tabla.SetValue(row, QStringLiteral("OBS"), f.obs);
    tabla.SetValue(row, QStringLiteral("VISITA"), Visita(f.idVisita));
    tabla.SetValue(row, QStringLiteral("SERIE"), f.serie);
    // When not detallado, the invoice number and date are blanked, but series, patient and amounts
    // are kept. The template also receives the choice as "S" or "N".
    tabla.SetValue(row, QStringLiteral("FACTURA"), detallado ? QString::number(f.factura) : QString());
    tabla.SetValue(row, QStringLiteral("FECHAFRA"), detallado ? DateToDmy(f.fechaFra) : QString());
    tabla.SetValue(row, QStringLiteral("PACIENTE"), f.paciente);
    tabla.SetValue(row, QStringLiteral("IMPFRA"), Dinero(f.impFra));
    tabla.SetValue(row, QStringLiteral("IMPORTE"), Dinero(f.importe));
    tabla.SetValue(row, QStringLiteral("IMPORTEINC"), Dinero(f.importeInc));
    tabla.SetValue(row, QStringLiteral("TOTIMPORTE"), Dinero(porEmpresa[f.empresa].first));
    tabla.SetValue(row, QStringLiteral("TOTINC"), Dinero(porEmpresa[f.empresa].second));
  }
  r.SetVariable(QStringLiteral("texto"), texto);
  r.SetVariable(QStringLiteral("detallado"), detallado ? QStringLiteral("S") : QStringLiteral("N"));
  r.SetVariable(QStringLiteral("totcobro"), Dinero(cobro));
  r.SetVariable(QStringLiteral("totinc"), Dinero(inc));
  r.SetDataSet(QStringLiteral("Cds"), tabla);
  return r.PrepareReport();
}

// Without ver, the report goes to Print with this function's options, in which only docName is
// set. With ver, the preview uses the shared PDF export titled documento, which is cleared
// afterwards.
void Muestra(TklReport& r, QWidget* parent, bool ver, const QString& documento) {
  if (!ver) {
    report::PrintOptions o;
    o.docName = documento;
    r.Print(o, parent);
    return;
  }
  ConfigurarVistaPrevia(r);
  TklPdfExport& pdf = SharedPdfExport();
  ConfigurarPdfExport(pdf, documento);
  r.ShowPreparedReport(parent, &pdf);
  LimpiarPdfExport(pdf);
}

}  // namespace InformesCobros
