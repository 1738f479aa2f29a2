#pragma once
// The placeholders of the free-text forms ("[[PNOMBRE]]" ...) and their filling with the data of a
// visit, its patient and its doctor. Works on a document or on RTF bytes, without any window.
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <vector>

class QTextDocument;

namespace db {
class DataSet;
class Transaction;
}  // namespace db

struct CampoFormulario {
  const char* clave;        // between "[[" and "]]"
  const char* descripcion;  // as the editor lists it
};
// The 34 placeholders in the order a visit fills them.
const std::vector<CampoFormulario>& CamposFormulario();
// "[[" + key + "]]".
QString MarcaCampo(const QString& clave);

// What a form is filled with. Texts go into the form as typed.
struct DatosFormulario {
  // Patient (PACIENTES).
  QString nombre, app1, app2, apellidos, appnom;
  QDate fnaci;
  QString sexo, gs1, gs2, dni, profesion, direccion, direccion2, poblacion, cp, telefono, movil, email, provincia;
  QString obs;  // plain text
  // Visit (VISITAS); seguro and medico as the visit window shows them.
  int visita = 0, historia = 0;
  QString seguro, poliza, medico, motivo;
  QDateTime fecha;
  // The visit's doctor (MEDICOS).
  QString medicoDni, medicoColegiado;
  // Now, for the current date and time placeholders.
  QDateTime ahora = QDateTime::currentDateTime();
};

// The patient's columns of the current row of a PACIENTES dataset (OBS as plain text).
void DatosPaciente(db::DataSet& pac, DatosFormulario& d);
// The visit's ID, HISTORIA, FECHA, POLIZA and MOTIVOC of the current row of a VISITAS dataset.
void DatosVisita(db::DataSet& vis, DatosFormulario& d);
// DNI and COLEGIADO of the doctor; both empty when there is none. Throws on a database error.
void DatosMedico(db::Transaction& tr, int medico, DatosFormulario& d);

// The value of a placeholder (key in upper case) for these data.
QString ValorCampo(const QString& clave, const DatosFormulario& d);

// Replaces every occurrence of `buscado` (letter case ignored) by `valor` as plain text, which
// takes the formatting of the text it replaces; the inserted text is not searched again.
// Returns the occurrences replaced.
int ReemplazaTexto(QTextDocument& doc, const QString& buscado, const QString& valor);
// Every placeholder of the table, in its order; unknown keys stay as written.
void RellenaFormulario(QTextDocument& doc, const DatosFormulario& d);
QByteArray RellenaFormulario(const QByteArray& rtf, const DatosFormulario& d);
