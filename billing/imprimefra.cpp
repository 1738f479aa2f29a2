/*
 * Loads one issued invoice from the database into in-memory tables and report variables, then lays
 * it out on one of two templates carried as program resources. Carga reads the header, the tax
 * summary, the company, visit, patient and addressee blocks, and the lines. Prepara sets the
 * variables from those blocks and from opciones, then prepares the report that Informe picks from
 * the loaded header. The Datos tables are bound to both reports once, in the constructor, and each
 * Carga refills them. So Carga must run before Prepara, and Prepara before Muestra or
 * ImprimirLote. FacturaPdf runs that sequence once to write a file, and SeleccionaFacturas yields
 * the ids a batch loops over.
 */
#include "billing/imprimefra.h"

#include <QFile>

#include "billing/billingresources.h"
#include "billing/escritura.h"
#include "billing/tdmf.h"
#include "core/db/query.h"
#include "core/db/unitofwork.h"
#include "core/dbhelpers.h"
#include "core/report/reporthelpers.h"
#include "core/tdm.h"
#include "core/tklconfig.h"

namespace {

// An invalid date gives an empty string, so a missing date prints as nothing.
QString FechaTexto(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString(); }

// A percentage as "%g" writes it, with the decimal comma.
QString Por(double v) { return QString::number(v, 'g', 15).replace(QLatin1Char('.'), QLatin1Char(',')); }

// Reads the amount through the field's integer form at 4 decimal places, not through a double, and
// hands it to Money as units.
Money Importe(const db::Field& f) { return Money::FromUnits(f.AsScaled(4)); }

// Up to n lines, the empty ones left out, packed from the first.
QStringList Bloque(const QStringList& lineas, int n) {
  QStringList out;
  for (const QString& l : lineas)
    if (!l.trimmed().isEmpty()) out << l;
  while (out.size() < n) out << QString();
  // The result always has exactly n entries. For example, {"A", " ", "B"} with n 4 keeps "A" and
  // "B" and pads with two empty strings. With n 1, only "A" survives.
  return out.mid(0, n);
}

// Each part is trimmed and the parts are joined with one space. The result is empty only when both
// parts are blank, so ("", "X") gives " X".
QString CpPoblacion(const QString& cp, const QString& poblacion) {
  if (cp.trimmed().isEmpty() && poblacion.trimmed().isEmpty()) return {};
  return cp.trimmed() + QLatin1Char(' ') + poblacion.trimmed();
}

// The label is added only when there is a value. A blank phone gives an empty line, which Bloque
// then drops, instead of a bare "Tel. ".
QString Etiqueta(const QString& etiqueta, const QString& valor) {
  return valor.trimmed().isEmpty() ? QString() : etiqueta + valor.trimmed();
}

// Every text read for printing is trimmed here, so the blank tests in Bloque, Etiqueta and
// CpPoblacion treat a value of only spaces as empty.
QString Tx(const db::Query& q, const char* campo) { return q.FieldByName(campo).AsString().trimmed(); }

// Columns of Fralin. Only the name, DNI and policy columns declare a type and width; the rest take
// MemField's defaults.
report::MemTable TablaLineas() {
  using report::MemField;
  return report::MemTable({{"FECHA"}, {"CALCCODIGO"}, {"CALCNOMCOM", db::FieldType::VarChar, 80}, {"CANT"}, {"PVP"},
                           {"TOTAL"}, {"COPAGO"}, {"UNIPRECIO"}, {"OBS"}, {"LKNOMMED"}, {"LKNOMESPE"},
                           {"CALCNOMPAX", db::FieldType::VarChar, 93}, {"CALCDNI", db::FieldType::VarChar, 15},
                           {"CALCPOLIZA", db::FieldType::VarChar, 25}});
}

// InitBillingResources runs first so the resource path can be read. A template that cannot be
// opened yields an empty array rather than an error.
QByteArray Plantilla(const QString& nombre) {
  InitBillingResources();
  QFile f(QStringLiteral(":/billing/fr3/%1.fr3").arg(nombre));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// Each box is stored as an integer under prefijo plus its name, per user, with user 0 when there
// is no klConfig. Only a stored 1 turns a box on; any other value, or the default 0, leaves it
// off.
OpcionesImpfra OpcionesImpfra::Lee(const QString& prefijo) {
  const int u = klConfig ? klConfig->Usuario.Id : 0;
  OpcionesImpfra o;
  o.fraObs = Tdm->LoadCfgInt(prefijo + QStringLiteral("FraObs"), 0, u, true) == 1;
  o.fraLopd = Tdm->LoadCfgInt(prefijo + QStringLiteral("FraLopd"), 0, u, true) == 1;
  o.serObs = Tdm->LoadCfgInt(prefijo + QStringLiteral("SerObs"), 0, u, true) == 1;
  o.serMed = Tdm->LoadCfgInt(prefijo + QStringLiteral("SerMed"), 0, u, true) == 1;
  return o;
}

// Writes the same keys and user id that Lee reads, so a Lee after Guarda with the same prefijo
// returns these boxes. CommitMain then commits the writes.
void OpcionesImpfra::Guarda(const QString& prefijo) const {
  const int u = klConfig ? klConfig->Usuario.Id : 0;
  Tdm->SaveCfgInt(prefijo + QStringLiteral("FraObs"), fraObs ? 1 : 0, u);
  Tdm->SaveCfgInt(prefijo + QStringLiteral("FraLopd"), fraLopd ? 1 : 0, u);
  Tdm->SaveCfgInt(prefijo + QStringLiteral("SerObs"), serObs ? 1 : 0, u);
  Tdm->SaveCfgInt(prefijo + QStringLiteral("SerMed"), serMed ? 1 : 0, u);
  CommitMain();
}

// The in-memory tables the reports read; they outlive each preparation.
struct ImprimeFra::Datos {
  // Holds one row per loaded invoice. The header values are already formatted as text, and OBS is
  // kept as raw bytes.
  report::MemTable fracab{{{"SERIE"}, {"FACTURA"}, {"FECHA"}, {"IMPORTE"}, {"OBS", db::FieldType::Blob}, {"APPNOM"}, {"DNI"}}};
  report::MemTable fralin = TablaLineas();
  report::MemTable resumen{{{"CONCEPTO"}, {"IMPORTE"}, {"BASE"}}};
  report::MemTable empresa{{{"LOPDTXT", db::FieldType::Blob}}};
  report::MemTable config{{{"LOGO", db::FieldType::Blob}}};
  // After Carga, emp holds exactly 9 lines and cli exactly 6, both built by Bloque. PonVariables
  // publishes them as Emp01..Emp09 and Cli01..Cli06.
  QStringList emp, cli;
  // The "Póliza : ..." line, which PonVariables sets only on the patient report.
  QString poliza;
  bool datosFra = false;  // the addressee is the invoice's DATOSFACTURA row
};

// Both templates are loaded once and bound to the same Datos tables. Carga only clears and refills
// those tables, so the bindings stay valid from one invoice to the next.
ImprimeFra::ImprimeFra() : d_(std::make_unique<Datos>()) {
  Paciente.LoadFromBytes(Plantilla(QStringLiteral("Factura")));
  Mensual.LoadFromBytes(Plantilla(QStringLiteral("FacturaMensual")));
  ConfigurarVistaPrevia(Paciente);
  ConfigurarVistaPrevia(Mensual);
  for (TklReport* r : {&Paciente, &Mensual}) {
    r->SetDataSet(QStringLiteral("Fracab"), d_->fracab);
    r->SetDataSet(QStringLiteral("Fralin"), d_->fralin);
    r->SetDataSet(QStringLiteral("Resumen"), d_->resumen);
    r->SetDataSet(QStringLiteral("Empresa"), d_->empresa);
    r->SetDataSet(QStringLiteral("IbqConfig"), d_->config);
  }
}

ImprimeFra::~ImprimeFra() = default;

// Mensual() tests idVisita < 1, so an invoice with idVisita -1 goes to the monthly template.
// Before any Carga, cab_ is default with idVisita 0, which also picks Mensual.
TklReport& ImprimeFra::Informe() { return cab_.Mensual() ? Mensual : Paciente; }

// All reads run inside one snapshot transaction, so the header, blocks and lines see the same
// database state. The query q is reused for each single-row lookup, so any value needed later is
// copied out before the next ExecSql on q.
bool ImprimeFra::Carga(int idFra, QString* error) {
  Datos& d = *d_;
  db::Transaction tr(Tdm->Ibdb, db::TxMode::Snapshot);
  db::Query q(tr);
  // A false ExecSql is taken as "no such invoice". The error is set only here, and cab_ and the
  // tables keep whatever the previous Carga left.
  if (!ExecSql(q, QStringLiteral("select * from fracab where id=?"), {idFra})) {
    if (error) *error = QStringLiteral("La factura no existe.");
    return false;
  }
  // The header is cleared so that empresa, seguro and paciente never carry over from a previous
  // invoice when their lookups below find nothing.
  cab_ = {};
  cab_.id = idFra;
  cab_.idVisita = q.FieldByName("IDVISITA").AsInt();
  cab_.idSeguro = q.FieldByName("IDSEGURO").AsInt();
  cab_.idEmpresa = q.FieldByName("IDEMPRESA").AsInt();
  cab_.serie = Tx(q, "SERIE");
  cab_.factura = q.FieldByName("FACTURA").AsInt64();
  cab_.fecha = q.FieldByName("FECHA").AsDate();
  cab_.importe = Importe(q.FieldByName("IMPORTE"));
  cab_.obs = q.FieldByName("OBS").AsBytes();
  // swCopago switches the tax-id label from NIF to NRT and prints line totals through Por. It is
  // off when there is no klConfig.
  const bool copago = klConfig && klConfig->Consulta.swCopago;

  // The summary: the services' total, withholding and VAT only when any of them is not 0.
  d.resumen.Clear();
  const Money bimp = Importe(q.FieldByName("BIMP1")), irpf = Importe(q.FieldByName("IRPFIMP"));
  // The summary gets rows only if the withholding or any of the three VAT amounts is non-zero.
  // Otherwise Resumen stays empty.
  bool conImpuestos = irpf.Units() != 0;
  for (int k = 1; k <= 3; ++k) conImpuestos = conImpuestos || Importe(q.FieldByName(QStringLiteral("IMPIVA%1").arg(k))).Units() != 0;
  const auto resumen = [&](const QString& concepto, const QString& importe, const QString& base) {
    const int r = d.resumen.Append();
    d.resumen.SetValue(r, "CONCEPTO", concepto);
    d.resumen.SetValue(r, "IMPORTE", importe);
    d.resumen.SetValue(r, "BASE", base);
  };
  if (conImpuestos) {
    resumen(QStringLiteral("Total servicios"), bimp.Texto(), {});
    // For example, IRPFPOR 15 gives the concept "- 15 % IRPF", with the amount prefixed "- " and
    // the base "de " followed by BIMP1.
    if (irpf.Units() != 0)
      resumen(QStringLiteral("- ") + Por(q.FieldByName("IRPFPOR").AsDouble()) + QStringLiteral(" % IRPF"),
              QStringLiteral("- ") + irpf.Texto(), QStringLiteral("de ") + bimp.Texto());
    // Each rate k with a non-zero IMPIVAk gets its own row with its base BASEIMPk. If only IMPIVA2
    // is set, exactly one VAT row appears.
    for (int k = 1; k <= 3; ++k) {
      const Money iva = Importe(q.FieldByName(QStringLiteral("IMPIVA%1").arg(k)));
      if (iva.Units() == 0) continue;
      resumen(QStringLiteral("+ ") + Por(q.FieldByName(QStringLiteral("IVA%1").arg(k)).AsDouble()) + QStringLiteral(" % IVA"),
              iva.Texto(), QStringLiteral("de ") + Importe(q.FieldByName(QStringLiteral("BASEIMP%1").arg(k))).Texto());
    }
  }

  // The company block.
  d.empresa.Clear();
  // Empresa always has one row, so row 0 exists for LOPDTXT even when the company lookup fails.
  // emp starts as nine empty lines for that same case.
  d.empresa.Append();
  d.emp = Bloque({}, 9);
  if (ExecSql(q, QStringLiteral("select * from empresas where id=?"), {cab_.idEmpresa})) {
    cab_.empresa = Tx(q, "NOMBRE");
    // Nine candidate lines. Blank ones drop out and the rest pack upward, so a company with no
    // DIRECCION2 or FAX prints no gaps.
    d.emp = Bloque({Tx(q, "NOMBRE"), Tx(q, "DIRECCION"), Tx(q, "DIRECCION2"), CpPoblacion(Tx(q, "CP"), Tx(q, "POBLACION")),
                    Tx(q, "PROVINCIA"), Etiqueta(QStringLiteral("Tel. "), Tx(q, "TELEFONO")),
                    Etiqueta(QStringLiteral("FAX "), Tx(q, "FAX")), Tx(q, "EMAIL"),
                    Etiqueta(copago ? QStringLiteral("NRT ") : QStringLiteral("NIF "), Tx(q, "NIF"))},
                   9);
    d.empresa.SetValue(0, "LOPDTXT", q.FieldByName("LOPDTXT").AsBytes());
  }

  // The visit and its patient.
  QString appnom, dni, poliza, copagoPoliza;
  int copagoCia = 0;
  QStringList paciente;
  // If the visit is missing, every value here stays empty. The left join keeps a visit whose
  // patient is gone, and then only the patient fields are blank.
  if (ExecSql(q,
              QStringLiteral("select v.poliza,v.copagopoliza,v.copagocia,p.appnom,p.direccion,p.direccion2,p.cp,p.poblacion,"
                             "p.provincia,p.dni from visitas v left join pacientes p on p.historia=v.historia where v.id=?"),
              {cab_.idVisita})) {
    poliza = Tx(q, "POLIZA");
    copagoPoliza = Tx(q, "COPAGOPOLIZA");
    copagoCia = q.FieldByName("COPAGOCIA").AsInt();
    appnom = Tx(q, "APPNOM");
    dni = Tx(q, "DNI");
    paciente = {appnom, Tx(q, "DIRECCION"), Tx(q, "DIRECCION2"), CpPoblacion(Tx(q, "CP"), Tx(q, "POBLACION")), Tx(q, "PROVINCIA"),
                Etiqueta(QStringLiteral("DNI "), dni)};
  }
  // idVisita -1 marks the monthly invoice, which covers many visits and so names no single
  // patient.
  cab_.paciente = cab_.idVisita == -1 ? QStringLiteral("Factura mensual") : appnom;

  // The addressee: the insurer, the invoice's other addressee, or the patient.
  d.datosFra = false;
  // cli starts as six empty lines, so the addressee prints blank when no lookup below succeeds.
  d.cli = Bloque({}, 6);
  const QString nif = copago ? QStringLiteral("NRT ") : QStringLiteral("NIF ");
  // Fills cli from any row that has NOMBRE, address and NIF columns, and returns whether the row
  // was found. It overwrites q, which is why the visit values were copied into locals above.
  const auto bloqueDe = [&](const QString& sql, int id) {
    if (!ExecSql(q, sql, {id})) return false;
    d.cli = Bloque({Tx(q, "NOMBRE"), Tx(q, "DIRECCION"), Tx(q, "DIRECCION2"), CpPoblacion(Tx(q, "CP"), Tx(q, "POBLACION")),
                    Tx(q, "PROVINCIA"), Etiqueta(nif, Tx(q, "NIF"))},
                   6);
    return true;
  };
  // idSeguro 1 is the private case. The addressee is the invoice's own DATOSFACTURA row when one
  // exists, otherwise the patient block read above.
  if (cab_.idSeguro == 1) {
    cab_.seguro = QStringLiteral("PRIVADO");
    d.poliza = QStringLiteral("Póliza : Privado");
    d.datosFra = bloqueDe(QStringLiteral("select * from datosfactura where idfra=?"), idFra);
    if (!d.datosFra) d.cli = Bloque(paciente, 6);
  } else {
    // The insurer's row is read twice: the first read keeps only its name for the header, and the
    // second builds the addressee block.
    if (ExecSql(q, QStringLiteral("select nombre from seguros where id=?"), {cab_.idSeguro})) cab_.seguro = Tx(q, "NOMBRE");
    bloqueDe(QStringLiteral("select * from seguros where id=?"), cab_.idSeguro);
    // The copayment policy is printed when the invoice's insurer is the visit's COPAGOCIA;
    // otherwise the ordinary policy is printed. For example, idSeguro 7 with COPAGOCIA 7 prints
    // COPAGOPOLIZA.
    d.poliza = QStringLiteral("Póliza : ") + (cab_.idSeguro == copagoCia ? copagoPoliza : poliza);
  }

  // Fracab always holds exactly one row, rewritten on every Carga.
  d.fracab.Clear();
  d.fracab.Append();
  d.fracab.SetValue(0, "SERIE", cab_.serie);
  d.fracab.SetValue(0, "FACTURA", QString::number(cab_.factura));
  d.fracab.SetValue(0, "FECHA", FechaTexto(cab_.fecha));
  d.fracab.SetValue(0, "IMPORTE", cab_.importe.Texto());
  d.fracab.SetValue(0, "OBS", cab_.obs);
  d.fracab.SetValue(0, "APPNOM", appnom);
  d.fracab.SetValue(0, "DNI", dni);

  // The lines with the names the insurer's fee schedule gives them, and for a monthly invoice the
  // patient and policy of each line's visit.
  d.fralin.Clear();
  // For a monthly invoice, each line also carries its own visit's patient, DNI and policy.
  const bool mensual = cab_.idVisita == -1;
  // serviciocia supplies the insurer's code and name for a service. When a line's baremo is 0, the
  // invoice's insurer (the first parameter) is used instead; otherwise the line's own baremo is
  // used, and tarifa must match too. Lines are ordered by date and then by id, so same-day lines
  // keep their entry order.
  db::Query l(tr,
              QStringLiteral(
                  "select l.fecha,l.codser,l.cant,l.pvp,l.copagopor,l.obs,m.nombre as nommed,m.especialidad,ss.codigo as codgen,"
                  "ss.nombre as nomgen,sc.nombre as nomcom,sc.codigoext,p.appnom,p.dni,v.poliza,v.copagopoliza,v.copagocia "
                  "from fralin l left join medicos m on m.id=l.idmedico left join servicios ss on ss.codigo=l.codser "
                  "left join serviciocia sc on sc.codigo=ss.codigo and sc.cia=iif(l.baremo=0,?,l.baremo) and sc.tarifa=l.tarifa "
                  "left join visitas v on v.id=l.idvisita left join pacientes p on p.historia=v.historia "
                  "where l.idfra=? order by l.fecha,l.id"));
  // The parameter order follows the placeholders: the insurer for the iif first, then the invoice
  // id.
  l.BindAll({cab_.idSeguro, idFra});
  for (l.Open(); !l.Eof(); l.Next()) {
    const int r = d.fralin.Append();
    const int cant = l.FieldByName("CANT").AsInt();
    const Money pvp = Importe(l.FieldByName("PVP"));
    // The line total is computed here rather than read from the database. For example, 3 units at
    // 12.50 give 37.50.
    const Money total = pvp * cant;
    const double copagoPor = l.FieldByName("COPAGOPOR").AsDouble();
    // CODGEN is null when the service code is not found in servicios. In that case CALCCODIGO and
    // CALCNOMCOM stay empty.
    const bool existe = !l.FieldByName("CODGEN").IsNull();
    d.fralin.SetValue(r, "FECHA", FechaTexto(l.FieldByName("FECHA").AsDate()));
    if (existe) {
      const QString ext = Tx(l, "CODIGOEXT"), com = Tx(l, "NOMCOM");
      // The insurer's own code and name take priority. An empty one falls back to the line's code
      // or to the generic name.
      d.fralin.SetValue(r, "CALCCODIGO", ext.isEmpty() ? Tx(l, "CODSER") : ext);
      d.fralin.SetValue(r, "CALCNOMCOM", com.isEmpty() ? Tx(l, "NOMGEN") : com);
    }
    d.fralin.SetValue(r, "CANT", QString::number(cant));
    d.fralin.SetValue(r, "PVP", pvp.Texto());
    // With copayment on, the total goes through Por, which uses a comma and no fixed decimals;
    // 37.5 prints as "37,5".
    d.fralin.SetValue(r, "TOTAL", copago ? Por(total.ToDouble()) : total.Texto());
    // Only partial shares are shown: 0 and 100 leave COPAGO empty, and 40 gives "40%".
    if (copagoPor != 0 && copagoPor != 100) d.fralin.SetValue(r, "COPAGO", Por(copagoPor) + QLatin1Char('%'));
    // The quantity, "x" and the price text, with the share appended when it is not 0. For example,
    // 2 units with 40 % give "2x" + price + "(40%)", and 100 still shows "(100%)".
    d.fralin.SetValue(r, "UNIPRECIO",
                      QString::number(cant) + QLatin1Char('x') + pvp.Texto() +
                          (copagoPor != 0 ? QStringLiteral("(") + Por(copagoPor) + QStringLiteral("%)") : QString()));
    d.fralin.SetValue(r, "OBS", Tx(l, "OBS"));
    d.fralin.SetValue(r, "LKNOMMED", Tx(l, "NOMMED"));
    d.fralin.SetValue(r, "LKNOMESPE", Tx(l, "ESPECIALIDAD"));
    if (mensual) {
      d.fralin.SetValue(r, "CALCNOMPAX", Tx(l, "APPNOM"));
      d.fralin.SetValue(r, "CALCDNI", Tx(l, "DNI"));
      d.fralin.SetValue(r, "CALCPOLIZA",
                        cab_.idSeguro == l.FieldByName("COPAGOCIA").AsInt() ? Tx(l, "COPAGOPOLIZA") : Tx(l, "POLIZA"));
    }
  }
  // Ends the snapshot. The config read below goes through Tdm->Ibt, outside this transaction.
  tr.Commit();

  d.config.Clear();
  // Config always gets its one row. LOGO stays unset when config returns no row.
  d.config.Append();
  db::Query c(Tdm->Ibt);
  if (ExecSql(c, QStringLiteral("select pie,logo from config"))) d.config.SetValue(0, "LOGO", c.FieldByName("LOGO").AsBytes());
  return true;
}

void ImprimeFra::PonVariables(TklReport& r) {
  // Every Prepara sets these variables again, because the boxes and blocks change from one invoice
  // to the next. Booleans are passed as the strings "True" and "False".
  const auto sw = [](bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); };
  r.SetVariable(QStringLiteral("sm"), klConfig ? klConfig->Consulta.CurrencyString : QString());
  r.SetVariable(QStringLiteral("swFraObs"), sw(opciones.fraObs));
  r.SetVariable(QStringLiteral("swFraLopd"), sw(opciones.fraLopd));
  r.SetVariable(QStringLiteral("swSerObs"), sw(opciones.serObs));
  r.SetVariable(QStringLiteral("swSerMed"), sw(opciones.serMed));
  // The names use two digits: i 0 gives Emp01 and i 8 gives Emp09. value(i) returns an empty
  // string past the end of the list.
  for (int i = 0; i < 9; ++i) r.SetVariable(QStringLiteral("Emp%1").arg(i + 1, 2, 10, QLatin1Char('0')), d_->emp.value(i));
  for (int i = 0; i < 6; ++i) r.SetVariable(QStringLiteral("Cli%1").arg(i + 1, 2, 10, QLatin1Char('0')), d_->cli.value(i));
  // Only the patient template receives Poliza. Monthly lines carry each visit's policy in
  // CALCPOLIZA instead.
  if (&r == &Paciente) r.SetVariable(QStringLiteral("Poliza"), d_->poliza);
  // The serMed box changes three column titles to name the doctor, speciality and DNI as well.
  r.SetVariable(QStringLiteral("TituloDescripcion"),
                opciones.serMed ? QStringLiteral("Descripción / Especialidad") : QStringLiteral("Descripción"));
  r.SetVariable(QStringLiteral("TituloPoliza"), opciones.serMed ? QStringLiteral("Póliza / DNI") : QStringLiteral("Póliza"));
  r.SetVariable(QStringLiteral("TituloPaciente"), opciones.serMed ? QStringLiteral("Paciente / Médico") : QStringLiteral("Paciente"));
}

bool ImprimeFra::Prepara(QString* error) {
  TklReport& r = Informe();
  PonVariables(r);
  // Outside a batch, the report is prepared afresh. In a batch, the invoice's pages are added to
  // those already gathered. On success, the flag for that report is set so ImprimirLote knows it
  // holds pages.
  const bool ok = r.PrepareReport(!swPorLote);
  if (!ok && error) *error = QStringLiteral("No se ha podido preparar la factura %1.").arg(cab_.Numero());
  if (ok) (cab_.Mensual() ? swHayAlgunaFraMensual : swHayAlgunaFraNormal) = true;
  return ok;
}

bool ImprimeFra::Imprimir(const QString& salida, QWidget* parent, QString* error) {
  if (!Prepara(error)) return false;
  // In a batch, nothing is shown here and the call returns true; output waits for ImprimirLote.
  return swPorLote || Muestra(salida, parent);
}

bool ImprimeFra::Muestra(const QString& salida, QWidget* parent) {
  TklReport& r = Informe();
  const QString titulo = QStringLiteral("Factura ") + cab_.Numero();
  // Only "V" previews. Any other value, not just "I", opens the print dialog.
  if (salida == QLatin1String("V")) {
    // The shared PDF export carries this invoice's title only for the preview and is cleared right
    // after it.
    TklPdfExport& pdf = SharedPdfExport();
    ConfigurarPdfExport(pdf, titulo);
    r.ShowPreparedReport(parent, &pdf);
    LimpiarPdfExport(pdf);
    return true;
  }
  report::PrintOptions o;
  o.showDialog = true;
  o.docName = titulo;
  return r.Print(o, parent);
}

void ImprimeFra::ImprimirLote(const QString& salida, QWidget* parent) {
  // The patient report goes first, then the monthly one. A report whose flag is false has no
  // prepared pages and is skipped.
  for (auto [r, hay] : {std::pair{&Paciente, swHayAlgunaFraNormal}, std::pair{&Mensual, swHayAlgunaFraMensual}}) {
    if (!hay) continue;
    if (salida == QLatin1String("V")) {
      TklPdfExport& pdf = SharedPdfExport();
      ConfigurarPdfExport(pdf, QStringLiteral("Factura"));
      r->ShowPreparedReport(parent, &pdf);
      LimpiarPdfExport(pdf);
    } else {
      report::PrintOptions o;
      o.showDialog = true;
      o.docName = QStringLiteral("Factura");
      r->Print(o, parent);
    }
  }
}

bool FacturaPdf(int idFra, const QString& archivo, QString* error, const OpcionesImpfra& opciones) {
  // A fresh object outside a batch, so the report is prepared afresh. A private TklPdfExport
  // supplies the document info, and no dialog appears.
  ImprimeFra imp;
  imp.opciones = opciones;
  if (!imp.Carga(idFra, error)) return false;
  if (!imp.Prepara(error)) return false;
  TklPdfExport pdf;
  ConfigurarPdfExport(pdf, QStringLiteral("Factura ") + imp.Factura().Numero());
  return imp.Informe().ExportPdfTo(archivo, pdf.Info(), error);
}

std::vector<int> SeleccionaFacturas(const FiltroFacturas& f) {
  QString sql = QStringLiteral("select id from fracab where fecha between ? and ?");
  // Parameters are bound in the order they are appended, so p must grow in step with the
  // placeholders. A company or insurer id of 0 adds no filter.
  SqlParams p{f.desde, f.hasta};
  if (f.idEmpresa != 0) {
    sql += QStringLiteral(" and idempresa=?");
    p.push_back(f.idEmpresa);
  }
  if (f.idSeguro != 0) {
    sql += QStringLiteral(" and idseguro=?");
    p.push_back(f.idSeguro);
  }
  // Without rectificadas, only invoices whose RECT is 'N' or null are kept.
  if (!f.rectificadas) sql += QStringLiteral(" and coalesce(rect,'N')='N'");
  // Patient invoices have a positive idvisita and monthly ones have -1. Todas adds neither
  // condition.
  if (f.tipo == FiltroFacturas::Pacientes) sql += QStringLiteral(" and idvisita>0");
  if (f.tipo == FiltroFacturas::Mensuales) sql += QStringLiteral(" and idvisita=-1");
  // PorNumero is the fallback branch, ordering by series and then number.
  sql += f.orden == FiltroFacturas::PorFecha     ? QStringLiteral(" order by fecha,serie,factura")
         : f.orden == FiltroFacturas::PorEmpresa ? QStringLiteral(" order by idempresa,idseguro,serie,factura")
                                                 : QStringLiteral(" order by serie,factura");
  db::Transaction tr(Tdm->Ibdb, db::TxMode::ReadOnly);
  db::Query q(tr, sql);
  q.BindAll(p);
  std::vector<int> ids;
  // The single selected column is id.
  for (q.Open(); !q.Eof(); q.Next()) ids.push_back(q.Fields(0).AsInt());
  return ids;
}
