#pragma once
// The printed medical report of a visit (frxReportInforme, template "Informe.fr3" in the visit
// folder's resources): one paragraph on its own, or the visit's paragraphs composed by a print
// layout in page groups; preview, print and the password-protected ZIP.
//
// Works on the visit data module as the visit window leaves it: IbdVisitas and IbdPac on the
// visit and its patient, IbdResul holding the visit's paragraphs in the order shown. The
// paragraphs are walked by row, without moving IbdResul, so the paragraph editor keeps its row.
#include <QByteArray>
#include <QChar>
#include <QString>
#include <vector>

#include "core/report/reportdata.h"
#include "core/report/tklreport.h"

class QWidget;
class Tdmv;

class InformeImpreso {
 public:
  explicit InformeImpreso(Tdmv& dm);

  // Reads the template from the resources and moves its header right by the setting
  // (Informes.DesplazamientoCabeceraInfmed, in layout units of 1/96 inch).
  static bool CargaPlantilla(report::ReportTemplate& tpl, int desplazamiento, QString* error = nullptr);
  // MemoRegistro and MemoPax move right and narrow by the shift; MemoFnaci, MemoEdad and MemoSexo
  // move right. Missing memos are skipped; 0 leaves the layout as it is.
  static void DesplazaCabecera(report::ReportTemplate& tpl, int desplazamiento);

  // The report variables of the visit and the doctor (IbqMedico), the footnote source and the
  // report datasets. False with "El médico ... no existe." when the doctor row is missing.
  bool PreparaVariables(int medico, bool deParrafo, QString* error = nullptr);

  struct Resultado {
    bool ok = false;
    bool error = false;      // the box is an error ("Error"); else information ("Info")
    QString mensaje;         // the box to show when not ok
    QString nombre;          // paragraph or layout name
    std::vector<QByteArray> grupos;  // the RTF body of each page group prepared, in order
    std::vector<int> primeraPagina;  // the first prepared page of each group (from 0)
  };
  // The current paragraph of IbdResul on its own (its doctor), prepared into Report.
  Resultado ComponeParrafo();
  // The visit's paragraphs as the print layout orders them (the visit's doctor), prepared into
  // Report, one run per non-empty page group.
  Resultado ComponeImpreso(int idImpreso);

  // The prepared report as "Visita-N.pdf" in the password ZIP PathZip + "Visita-N.zip"; the PDF
  // exists only in memory. *archivo: the archive's path.
  bool EscribeZipInforme(const QString& documento, QString* archivo, QString* error = nullptr);

  // "HIST=h VISITA=v PAR=name" / "... INF=name" for the activity log.
  QString ComentarioLog(const QString& clave, const QString& nombre);
  int VisitaId();

  TklReport Report;
  report::MemTable Coletilla;  // TEXTO: the data-protection footnote for the doctor

 private:
  // Adds one paragraph's heading or text to the page group's document.
  class Grupo;
  bool PreparaDatos(QString* error);

  Tdmv& dm_;
  bool plantilla_ = false;
  QString errorPlantilla_;
};

// The missing ZIP password box of the whole report.
QString TextoSinClaveZip();

// The report tab's entry points. modo 'V' previews, 'I' prints; the whole report also 'P': the
// password ZIP on the desktop. Boxes and activity log as the visit window shows them.
void ImprimeParrafo(Tdmv& dm, QWidget* parent, QChar modo);
void ImprimeImpreso(Tdmv& dm, QWidget* parent, QChar modo, int idImpreso);
