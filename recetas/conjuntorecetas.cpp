/*
 * Parses the prescription-batch XML into a TConjuntoRecetas with QXmlStreamReader.
 * ParseConjuntoRecetas moves to the root, refusing any DTD, and checks the root's local name. It
 * then walks the tree with LeeHijos, which copies leaf texts into fields by local name. Nested
 * elements go to lambdas that call LeeHijos again: Colegiado with its Especialidad and
 * DireccionOcupacion, and each Receta. Afterwards the rest of the document is read so that
 * well-formedness errors appear, required fields are checked and trimmed, and only then is the
 * output written.
 */
#include "recetas/conjuntorecetas.h"

#include <QFile>
#include <QXmlStreamReader>
#include <map>

namespace {

using Campos = std::map<QString, QString*>;

// The text of the current element; nested elements are refused.
QString Texto(QXmlStreamReader& x) { return x.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement); }

// Reads the children of the current element into the fields by local name, handing elements named
// in `anidados` to their reader; unknown ones are skipped.
void LeeHijos(QXmlStreamReader& x, const Campos& campos,
              const std::map<QString, std::function<void()>>& anidados = {}) {
  // readNextStartElement returns false at the parent's end tag, so each call consumes exactly one
  // element's children. That is what lets a nested lambda hand control back to the outer loop. A
  // reader error also ends every loop.
  while (x.readNextStartElement()) {
    const QString n = x.name().toString();
    // A repeated field keeps its last text. A nested element inside a leaf makes Texto raise a
    // reader error, which is reported after the walk.
    if (auto c = campos.find(n); c != campos.end())
      *c->second = Texto(x);
    else if (auto a = anidados.find(n); a != anidados.end())
      a->second();
    else
      x.skipCurrentElement();
  }
}

}  // namespace

bool ParseConjuntoRecetas(const QByteArray& xml, TConjuntoRecetas* out, QString* error) {
  TConjuntoRecetas c;
  QXmlStreamReader x(xml);
  // With namespace processing, name() is the local name without prefix, so the root matches in any
  // namespace.
  x.setNamespaceProcessing(true);
  auto falla = [&](const QString& e) {
    if (error) *error = e;
    return false;
  };
  // Up to the root: a document type (and so any entity declaration) is refused.
  while (!x.atEnd() && !x.isStartElement()) {
    x.readNext();
    if (x.isDTD()) return falla("El fichero contiene una declaración de tipo de documento.");
  }
  if (x.hasError()) return falla(x.errorString());
  if (!x.isStartElement()) return falla("El fichero no contiene ningún elemento.");
  if (x.name() != QLatin1String("ConjuntoRecetas"))
    return falla("El elemento principal es " + x.name().toString() + " y no ConjuntoRecetas.");
  // Only NumeroLote, Colegiado and Receta are read at the top level. A Nombre placed directly
  // under the root, for example, is skipped. A second Colegiado overwrites the first one's fields.
  LeeHijos(x, {{"NumeroLote", &c.NumeroLote}},
           {{"Colegiado",
             [&] {
               LeeHijos(x,
                        {{"DocumentoIdentificacionTipo", &c.DocumentoIdentificacionTipo},
                         {"DocumentoIdentificacion", &c.DocumentoIdentificacion},
                         {"Nombre", &c.Nombre},
                         {"Apellido1", &c.Apellido1},
                         {"Apellido2", &c.Apellido2},
                         {"NumeroColegiado", &c.NumeroColegiado},
                         {"CentroTrabajo", &c.CentroTrabajo},
                         {"Sexo", &c.Sexo},
                         {"CorreoElectronico", &c.CorreoElectronico},
                         {"Telefono", &c.Telefono}},
                        {{"Especialidad",
                          [&] {
                            LeeHijos(x, {{"NombreEspecialidad", &c.NombreEspecialidad}});
                          }},
                         {"DireccionOcupacion", [&] {
                            LeeHijos(x, {{"CodigoPostal", &c.CodigoPostal},
                                         {"DireccionPostal", &c.DireccionPostal},
                                         {"Municipio", &c.Municipio},
                                         {"Pais", &c.Pais},
                                         {"TipoVia", &c.TipoVia}});
                          }}});
             }},
            {"Receta", [&] {
               // A fresh Receta for each element, so one without CVE gets an empty CVE rather than
               // the previous one's.
               TConjuntoRecetas::Receta r;
               LeeHijos(x, {{"Numero", &r.Numero}, {"CVE", &r.CVE}});
               c.Recetas.push_back(r);
             }}});
  while (!x.atEnd() && !x.hasError()) x.readNext();  // the rest must be well-formed too
  if (x.hasError()) return falla(x.errorString());
  // The values the batch cannot do without.
  QStringList faltan;
  // Checks are made on trimmed text, so whitespace alone counts as missing. Every missing name is
  // listed at once, for example "NumeroLote, Receta".
  if (c.NumeroLote.trimmed().isEmpty()) faltan << "NumeroLote";
  if (c.NumeroColegiado.trimmed().isEmpty()) faltan << "NumeroColegiado";
  if (c.CodigoPostal.trimmed().isEmpty()) faltan << "CodigoPostal";
  if (c.Recetas.empty()) faltan << "Receta";
  if (!faltan.isEmpty()) return falla("Faltan en el fichero los datos: " + faltan.join(", ") + ".");
  c.NumeroLote = c.NumeroLote.trimmed();
  c.NumeroColegiado = c.NumeroColegiado.trimmed();
  c.CodigoPostal = c.CodigoPostal.trimmed();
  *out = std::move(c);
  return true;
}

bool LoadConjuntoRecetas(const QString& file, TConjuntoRecetas* c, QString* error) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) {
    if (error) *error = f.errorString();
    return false;
  }
  // The size is checked before reading, and the read takes at most one byte beyond the limit, so
  // memory stays bounded.
  if (f.size() > kMaxFicheroRecetas) {
    if (error) *error = "El fichero ocupa más de 20 MB.";
    return false;
  }
  return ParseConjuntoRecetas(f.read(kMaxFicheroRecetas + 1), c, error);
}
