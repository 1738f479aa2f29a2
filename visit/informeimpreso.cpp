/*
 * Builds and outputs the medical report of a visit. InformeImpreso loads the embedded template
 * into Report when it is constructed. PreparaVariables then opens the config, practice-footnote
 * and doctor queries and binds them, with Cds and Coletilla, to Report. ComponeParrafo and
 * ComponeImpreso assemble the paragraph bodies with CuerpoRtf, place each body as the single MEMO
 * row of Cds and run PrepareReport, adding pages after the first group. ImprimeParrafo and
 * ImprimeImpreso are the entry points: they compose, then preview, print or write the PDF into a
 * password ZIP, posting log actions, and the print copy count lives as a dynamic property of the
 * data module.
 */
#include "visit/informeimpreso.h"

#include <QColor>
#include <QFile>
#include <QFont>
#include <QPrinterInfo>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <memory>

#include "core/db/unitofwork.h"
#include "core/hourglass.h"
#include "core/imagehelpers.h"
#include "core/msgbox.h"
#include "core/report/reporthelpers.h"
#include "core/report/reportoutput.h"
#include "core/report/reportxml.h"
#include "core/report/tfklpreview.h"
#include "core/richtext/rtf.h"
#include "core/startup.h"
#include "core/tdm.h"
#include "core/texthelpers.h"
#include "core/tklconfig.h"
#include "core/tkllog.h"
#include "core/zipfile.h"
#include "visit/tdmv.h"

// Q_INIT_RESOURCE has to be expanded outside any namespace, so the "visit" resource is registered
// here and the registration is repeated before each template read.
static void InitRecursosInforme() { Q_INIT_RESOURCE(visit); }

namespace {

const QString kPlantilla = QStringLiteral(":/visit/fr3/Informe.fr3");

// An invalid or null date prints as an empty string.
QString Fecha(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString(); }

// TextFont and TitleFont are optional global fonts; without them text uses Arial 10 and headings
// use bold Arial 12.
QFont FuenteTexto() { return TextFont ? *TextFont : QFont(QStringLiteral("Arial"), 10); }

QFont FuenteTitulo() {
  if (TitleFont) return *TitleFont;
  QFont f(QStringLiteral("Arial"), 12);
  f.setBold(true);
  return f;
}

void Muestra(const InformeImpreso::Resultado& r) {
  if (r.error)
    MsgError(r.mensaje);
  else
    MsgInfo(r.mensaje);
}

// The copies of a printed report: 1 until a print layout was printed with this module, then
// [Config] CopiasInforme (the report object of the window keeps its copy count).
const char* const kCopias = "copiasInforme";

}  // namespace

// vacio_ stays true until a heading, data line or text is appended, so an unused group can be told
// apart and dropped.
CuerpoRtf::CuerpoRtf(bool alternativo) : doc_(std::make_unique<QTextDocument>()), alternativo_(alternativo) {}

CuerpoRtf::~CuerpoRtf() = default;

namespace {

// Every append takes a fresh cursor at the document's end, so no cursor has to be kept between
// calls.
QTextCursor Final(QTextDocument* doc) {
  QTextCursor c(doc);
  c.movePosition(QTextCursor::End);
  return c;
}

}  // namespace

void CuerpoRtf::Titulo(const QString& nombre) {
  QTextCursor c = Final(doc_.get());
  QTextCharFormat f;
  f.setFont(FuenteTitulo());
  c.insertText(nombre, f);
  // The first empty block ends the heading line and the second leaves a blank line; the empty
  // character format keeps the heading font from passing into what follows.
  c.insertBlock(QTextBlockFormat(), QTextCharFormat());
  c.insertBlock(QTextBlockFormat(), QTextCharFormat());
  vacio_ = false;
}

void CuerpoRtf::LineaDatos(const QString& texto) {
  QTextCursor c = Final(doc_.get());
  QTextCharFormat f;
  f.setFontFamilies({FuenteTexto().family()});
  f.setFontItalic(true);
  f.setForeground(QColor(Qt::blue));
  f.setFontPointSize(8);
  c.insertText(texto, f);
  QTextCharFormat normal;
  normal.setFontFamilies({FuenteTexto().family()});
  normal.setForeground(QColor(Qt::black));
  normal.setFontPointSize(10);
  // The blank blocks carry the plain black 10-point format, so whatever is appended next does not
  // inherit the blue italic style.
  c.insertBlock(QTextBlockFormat(), normal);
  c.insertBlock(QTextBlockFormat(), normal);
  vacio_ = false;
}

void CuerpoRtf::Texto(const QByteArray& rtf) {
  QTextDocument tmp;
  // The RTF is read into a scratch document so the font override below touches only this text and
  // not what doc_ already holds.
  ReadRtf(rtf, tmp);
  const QFont fuente = FuenteTexto();
  QTextCursor todo(&tmp);
  todo.select(QTextCursor::Document);
  QTextCharFormat f;
  f.setFontFamilies({fuente.family()});
  f.setFontPointSize(fuente.pointSizeF());
  // mergeCharFormat sets only the family and size, so bold, italics, colour and other character
  // properties of the stored text are kept.
  todo.mergeCharFormat(f);
  QTextCursor c = Final(doc_.get());
  c.insertFragment(QTextDocumentFragment(&tmp));
  // In the alternative mode only the last block of the document, the end of the text just
  // inserted, is set to left alignment.
  if (alternativo_) {
    QTextBlockFormat b;
    b.setAlignment(Qt::AlignLeft);
    Final(doc_.get()).mergeBlockFormat(b);
  }
  // The end cursor is taken again after TrimDocumentTail, and the two blank blocks then follow the
  // text as they follow a heading.
  TrimDocumentTail(doc_.get());
  c = Final(doc_.get());
  c.insertBlock(QTextBlockFormat(), QTextCharFormat());
  c.insertBlock(QTextBlockFormat(), QTextCharFormat());
  vacio_ = false;
}

QByteArray CuerpoRtf::Rtf() const { return WriteRtf(*doc_); }

// Coletilla gets a single Blob column TEXTO. A template that fails to load is not thrown; the
// failure is kept in plantilla_ and errorPlantilla_, and PreparaDatos reports it later.
InformeImpreso::InformeImpreso(Tdmv& dm)
    : Coletilla({{QStringLiteral("TEXTO"), db::FieldType::Blob}}), dm_(dm) {
  // Without klConfig the shift is 0, which leaves the header as designed.
  plantilla_ = CargaPlantilla(Report.Template, klConfig ? klConfig->Informes.DesplazamientoCabeceraInfmed : 0,
                              &errorPlantilla_);
}

bool CargaPlantillaVisita(const QString& recurso, report::ReportTemplate& tpl, QString* error) {
  InitRecursosInforme();
  QFile f(recurso);
  if (!f.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("No se encuentra la plantilla del informe.");
    return false;
  }
  return report::ReadTemplate(f.readAll(), tpl, error);
}

void DesplazaMemos(report::ReportTemplate& tpl, int desplazamiento, const QStringList& estrechar,
                   const QStringList& mover) {
  if (!desplazamiento) return;
  // The shift is given in layout units and is turned into millimetres through kUnitsPerMm. For
  // narrowed memos the same amount is added to left and taken from width, so the right edge (left
  // + width) stays where it was.
  const double mm = desplazamiento / report::kUnitsPerMm;
  for (const QStringList* lista : {&estrechar, &mover})
    for (const QString& nombre : *lista) {
      report::ReportObject* o = tpl.FindObject(nombre);
      // A name the template does not contain is skipped.
      if (!o) continue;
      o->left += mm;
      // Memos in mover only move; they keep their width.
      if (lista == &estrechar) o->width -= mm;
    }
}

bool InformeImpreso::CargaPlantilla(report::ReportTemplate& tpl, int desplazamiento, QString* error) {
  if (!CargaPlantillaVisita(kPlantilla, tpl, error)) return false;
  DesplazaCabecera(tpl, desplazamiento);
  return true;
}

void InformeImpreso::DesplazaCabecera(report::ReportTemplate& tpl, int desplazamiento) {
  DesplazaMemos(tpl, desplazamiento, {QStringLiteral("MemoRegistro"), QStringLiteral("MemoPax")},
                {QStringLiteral("MemoFnaci"), QStringLiteral("MemoEdad"), QStringLiteral("MemoSexo")});
}

int InformeImpreso::VisitaId() { return dm_.IbdVisitas.FieldByName("ID").AsInt(); }

// For example, history 120, visit 45, key "PAR" and name "Evolución" give "HIST=120 VISITA=45
// PAR=Evolución".
QString InformeImpreso::ComentarioLog(const QString& clave, const QString& nombre) {
  return QStringLiteral("HIST=%1 VISITA=%2 %3=%4")
      .arg(dm_.IbdVisitas.FieldByName("HISTORIA").AsInt())
      .arg(VisitaId())
      .arg(clave, nombre);
}

bool InformeImpreso::PreparaDatos(QString* error) {
  // A template that failed to load in the constructor stops every composition here with the stored
  // message.
  if (!plantilla_) {
    if (error) *error = errorPlantilla_;
    return false;
  }
  // The footer and logo row of config id 1 and the hidden practice paragraph -1 are reopened on
  // every preparation, so the report reads current values.
  dm_.IbqConfig.Open(QStringLiteral("select PIE,LOGO from config where id=1"));
  dm_.IbqPlan.Open(QStringLiteral("select * from plantillas where idparrafo=-1"));
  // These names are the dataset names the template refers to.
  Report.SetDataSet(QStringLiteral("Cds"), dm_.Cds);
  Report.SetDataSet(QStringLiteral("IbqConfig"), dm_.IbqConfig);
  Report.SetDataSet(QStringLiteral("IbqPlan"), dm_.IbqPlan);
  Report.SetDataSet(QStringLiteral("Medico"), dm_.IbqMedico);
  Report.SetDataSet(QStringLiteral("Coletilla"), Coletilla);
  return true;
}

bool InformeImpreso::PreparaVariables(int medico, bool deParrafo, QString* error) {
  try {
    if (!PreparaDatos(error)) return false;
    dm_.IbqMedico.Open(QStringLiteral("select * from medicos where id=?"), {medico});
    if (dm_.IbqMedico.IsEmpty()) {
      if (error)
        *error = deParrafo ? QStringLiteral("El médico del párrafo no existe.")
                           : QStringLiteral("El médico de la visita no existe.");
      return false;
    }
    db::DataSet& v = dm_.IbdVisitas;
    db::DataSet& p = dm_.IbdPac;
    db::DataSet& m = dm_.IbqMedico;
    // FECHA is a timestamp; only its date is used for the entry date and for the age.
    const QDate fecha = v.FieldByName("FECHA").AsDateTime().date();
    const QDate fnaci = p.FieldByName("FNACI").AsDate();
    const QString sexo = p.FieldByName("SEXO").AsString();
    const QString colegiado = m.FieldByName("COLEGIADO").AsString();
    // Values go to the report as they are: our report layer substitutes text and evaluates nothing,
    // so the quoting that report expressions needed has no place here.
    Report.ClearVariables();
    Report.SetVariable(QStringLiteral("nomreg"), klConfig ? klConfig->GetRnom() : QString());
    Report.SetVariable(QStringLiteral("vpaciente"), p.FieldByName("APPNOM").AsString());
    Report.SetVariable(QStringLiteral("vhistoria"), v.FieldByName("HISTORIA").AsInt());
    Report.SetVariable(QStringLiteral("vcodigo"), v.FieldByName("ID").AsInt());
    Report.SetVariable(QStringLiteral("vfecing"), Fecha(fecha));
    // Any SEXO other than "H" or "M", empty included, prints nothing.
    Report.SetVariable(QStringLiteral("vsexo"), sexo == u"H"   ? QStringLiteral("Hombre")
                                                : sexo == u"M" ? QStringLiteral("Mujer")
                                                               : QString());
    Report.SetVariable(QStringLiteral("vedad"), AgeText(fnaci, fecha));
    Report.SetVariable(QStringLiteral("vfecnaci"), Fecha(fnaci));
    Report.SetVariable(QStringLiteral("vcolegiado"),
                       colegiado.isEmpty() ? QString() : QStringLiteral("Colegiado nº ") + colegiado);
    // The signature is shown only when an image is stored and SWFIRMA is "S".
    Report.SetVariable(QStringLiteral("swFirma"), !m.FieldByName("IMGFIRMA").AsBytes().isEmpty() &&
                                                      m.FieldByName("SWFIRMA").AsString() == u"S");
    // The footnote: the doctor's own text, or the practice's (the hidden paragraph -1).
    Coletilla.Clear();
    // Coletilla always ends with exactly one row. When LOPDSW is not "S" and there is no paragraph
    // -1, TEXTO is an empty byte array.
    Coletilla.Append();
    Coletilla.SetValue(0, QStringLiteral("TEXTO"),
                       m.FieldByName("LOPDSW").AsString() == u"S"
                           ? m.FieldByName("LOPDTXT").AsBytes()
                           : (dm_.IbqPlan.IsEmpty() ? QByteArray() : dm_.IbqPlan.FieldByName("TEXTO").AsBytes()));
    return true;
  } catch (const std::exception& e) {
    if (error) *error = QString::fromUtf8(e.what());
    return false;
  }
}

InformeImpreso::Resultado InformeImpreso::ComponeParrafo() {
  Resultado r;
  db::DataSet& res = dm_.IbdResul;
  // CALCPAR is the calculated paragraph name on IbdResul; it serves both as the heading and as the
  // report's name.
  r.nombre = res.FieldByName("CALCPAR").AsString();
  // The paragraph's own doctor supplies the variables, not the visit's; a missing doctor makes the
  // result an error box.
  if (!PreparaVariables(res.FieldByName("MEDICO").AsInt(), true, &r.mensaje)) {
    r.error = true;
    return r;
  }
  CuerpoRtf g(false);
  g.Titulo(r.nombre);
  g.Texto(res.FieldByName("MEMO").AsBytes());
  r.grupos.push_back(g.Rtf());
  // Cds holds a single MEMO row, which is the body the template prints.
  dm_.Cds.Clear();
  dm_.Cds.SetValue(dm_.Cds.Append(), QStringLiteral("MEMO"), r.grupos.back());
  // There is one group, starting at page 0; PrepareReport(true) starts the prepared pages from
  // scratch.
  r.primeraPagina.push_back(0);
  Report.PrepareReport(true);
  r.ok = true;
  return r;
}

InformeImpreso::Resultado InformeImpreso::ComponeImpreso(int idImpreso) {
  Resultado r;
  try {
    // An unknown layout id leaves the name empty, and then the empty line query ends with an
    // information box; error stays false.
    dm_.IbqImpresosc.Open(QStringLiteral("select * from impresoscab where id=?"), {idImpreso});
    r.nombre = dm_.IbqImpresosc.IsEmpty() ? QString() : dm_.IbqImpresosc.FieldByName("NOMBRE").AsString();
    dm_.IbqImpresosl.Open(QStringLiteral("select * from impresoslin where idcab=? order by orden"), {idImpreso});
    if (dm_.IbqImpresosl.IsEmpty()) {
      r.mensaje = QStringLiteral("El impreso ") + r.nombre + QStringLiteral(" no tiene definido ningún párrafo");
      return r;
    }
    if (!PreparaVariables(dm_.IbdVisitas.FieldByName("MEDICO").AsInt(), false, &r.mensaje)) {
      r.error = true;
      return r;
    }
    db::DataSet& res = dm_.IbdResul;
    // Column indexes are looked up once, and rows are read with RowValue, so IbdResul's current
    // row never moves.
    const int cActivo = res.FieldIndex(QStringLiteral("ACTIVO")), cParrafo = res.FieldIndex(QStringLiteral("PARRAFO")),
              cVacio = res.FieldIndex(QStringLiteral("VACIO")), cNombre = res.FieldIndex(QStringLiteral("CALCPAR")),
              cMemo = res.FieldIndex(QStringLiteral("MEMO"));
    // "F" in the settings selects the alternative mode, which adds the left alignment after each
    // text.
    const bool alternativo = klConfig && klConfig->Informes.RicheditAlt == u"F";
    // The prepared pages are cleared up front because only the first closed group prepares from
    // scratch; later groups append.
    Report.Prepared().Clear();
    // cierra drops an empty group. Otherwise the group's RTF becomes the single Cds row and is
    // prepared, with the page count before the run recorded as the group's first page; for
    // example, groups of 2 and 3 pages give primeraPagina 0 and 2.
    auto cierra = [&](const CuerpoRtf& g) {
      if (g.Vacio()) return;
      r.grupos.push_back(g.Rtf());
      dm_.Cds.Clear();
      dm_.Cds.SetValue(dm_.Cds.Append(), QStringLiteral("MEMO"), r.grupos.back());
      r.primeraPagina.push_back(Report.Prepared().PageCount());
      // Only the first group passes true and clears; each later group adds its pages after the
      // existing ones.
      Report.PrepareReport(r.grupos.size() == 1);
    };
    auto grupo = std::make_unique<CuerpoRtf>(alternativo);
    db::DataSet& lin = dm_.IbqImpresosl;
    bool primera = true;
    for (lin.First(); !lin.Eof(); lin.Next(), primera = false) {
      // NPAGE "S" closes the current group and starts a new one, except on the first line, where
      // the group is still empty.
      if (lin.FieldByName("NPAGE").AsString() == u"S" && !primera) {
        cierra(*grupo);
        grupo = std::make_unique<CuerpoRtf>(alternativo);
      }
      const int parrafo = lin.FieldByName("PARRAFO").AsInt();
      bool titulo = false;
      // Each layout line takes every active, non-empty result row of its paragraph. Several rows
      // of one paragraph share a single heading, written before the first of them.
      for (int row = 0; row < res.RecordCount(); ++row) {
        if (res.RowValue(row, cActivo).toString() != u"S" || res.RowValue(row, cParrafo).toInt() != parrafo ||
            res.RowValue(row, cVacio).toBool())
          continue;
        if (!titulo) {
          grupo->Titulo(res.RowValue(row, cNombre).toString());
          titulo = true;
        }
        grupo->Texto(res.RowValue(row, cMemo).toByteArray());
      }
    }
    cierra(*grupo);
    // When no line matched any row, the result is an information box, not an error.
    if (r.grupos.empty()) {
      r.mensaje = QStringLiteral("No hay ningún párrafo para imprimir con este impreso.");
      return r;
    }
    r.ok = true;
  } catch (const std::exception& e) {
    r.error = true;
    r.mensaje = QString::fromUtf8(e.what());
  }
  return r;
}

bool InformeImpreso::EscribeZipInforme(const QString& documento, QString* archivo, QString* error) {
  // The archive and the PDF entry are named "Visita-<id>", whatever the document title is.
  return EscribeZipPdf(Report.Prepared(), documento, QStringLiteral("Visita-%1").arg(VisitaId()), archivo, error);
}

bool EscribeZipPdf(const report::PreparedReport& informe, const QString& documento, const QString& base,
                   QString* archivo, QString* error) {
  TklPdfExport exp;
  ConfigurarPdfExport(exp, documento);
  QByteArray pdf;
  QString motivo;
  // The PDF is rendered only into memory; its title comes from documento through the export
  // settings.
  if (!report::PdfBytes(informe, exp.Info(), &pdf, &motivo)) {
    if (error) *error = QStringLiteral("No se ha podido crear el PDF: ") + motivo;
    return false;
  }
  QString carpeta = klConfig ? klConfig->Zip.Path : QString();
  // An empty Zip.Path leaves a bare file name; otherwise a slash is ensured between the folder and
  // the base.
  if (!carpeta.isEmpty() && !carpeta.endsWith(u'/')) carpeta += u'/';
  const QString zip = carpeta + base + QStringLiteral(".zip");
  if (archivo) *archivo = zip;
  // Without klConfig the password is empty and traditional encryption is requested.
  const bool aes = klConfig && klConfig->Zip.Aes;
  return EscribeZip(zip, base + QStringLiteral(".pdf"), pdf, klConfig ? klConfig->Zip.Pwd : QString(),
                    aes ? ZipCifrado::Aes256 : ZipCifrado::Tradicional, error);
}

QString TextoSinClaveZip() {
  return QStringLiteral(
             "No tiene definida una contraseña para los ficheros zip.\n"
             "Para definir la contraseña vaya al menú\n"
             "Configuracion -> Configuracion -> Contraseña Zip\n\n"
             "CONSEJO: Antes de enviar un informe médico por e-mail utilice la\n"
             "opción de cifrado para dar cumplimiento al artículo 26 RD 994/1999\n"
             "LOPD: ") +
         u'"' +
         QStringLiteral(
             " La transmisión de datos de carácter personal a través de\n"
             "redes de telecomunicaciones se realizará cifrando dichos datos o\n"
             "bien utilizando cualquier mecanismo que garantice que la\n"
             "información no sea inteligible ni manipulada por terceros.") +
         u'"' + u'\n';
}

void PrevisualizaInforme(TklReport& informe, QWidget* parent, const QString& documento, const QString& comentario,
                         int accionImprimir, int accionPdf) {
  // The export object is shared, so it is set up for this document before the preview and reset
  // once the dialog has closed.
  TklPdfExport& pdf = SharedPdfExport();
  ConfigurarPdfExport(pdf, documento);
  ConfigurarVistaPrevia(informe);
  {
    TfklPreview preview(informe.Prepared(), informe.PreviewOptions, &pdf, parent);
    QObject::connect(&preview, &TfklPreview::Printed, [&] { PostLog(accionImprimir, comentario); });
    QObject::connect(&preview, &TfklPreview::ExportStarting, [&] { PostLog(accionPdf, comentario); });
    preview.exec();
  }
  LimpiarPdfExport(pdf);
}

bool ImprimeInforme(TklReport& informe, int copias, const QString& documento) {
  report::PrintOptions o;
  o.copies = copias;
  o.printerName = QPrinterInfo::defaultPrinterName();
  o.docName = documento;
  return informe.Print(o);
}

namespace {

struct Acciones {
  const char* clave;  // "PAR" or "INF" in the log comment
  // Log action codes for showing the preview, for printing and for the start of a PDF export.
  int ver, imprimir, pdf;
};

// Previews or prints the composed report, logging as the actions say. The document name of the
// PDF export is "Visita-" + visit + " " + the paragraph's or layout's name.
void VerOImprimir(Tdmv& dm, InformeImpreso& inf, const InformeImpreso::Resultado& r, QWidget* parent, QChar modo,
                  const Acciones& a) {
  const QString comentario = inf.ComentarioLog(QString::fromLatin1(a.clave), r.nombre);
  const QString documento = QStringLiteral("Visita-%1 %2").arg(inf.VisitaId()).arg(r.nombre);
  if (modo == u'V') {
    PostLog(a.ver, comentario);
    PrevisualizaInforme(inf.Report, parent, documento, comentario, a.imprimir, a.pdf);
  } else if (modo == u'I') {
    PostLog(a.imprimir, comentario);
    // The copy count comes from the data module's property; an unset value or 0 prints one copy.
    ImprimeInforme(inf.Report, std::max(1, dm.property(kCopias).toInt()), documento);
  }
}

}  // namespace

void ImprimeParrafo(Tdmv& dm, QWidget* parent, QChar modo) {
  db::DataSet& res = dm.IbdResul;
  // Nothing happens when the paragraphs are not open or there is no current row.
  if (!res.Active() || res.RecNo() < 0) return;
  try {
    // A pending edit or insert of the paragraph is posted first, in its own unit, so the report
    // prints the stored text.
    if (res.State() == db::DsState::Edit || res.State() == db::DsState::Insert)
      db::InUnit(Tdm->Ibt, [&res] { res.Post(); });
    InformeImpreso inf(dm);
    const InformeImpreso::Resultado r = inf.ComponeParrafo();
    // return Muestra(r) only ends the function after showing the box as an error or as
    // information.
    if (!r.ok) return Muestra(r);
    // Paragraph log codes are 19 for preview, 16 for print and 41 for PDF; a mode other than 'V'
    // or 'I' composes and shows nothing.
    VerOImprimir(dm, inf, r, parent, modo, {"PAR", 19, 16, 41});
  } catch (const std::exception& e) {
    MsgError(QString::fromUtf8(e.what()));
  }
}

void ImprimeImpreso(Tdmv& dm, QWidget* parent, QChar modo, int idImpreso) {
  HourGlass espera;
  // The ZIP needs a password, and this is checked before anything is composed.
  if (modo == u'P' && (!klConfig || klConfig->Zip.Pwd.isEmpty())) {
    ShowMessage(TextoSinClaveZip(), QStringLiteral("Info"), MsgIcon::Information);
    return;
  }
  try {
    InformeImpreso inf(dm);
    const InformeImpreso::Resultado r = inf.ComponeImpreso(idImpreso);
    if (!r.ok) return Muestra(r);
    // Only a real print stores the configured copies on the data module, so later prints through
    // this module use that count.
    if (modo == u'I') dm.setProperty(kCopias, klIni.CopiasInforme);
    // The layout report uses log codes 7 for preview, 8 for print and 40 for PDF.
    if (modo != u'P') return VerOImprimir(dm, inf, r, parent, modo, {"INF", 7, 8, 40});
    QString archivo, error;
    const QString documento = QStringLiteral("Visita-%1 %2").arg(inf.VisitaId()).arg(r.nombre);
    if (!inf.EscribeZipInforme(documento, &archivo, &error)) return MsgError(error);
    // Action 14 is logged only after the ZIP has been written.
    PostLog(14, inf.ComentarioLog(QStringLiteral("INF"), r.nombre));
    MsgInfo(QStringLiteral("Se ha creado el fichero Visita-%1.zip en su escritorio.").arg(inf.VisitaId()));
  } catch (const std::exception& e) {
    MsgError(QString::fromUtf8(e.what()));
  }
}
