/*
 * Configures the two lookup dialogs for patient searches and runs them. The surname and DNI
 * searches share TfBrowseb and differ only in its second and third columns and caption. The
 * birth-date search uses TFBrowsef. BuscarPaciente picks the dialog, configures it with
 * PatientFilter(), runs it modally and returns the history number the dialog left in its return
 * field.
 */
#include "core/widgets/buscapaciente.h"

#include "core/startup.h"
#include "core/tdm.h"
#include "core/widgets/tfbrowseb.h"
#include "core/widgets/tfbrowsef.h"

// Every column slot is written, and the fourth and fifth are cleared, so nothing set by an earlier
// configuration of the same dialog survives.
void ConfiguraBusquedaPaciente(TfBrowseb& f, TBusquedaPaciente tipo, const QString& filtro) {
  const bool dni = tipo == TBusquedaPaciente::Dni;
  f.Browse4Tab = QStringLiteral("pacientes");
  // Without Tdm the dialog gets a null dataset.
  f.Browse4DS = Tdm ? &Tdm->IbqBuscar : nullptr;
  f.Browse4C1Tipo = QStringLiteral("N");
  f.Browse4Filtro = filtro;
  f.Browse4Campo1 = QStringLiteral("historia");
  f.Browse4Titulo1 = QStringLiteral("Historia");
  f.Browse4Len1 = 6;
  // The DNI search shows DNI then name, while the surname search shows name then birth date; the
  // first column is the history number in both.
  if (dni) {
    f.Browse4Campo2 = QStringLiteral("dni");
    f.Browse4Campo3 = QStringLiteral("appnom");
    f.Browse4Titulo2 = QStringLiteral("DNI");
    f.Browse4Titulo3 = QStringLiteral("Apellidos y nombre");
    f.Browse4Len2 = 12;
    f.Browse4Caption = QStringLiteral("Búsqueda de pacientes por DNI");
  } else {
    f.Browse4Campo2 = QStringLiteral("appnom");
    f.Browse4Campo3 = QStringLiteral("fnaci");
    f.Browse4Titulo2 = QStringLiteral("Apellidos y nombre");
    f.Browse4Titulo3 = QStringLiteral("F.Naci.");
    f.Browse4Len2 = 50;
    f.Browse4Caption = QStringLiteral("Búsqueda de pacientes por apellidos");
  }
  f.Browse4Campo4.clear();
  f.Browse4Campo5.clear();
  f.Browse4Titulo4.clear();
  f.Browse4Titulo5.clear();
  // The second index is cleared for both searches.
  f.Browse4Indice2.clear();
  f.Browse4orden = 1;
}

void ConfiguraBusquedaPaciente(TFBrowsef& f, const QString& filtro) {
  // The column order here is history, birth date, name, unlike the surname search.
  f.BrowseFecTab = QStringLiteral("pacientes");
  f.BrowseFecDS = Tdm ? &Tdm->IbqBuscar : nullptr;
  f.BrowseFecC1Tipo = QStringLiteral("N");
  f.BrowseFecFiltro = filtro;
  f.BrowseFecCampo1 = QStringLiteral("historia");
  f.BrowseFecCampo2 = QStringLiteral("fnaci");
  f.BrowseFecCampo3 = QStringLiteral("appnom");
  f.BrowseFecCampo4.clear();
  f.BrowseFecCampo5.clear();
  f.BrowseFecTitulo1 = QStringLiteral("Historia");
  f.BrowseFecTitulo2 = QStringLiteral("Fec.Nac.");
  f.BrowseFecTitulo3 = QStringLiteral("Nombre");
  f.BrowseFecCaption = QStringLiteral("Búsqueda de pacientes por fecha de nacimiento");
  f.BrowseFecColOrden = 3;
  f.BrowseFecOrden = 1;
}

int BuscarPaciente(QWidget* parent, TBusquedaPaciente tipo, bool contiene) {
  // contiene plays no part in the birth-date search.
  if (tipo == TBusquedaPaciente::FechaNacimiento) {
    TFBrowsef f(parent);
    ConfiguraBusquedaPaciente(f, PatientFilter());
    f.exec();
    return f.BrowseFecReturn;
  }
  TfBrowseb f(parent);
  ConfiguraBusquedaPaciente(f, tipo, PatientFilter());
  // Set after configuring, since ConfiguraBusquedaPaciente does not touch this flag.
  f.swBrowse4CS = contiene;
  f.exec();
  return f.Browse4Return;
}
