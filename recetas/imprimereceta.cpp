/*
 * Loads a prescription and the data printed with it, fills a TklReport's variables and its
 * MedicoFirma dataset, and previews or prints the report. LeeRecetaImpresa gathers the parts the
 * prescribing doctor's configuration asks for. PonDatosReceta hands them to the report.
 * PreparaReceta adds the template check, the question about the signature, template loading and
 * report preparation; ImprimirReceta then shows or prints the result. RecetaParaDisenar fills a
 * report with the latest prescription. In every path the signature table belongs to the caller and
 * outlives the call.
 */
#include "recetas/imprimereceta.h"

#include <QFile>

#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/report/reportdata.h"
#include "core/report/reporthelpers.h"
#include "core/report/reportoutput.h"
#include "core/report/tklreport.h"
#include "core/tklconfig.h"

namespace {

report::MemTable TablaFirma() { return report::MemTable({{QStringLiteral("IMGFIRMA"), db::FieldType::Blob, 0}}); }

}  // namespace

// Patient data is read only when impPax is set, prescriber data only when impPrescriptor is set,
// and the signature only when asked for. Any error text from these reads fails the whole read, and
// *r is assigned only on success.
bool LeeRecetaImpresa(int id, int idVisita, bool firma, TRecetaImpresa* r, QString* error) {
  TRecetaImpresa x;
  if (!TdmRecetas::Carga(id, &x.receta, error)) return false;
  const TRecetaConfig c = TdmRecetas::Config(x.receta.idMedico);
  QString e;
  if (c.impPax) x.datosPax = TdmRecetas::DatosPaciente(idVisita, &e);
  if (c.impPrescriptor)
    x.datosPres = TdmRecetas::DatosPrescriptor(x.receta.idImp, x.receta.idMedico, &x.prescriptor, &e);
  if (firma) x.firma = TdmRecetas::Firma(x.receta.idMedico, &e);
  if (!e.isEmpty()) {
    if (error) *error = e;
    return false;
  }
  *r = x;
  return true;
}

void PonDatosReceta(TklReport& informe, const TRecetaImpresa& r, report::MemTable& firmas) {
  const TReceta& x = r.receta;
  // Values are printed as given, line breaks and quotes included.
  const std::pair<const char*, QVariant> variables[] = {
      {"swFirma", !r.firma.isEmpty()},
      {"envases", x.envases},
      {"prescripcion", x.prescripcion},
      {"duracion", x.duracion},
      {"posologia", x.posologia},
      {"posuni", x.posUni},
      {"pospauta", x.posPauta},
      {"fecha", x.fecha.isValid() ? QVariant(x.fecha) : QVariant()},
      {"infofar", x.infoFarmaceutico},
      {"infopax", x.infoPax},
      {"codigo", x.numero},
      {"codigobarras", x.cve},
      {"diagnostico", x.diagnostico},
      {"datospax", r.datosPax},
      {"datospres", r.datosPres},
      {"presnom", r.prescriptor.Nombre},
      {"prescol", r.prescriptor.Colegiado},
      {"presesp", r.prescriptor.Especialidad},
      {"presdir", r.prescriptor.Direccion},
      {"prespob", r.prescriptor.Poblacion},
      {"prescp", r.prescriptor.Cp},
      {"presemail", r.prescriptor.Email},
      {"prestel", r.prescriptor.Telefono},
  };
  // swFirma is true exactly when signature bytes were read, so the template can hide the signature
  // otherwise.
  for (const auto& [nombre, valor] : variables) informe.SetVariable(QString::fromLatin1(nombre), valor);
  // The table is reset each time, so a reused table never shows an older signature; it ends up
  // with at most one row.
  firmas = TablaFirma();
  if (!r.firma.isEmpty()) firmas.SetValue(firmas.Append(), QStringLiteral("IMGFIRMA"), r.firma);
  informe.SetDataSet(QStringLiteral("MedicoFirma"), firmas);
}

bool PreparaReceta(TklReport& informe, report::MemTable& firmas, int id, int idVisita) {
  // Id 0 means there is nothing to print; returns false without any message.
  if (id == 0) return false;
  const QString plantilla = klIni.Fr3Folder() + QStringLiteral("Recetasof.fr3");
  if (!QFile::exists(plantilla)) {
    MsgAtencion(QStringLiteral("No dispone de la plantilla de recetas."));
    return false;
  }
  TReceta r;
  QString error;
  if (!TdmRecetas::Carga(id, &r, &error)) {
    MsgError(error);
    return false;
  }
  const int firma = TdmRecetas::Config(r.idMedico).impFirma;
  // impFirma 1 always prints the signature, 2 asks with No as the default, and any other value
  // never prints it.
  const bool conFirma = firma == 1 || (firma == 2 && ShowMessage(QStringLiteral("¿ Desea imprimir la firma ?"),
                                                                 QStringLiteral("Imprimir la firma"), MsgIcon::Question,
                                                                 mbYes | mbNo, mbNo) == mbYes);
  bool ok;
  {
    // The block ends reloj's lifetime before any error message is shown.
    HourGlass reloj;
    TRecetaImpresa datos;
    ConfigurarVistaPrevia(informe);
    // Short-circuiting means the template is loaded only after the data has been read.
    ok = LeeRecetaImpresa(id, idVisita, conFirma, &datos, &error) && informe.LoadFromFile(plantilla, &error);
    if (ok) {
      PonDatosReceta(informe, datos, firmas);
      ok = informe.PrepareReport();
    }
  }
  if (!ok) {
    // PrepareReport returns no text, so its failure returns false with no message.
    if (!error.isEmpty()) MsgError(error);
    return false;
  }
  return true;
}

bool ImprimirReceta(QWidget* parent, int id, int idVisita, const QString& modo) {
  TklReport informe;
  report::MemTable firmas = TablaFirma();
  if (!PreparaReceta(informe, firmas, id, idVisita)) return false;
  // "V" opens the preview. Any other mode prints on printer klIni.ImpRecetas, and the job name
  // takes the "codigo" variable, the prescription number.
  if (modo == QLatin1String("V")) {
    informe.ShowPreparedReport(parent);
    return true;
  }
  report::PrintOptions o;
  o.printerIndex = klIni.ImpRecetas;
  o.docName = QStringLiteral("Receta ") + informe.Variable(QStringLiteral("codigo")).toString();
  return informe.Print(o, parent);
}

bool RecetaParaDisenar(TklReport& informe, QString* error) {
  // Being static, the table handed to the report lives until the program ends.
  static report::MemTable firmas = TablaFirma();
  const int id = TdmRecetas::Ultima(error);
  // With no prescription and no error text, returns true and leaves the report unfilled. A null
  // error pointer also counts as success.
  if (id == 0) return error == nullptr || error->isEmpty();
  TReceta r;
  if (!TdmRecetas::Carga(id, &r, error)) return false;
  TRecetaImpresa datos;
  // true asks for the signature whatever impFirma is configured to.
  if (!LeeRecetaImpresa(id, r.idVisita, true, &datos, error)) return false;
  PonDatosReceta(informe, datos, firmas);
  return true;
}
