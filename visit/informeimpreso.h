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
#include <QStringList>
#include <memory>
#include <vector>

#include "core/report/reportdata.h"
#include "core/report/tklreport.h"

class QTextDocument;
class QWidget;
class Tdmv;

// A body of report paragraphs as one rich text, for the print layouts' page groups and the
// clinical history. Headings take TitleFont; paragraph texts keep their formatting but take
// TextFont's family and size; each is followed by an empty line. Texts move between documents as
// fragments, never through the clipboard. The two rich-text modes of the settings ("C" and "F")
// share this path; "F" also resets the alignment at the end of each text to left, as its append did.
class CuerpoRtf {
 public:
  explicit CuerpoRtf(bool alternativo);
  ~CuerpoRtf();
  void Titulo(const QString& nombre);
  // A line in italics, blue, 8 points, then an empty line; the style returns to plain black 10 points.
  void LineaDatos(const QString& texto);
  void Texto(const QByteArray& rtf);
  bool Vacio() const { return vacio_; }
  QByteArray Rtf() const;

 private:
  std::unique_ptr<QTextDocument> doc_;
  bool alternativo_;
  bool vacio_ = true;
};

// A template of the visit folder's resources (":/visit/fr3/...").
bool CargaPlantillaVisita(const QString& recurso, report::ReportTemplate& tpl, QString* error = nullptr);
// Moves header memos right by the shift (layout units of 1/96 inch); those in estrechar also become
// narrower by it. Missing memos are skipped; 0 leaves the layout as it is.
void DesplazaMemos(report::ReportTemplate& tpl, int desplazamiento, const QStringList& estrechar,
                   const QStringList& mover);
// The prepared report as the PDF entry base + ".pdf" of the password ZIP PathZip + base + ".zip"; the
// PDF exists only in memory. documento: the PDF's title. *archivo: the archive's path.
bool EscribeZipPdf(const report::PreparedReport& informe, const QString& documento, const QString& base,
                   QString* archivo, QString* error = nullptr);
// The preview with the log hooks: printing and the start of a PDF export are logged while it is
// open. The shared PDF export is set up for the document and reset afterwards.
void PrevisualizaInforme(TklReport& informe, QWidget* parent, const QString& documento, const QString& comentario,
                         int accionImprimir, int accionPdf);
// Prints on the default printer.
bool ImprimeInforme(TklReport& informe, int copias, const QString& documento);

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
