/*
 * Wires the patients module into the shell. It fills the patient door's function members with this
 * module's windows and queries, and starts the patient index loading at login. It also maps
 * main-menu object names to handlers that open each window modally. Each handler builds its dialog
 * on the stack, runs it and destroys it when it closes, so no window outlives its menu call.
 */
#include "patients/patientsfeature.h"

#include "core/comms/tfsmsuno.h"
#include "core/db/query.h"
#include "core/doors.h"
#include "core/shellregistry.h"
#include "core/tdm.h"
#include "patients/tfcamposp.h"
#include "patients/tfformularios.h"
#include "patients/tflayouts.h"
#include "patients/tflopd.h"
#include "patients/tfdocumentos.h"
#include "patients/tdmpax.h"
#include "patients/tfbuscador.h"
#include "patients/tfdocumentosetiquetas.h"
#include "patients/tfintrocp.h"
#include "patients/tfordenplan.h"
#include "patients/tfpacientes.h"
#include "patients/tfpacientescheck.h"
#include "patients/tfparrafos.h"
#include "patients/tfpiepagina.h"
#include "patients/tfplantillas.h"
#include "patients/tfrarchivos.h"
#include "patients/tfrectificahist.h"
#include "patients/tfsituacionpax.h"
#include "patients/tklindicepac.h"

namespace {

// These members are filled in once, at registration; callers of Patients() reach this module's
// search, name lookup and windows only through them.
void AbrePuerta(PatientDoor& p) {
  p.Busca = [](QWidget* owner, TBusquedaPaciente tipo) { return BuscarPaciente(owner, tipo); };
  p.Nombre = [](int historia) {
    db::Query q(Tdm->Ibt, QStringLiteral("select appnom,lopdno from pacientes where historia=?"));
    q.Bind(0, historia);
    q.Open();
    // An unknown history number gives an empty name rather than an error; otherwise
    // Tdmpax::TextoAPPNOM builds the name from the two columns.
    return q.Eof() ? QString() : Tdmpax::TextoAPPNOM(q.Fields(0).AsString(), q.Fields(1).AsString());
  };
  p.CompruebaNuevo = [](db::DataSet& paciente, db::DataSet& candidatos, QWidget* owner) {
    TfPacientesCheck w(paciente, candidatos, owner);
    // The check window runs modally over the new patient and its candidates, and its Retorno is
    // returned once it closes.
    w.exec();
    return w.Retorno;
  };
  p.CamposPersonalizados = [](QWidget* owner, const QString& titulo, const QString& tabla, int id) {
    TfIntrocp cp(owner);
    cp.setWindowTitle(titulo);
    cp.FiltroTabla = tabla;
    cp.ParamId1 = id;
    cp.exec();
  };
  // Returns a new archive frame for the caller to place under parent.
  p.Documentos = [](QWidget* parent) -> MarcoDocumentos* { return new TfrArchivos(parent); };
  // The finder stores both callbacks as its Historia and CargarVisita members and is returned for
  // the caller to show.
  p.BuscadorParrafos = [](QWidget* owner, std::function<int()> historia, std::function<void(int, int)> abre) -> QWidget* {
    auto* b = new TfBuscador(owner);
    b->Historia = std::move(historia);
    b->CargarVisita = std::move(abre);
    return b;
  };
}

}  // namespace

void RegisterPatientsFeature(ShellRegistry& r) {
  AbrePuerta(Patients());
  // The patient list's copy loads on its own thread while the user works, so that the list's first
  // opening already answers from memory.
  r.AddLoginHandler([] { TklIndicePac::Instancia()->Inicia(); });
  // Each key is a menu item's object name, and the shell calls the handler with the window that
  // owns the menu.
  r.AddMenuHandler("miPacientes", [](QWidget* owner) { TfPacientes(owner).exec(); });
  r.AddMenuHandler("miRectificarHistorias", [](QWidget* owner) { TfRectificaHist(owner).exec(); });
  r.AddMenuHandler("miDocumentos", [](QWidget* owner) { TfDocumentos(owner).exec(); });
  r.AddMenuHandler("miEtiquetasDoc", [](QWidget* owner) { TfDocumentosEtiquetas(owner).exec(); });
  r.AddMenuHandler("miCpPacientes", [](QWidget* owner) {
    // The same custom-fields window serves two menu items; the code passed to it ("HIST" here,
    // "PAX" below) is the only difference apart from the title.
    TfCamposp w(QStringLiteral("HIST"), owner);
    w.setWindowTitle(QStringLiteral("Campos personalizados de Pacientes"));
    w.exec();
  });
  r.AddMenuHandler("miCpVisitas", [](QWidget* owner) {
    TfCamposp w(QStringLiteral("PAX"), owner);
    w.setWindowTitle(QStringLiteral("Campos personalizados de Visitas"));
    w.exec();
  });
  r.AddMenuHandler("miParrafos", [](QWidget* owner) { TfParrafos(owner).exec(); });
  r.AddMenuHandler("miPlantillas", [](QWidget* owner) { TfPlantillas(owner).exec(); });
  r.AddMenuHandler("miOrdenarplantillas", [](QWidget* owner) { TfOrdenplan(owner).exec(); });
  r.AddMenuHandler("miPiedepagina", [](QWidget* owner) { TfPiepagina(owner).exec(); });
  r.AddMenuHandler("miLOPD", [](QWidget* owner) { TfLopd(owner).exec(); });
  r.AddMenuHandler("miInformes", [](QWidget* owner) { TfInformes(owner).exec(); });
  r.AddMenuHandler("miImpresos", [](QWidget* owner) { TfImpresos(owner).exec(); });
  r.AddMenuHandler("miHistoriaClinica", [](QWidget* owner) { TfHistcli(owner).exec(); });
  r.AddMenuHandler("miSituacionPax", [](QWidget* owner) { TfSituacionPax(owner).exec(); });
  r.AddMenuHandler("miFormularios", [](QWidget* owner) { TfFormularios(owner).exec(); });
  // Unlike the other entries, this one does not open a dialog here; it passes the owner to
  // AbreSmsMenu.
  r.AddMenuHandler("miEnviarSMS", [](QWidget* owner) { AbreSmsMenu(owner); });
}
