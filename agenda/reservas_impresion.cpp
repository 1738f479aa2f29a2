// The appointment slip and the day sheet, printed alike from the day and the week views (reservas.h).
#include <QFileInfo>

#include "agenda/agendacomun.h"
#include "agenda/diaagenda.h"
#include "agenda/reservas.h"
#include "agenda/tfagendatabs.h"
#include "core/db/database.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/report/reporthelpers.h"
#include "core/report/tklreport.h"
#include "core/tklconfig.h"

void OpImprimirCita(TVistaReservas& v) {
  if (v.AgendaVista() <= 0) return MsgInfo(QStringLiteral("Seleccione una agenda"));
  TDiaGrid& g = v.Grid();
  if (!g.Fila() || g.Fila()->Texto.isEmpty()) return MsgInfo(QStringLiteral("Seleccione una cita"));
  const QString plantilla = klIni.Fr3Folder() + QStringLiteral("Cita.fr3");
  const QString sinPlantilla = QStringLiteral("No se ha encontrado la plantilla ") + plantilla;
  // The template's presence is checked before positioning; its load is checked again further down.
  if (!QFileInfo::exists(plantilla)) return MsgAtencion(sinPlantilla);
  if (!PosicionaEnPrincipal(v.Vista(), g)) return;
  // The view shows as current the row PosicionaEnPrincipal settled on.
  v.SetFilaActual(g.Actual);
  const TFilaDia f = *g.Fila();
  if (f.Id <= 0) return;
  // Text blocks (Historia -1) have no slip.
  if (f.Historia == -1) return MsgAtencion(QStringLiteral("Este apunte no es una cita."));
  Tdma& dm = v.Host().dm();
  TklReport r;
  TApunte a;
  bool existe = false, cargada = false;
  {
    HourGlass hg;
    // The insurer as stored now, and a slip only for an appointment that still exists.
    existe = dm.LeeApunte(f.Id, &a);
    // Reads end right after the lookup, before the report work starts.
    FinLecturas(dm);
    // The template loads only for an appointment that still exists. The row's insurer name is
    // replaced by the stored one before the variables are set.
    if (existe && (cargada = r.LoadFromFile(plantilla))) {
      TFilaDia conSeguro = f;
      conSeguro.CalcSeguro = a.NomSeguro;
      for (const auto& [k, valor] : Tdma::VariablesCita(v.NombreAgenda(), v.FechaOperacion(), conSeguro))
        r.SetVariable(k, valor);
      ConfigurarVistaPrevia(r);
      r.PrepareReport();
    }
  }
  // A vanished appointment is reported, and the date is reloaded and recounted.
  if (!existe) {
    MsgAtencion(kApunteNoExiste);
    v.RecargaDia(v.FechaOperacion());
    return v.Recuenta(v.FechaOperacion());
  }
  if (!cargada) return MsgAtencion(sinPlantilla);
  // The shared PDF export is set up for this preview and cleared afterwards.
  TklPdfExport& pdf = SharedPdfExport();
  ConfigurarPdfExport(pdf, QStringLiteral("Cita de agenda"));
  r.ShowPreparedReport(v.Vista(), &pdf);
  LimpiarPdfExport(pdf);
}

void OpImprimirDia(TVistaReservas& v, const TOpcionesDia& o) {
  if (v.AgendaVista() <= 0) return MsgInfo(QStringLiteral("Seleccione una agenda"));
  Tdma& dm = v.Host().dm();
  const QDate fecha = v.FechaOperacion();
  TklReport r;
  {
    HourGlass hg;
    dm.LlenaImprimirDia(v.Grid(), o.ObsPaciente, o.PorNombre);
    QString error;
    // A template that fails to load throws db::Error with its message.
    if (!r.LoadFromBytes(Tdma::PlantillaDia(), &error)) throw db::Error(error, QStringLiteral("Informe"));
    for (const auto& [k, valor] : Tdma::VariablesDia(v.NombreAgenda(), fecha, o.Motivo, o.Obs, o.ObsPaciente))
      r.SetVariable(k, valor);
    r.SetDataSet(QStringLiteral("Cds"), dm.CdsImprimirDia);
    r.SetDataSet(QStringLiteral("Config"), dm.ConfigImpresion());
    // Reads end once the datasets are bound, before the preview is prepared and shown.
    FinLecturas(dm);
    ConfigurarVistaPrevia(r);
    r.PrepareReport();
  }
  TklPdfExport& pdf = SharedPdfExport();
  // The export title joins "Agenda", the day's date text and the agenda's name.
  ConfigurarPdfExport(pdf, QStringLiteral("Agenda ") + TextoFechaDia(fecha) + QLatin1Char(' ') + v.NombreAgenda());
  r.ShowPreparedReport(v.Vista(), &pdf);
  LimpiarPdfExport(pdf);
}
