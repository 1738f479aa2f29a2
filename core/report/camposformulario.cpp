/*
 * Defines the form placeholder table and fills forms. DatosPaciente, DatosVisita and DatosMedico
 * copy a patient row, a visit row and a doctor's DNI and COLEGIADO into a DatosFormulario.
 * ValorCampo turns a key into its text, and RellenaFormulario replaces each [[KEY]] in a
 * QTextDocument, or in RTF bytes read into one and written back. Seguro and medico are not read
 * here, so the caller fills them. The dates and times come from the visit's FECHA and from ahora.
 */
#include "core/report/camposformulario.h"

#include <QHash>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>

#include "core/db/dataset.h"
#include "core/db/query.h"
#include "core/report/reportvalues.h"
#include "core/richtext/rtf.h"
#include "core/texthelpers.h"
#include "core/tklfecha.h"

const std::vector<CampoFormulario>& CamposFormulario() {
  // RellenaFormulario fills each key listed here through ValorCampo, so a key missing from
  // ValorCampo's hash would be replaced by an empty text.
  static const std::vector<CampoFormulario> campos = {
      {"PNOMBRE", "Nombre del paciente"},
      {"PAPP1", "Primer apellido del paciente"},
      {"PAPP2", "Segundo apellido del paciente"},
      {"PAPELLIDOS", "Apellidos del paciente"},
      {"PAPPNOM", "Apellidos y nombre del paciente"},
      {"PFNACI", "Fecha de nacimiento del paciente"},
      {"PSEXO", "Sexo del paciente"},
      {"PGS1", "Grupo sanguíneo del paciente"},
      {"PGS2", "Rh del paciente"},
      {"PDNI", "DNI del paciente"},
      {"PPROFESION", "Profesión del paciente"},
      {"PDIRECCION", "Primera línea de dirección del paciente"},
      {"PDIRECCION2", "Segunda línea de dirección del paciente"},
      {"PPOBLACION", "Población del paciente"},
      {"PCP", "Código postal del paciente"},
      {"PTELEFONO", "Telefono del paciente"},
      {"PMOVIL", "Móvil del paciente"},
      {"PEMAIL", "Email del paciente"},
      {"PEDAD", "Edad del paciente en el momento de la visita"},
      {"PPROVINCIA", "Provincia del paciente"},
      {"POBS", "Observaciones del paciente"},
      {"VNUM", "Nº de visita"},
      {"VHISTORIA", "Historia del paciente (nº)"},
      {"VSEGURO", "Seguro de la visita"},
      {"VPOLIZA", "Póliza de la visita"},
      {"VMEDICO", "Médico de la visita"},
      {"VFECHA", "Fecha de la visita"},
      {"VHORA", "Hora de la visita (ej: 17:30)"},
      {"VMOTIVO", "Motivo de consulta"},
      {"FCORTA", "Fecha actual corta (ej: 27/05/2008)"},
      {"FLARGA", "Fecha actual larga (ej: martes, 27 de mayo de 2008)"},
      {"HORA", "Hora actual (ej: 17:30)"},
      {"MDNI", "DNI del médico"},
      {"MNCOL", "Nº Colegiado del médico"},
  };
  return campos;
}

// MarcaCampo("PNOMBRE") gives "[[PNOMBRE]]", which is the shape RellenaFormulario's pattern
// matches.
QString MarcaCampo(const QString& clave) { return QStringLiteral("[[") + clave + QStringLiteral("]]"); }

namespace {

// The program's empty-date value prints as nothing rather than as a date.
QString FechaCorta(const QDate& d) { return IsNoDate(d) ? QString() : DateToDmy(d); }
// The long time format without its seconds.
QString HoraCorta(const QDateTime& dt) { return dt.isValid() ? dt.time().toString(QStringLiteral("hh:mm")) : QString(); }

}  // namespace

void DatosPaciente(db::DataSet& pac, DatosFormulario& d) {
  auto s = [&pac](const char* campo) { return pac.FieldByName(QString::fromLatin1(campo)).AsString(); };
  d.nombre = s("NOMBRE");
  d.app1 = s("APP1");
  d.app2 = s("APP2");
  d.apellidos = s("APELLIDOS");
  d.appnom = s("APPNOM");
  d.fnaci = pac.FieldByName(QStringLiteral("FNACI")).AsDate();
  d.sexo = s("SEXO");
  d.gs1 = s("GS1");
  d.gs2 = s("GS2");
  d.dni = s("DNI");
  d.profesion = s("PROFESION");
  d.direccion = s("DIRECCION");
  d.direccion2 = s("DIRECCION2");
  d.poblacion = s("POBLACION");
  d.cp = s("CP");
  d.telefono = s("TELEFONO");
  d.movil = s("MOVIL");
  d.email = s("EMAIL");
  d.provincia = s("PROVINCIA");
  // OBS holds RTF bytes, and only its plain text goes into the form.
  d.obs = RtfPlainText(pac.FieldByName(QStringLiteral("OBS")).AsBytes());
}

void DatosVisita(db::DataSet& vis, DatosFormulario& d) {
  d.visita = vis.FieldByName(QStringLiteral("ID")).AsInt();
  d.historia = vis.FieldByName(QStringLiteral("HISTORIA")).AsInt();
  // FECHA is kept as a date-time, because VFECHA, VHORA and the age in PEDAD all come from it.
  d.fecha = vis.FieldByName(QStringLiteral("FECHA")).AsDateTime();
  d.poliza = vis.FieldByName(QStringLiteral("POLIZA")).AsString();
  d.motivo = vis.FieldByName(QStringLiteral("MOTIVOC")).AsString();
}

void DatosMedico(db::Transaction& tr, int medico, DatosFormulario& d) {
  db::Query q(tr, QStringLiteral("select dni,colegiado from medicos where id=?"));
  q.Bind(0, medico);
  q.Open();
  // When the doctor has no row, both fields are emptied rather than left with earlier values.
  d.medicoDni = q.Eof() ? QString() : q.Fields(0).AsString();
  d.medicoColegiado = q.Eof() ? QString() : q.Fields(1).AsString();
}

QString ValorCampo(const QString& clave, const DatosFormulario& d) {
  // Built once, this hash maps each upper-case key to a plain function; captureless lambdas
  // convert to function pointers. PEDAD measures the age at the visit's date, not today.
  static const QHash<QString, QString (*)(const DatosFormulario&)> valores = {
      {QStringLiteral("PNOMBRE"), [](const DatosFormulario& d) { return d.nombre; }},
      {QStringLiteral("PAPP1"), [](const DatosFormulario& d) { return d.app1; }},
      {QStringLiteral("PAPP2"), [](const DatosFormulario& d) { return d.app2; }},
      {QStringLiteral("PAPELLIDOS"), [](const DatosFormulario& d) { return d.apellidos; }},
      {QStringLiteral("PAPPNOM"), [](const DatosFormulario& d) { return d.appnom; }},
      {QStringLiteral("PFNACI"), [](const DatosFormulario& d) { return FechaCorta(d.fnaci); }},
      {QStringLiteral("PSEXO"), [](const DatosFormulario& d) { return d.sexo; }},
      {QStringLiteral("PGS1"), [](const DatosFormulario& d) { return d.gs1; }},
      {QStringLiteral("PGS2"), [](const DatosFormulario& d) { return d.gs2; }},
      {QStringLiteral("PDNI"), [](const DatosFormulario& d) { return d.dni; }},
      {QStringLiteral("PPROFESION"), [](const DatosFormulario& d) { return d.profesion; }},
      {QStringLiteral("PDIRECCION"), [](const DatosFormulario& d) { return d.direccion; }},
      {QStringLiteral("PDIRECCION2"), [](const DatosFormulario& d) { return d.direccion2; }},
      {QStringLiteral("PPOBLACION"), [](const DatosFormulario& d) { return d.poblacion; }},
      {QStringLiteral("PCP"), [](const DatosFormulario& d) { return d.cp; }},
      {QStringLiteral("PTELEFONO"), [](const DatosFormulario& d) { return d.telefono; }},
      {QStringLiteral("PMOVIL"), [](const DatosFormulario& d) { return d.movil; }},
      {QStringLiteral("PEMAIL"), [](const DatosFormulario& d) { return d.email; }},
      {QStringLiteral("PEDAD"), [](const DatosFormulario& d) { return AgeText(d.fnaci, d.fecha.date()); }},
      {QStringLiteral("PPROVINCIA"), [](const DatosFormulario& d) { return d.provincia; }},
      {QStringLiteral("POBS"), [](const DatosFormulario& d) { return d.obs; }},
      {QStringLiteral("VNUM"), [](const DatosFormulario& d) { return QString::number(d.visita); }},
      {QStringLiteral("VHISTORIA"), [](const DatosFormulario& d) { return QString::number(d.historia); }},
      {QStringLiteral("VSEGURO"), [](const DatosFormulario& d) { return d.seguro; }},
      {QStringLiteral("VPOLIZA"), [](const DatosFormulario& d) { return d.poliza; }},
      {QStringLiteral("VMEDICO"), [](const DatosFormulario& d) { return d.medico; }},
      {QStringLiteral("VFECHA"), [](const DatosFormulario& d) { return FechaCorta(d.fecha.date()); }},
      {QStringLiteral("VHORA"), [](const DatosFormulario& d) { return HoraCorta(d.fecha); }},
      {QStringLiteral("VMOTIVO"), [](const DatosFormulario& d) { return d.motivo; }},
      {QStringLiteral("FCORTA"), [](const DatosFormulario& d) { return FechaCorta(d.ahora.date()); }},
      {QStringLiteral("FLARGA"),
       [](const DatosFormulario& d) {
         // Gives the long Spanish date the table describes, e.g. "martes, 27 de mayo de 2008".
         return report::FormatDateMask(d.ahora, QStringLiteral("dddd, d 'de' mmmm 'de' yyyy"));
       }},
      {QStringLiteral("HORA"), [](const DatosFormulario& d) { return HoraCorta(d.ahora); }},
      {QStringLiteral("MDNI"), [](const DatosFormulario& d) { return d.medicoDni; }},
      {QStringLiteral("MNCOL"), [](const DatosFormulario& d) { return d.medicoColegiado; }},
  };
  // Upper-casing the key makes the lookup case-insensitive, so "pnombre" finds PNOMBRE; an unknown
  // key gives an empty string.
  const auto f = valores.constFind(clave.toUpper());
  return f == valores.constEnd() ? QString() : (*f)(d);
}

int ReemplazaTexto(QTextDocument& doc, const QString& buscado, const QString& valor) {
  if (buscado.isEmpty()) return 0;
  int n = 0;
  // With no flags, QTextDocument::find ignores letter case.
  QTextCursor c = doc.find(buscado, 0);
  while (!c.isNull()) {
    // The selection's format is that of its last character: the placeholder's own.
    c.insertText(valor);
    ++n;
    // The search restarts after the inserted value, so a value that contains the searched text is
    // not matched again and cannot loop.
    c = doc.find(buscado, c);
  }
  return n;
}

void RellenaFormulario(QTextDocument& doc, const DatosFormulario& d) {
  // Each value is worked out once up front, so a placeholder that appears many times reuses it.
  QHash<QString, QString> valores;
  for (const CampoFormulario& campo : CamposFormulario()) {
    const QString clave = QString::fromLatin1(campo.clave);
    valores.insert(clave, ValorCampo(clave, d));
  }
  // One pass from the start: the search goes on after each value, so no value is searched.
  static const QRegularExpression marca(QStringLiteral("\\[\\[([A-Za-z0-9]+)\\]\\]"));
  QTextCursor c = doc.find(marca, 0);
  while (!c.isNull()) {
    const QString texto = c.selectedText();
    // mid(2, size-4) strips "[[" and "]]": "[[pedad]]" gives "pedad", upper-cased to PEDAD, so
    // placeholders match in any case.
    const auto it = valores.constFind(texto.mid(2, texto.size() - 4).toUpper());
    // The selection's format is that of its last character: the placeholder's own.
    if (it != valores.constEnd()) c.insertText(*it);
    c = doc.find(marca, c);
  }
}

QByteArray RellenaFormulario(const QByteArray& rtf, const DatosFormulario& d) {
  QTextDocument doc;
  // The bytes go through a throwaway document: read, filled in place, then written back as RTF.
  ReadRtf(rtf, doc);
  RellenaFormulario(doc, d);
  return WriteRtf(doc);
}
