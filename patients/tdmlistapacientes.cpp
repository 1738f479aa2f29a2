/*
 * Reads a batch of patient rows by history number for the list. Two IN statements with lote_
 * placeholders each are built once and rebound on every call: one on the main database for the
 * shown columns, one on the documents database for the patients that own 'PAX' documents. Lee
 * returns the rows in the caller's order, mapping each returned key back to its slot. Texto gives
 * a column's stored text by its name.
 */
#include "patients/tdmlistapacientes.h"

#include <QStringList>
#include <unordered_map>

#include "core/db/query.h"
#include "core/tdm.h"

namespace {

// Builds n placeholders joined by commas: n=3 gives "?,?,?". The IN lists are sized to the batch,
// not to a single call's n.
QString Marcas(int n) {
  QStringList m;
  for (int i = 0; i < n; ++i) m << QStringLiteral("?");
  return m.join(QLatin1Char(','));
}

}  // namespace

QString TFilaPac::Texto(const QString& field) const {
  const QString f = field.toUpper();
  if (f == QLatin1String("HISTORIA")) return QString::number(historia);
  if (f == QLatin1String("APPNOM")) return appnom;
  if (f == QLatin1String("FNACI")) return fnaci.isValid() ? fnaci.toString(QStringLiteral("dd/MM/yyyy")) : QString();
  if (f == QLatin1String("SEXO")) return sexo;
  if (f == QLatin1String("DNI")) return dni;
  if (f == QLatin1String("LOPDNO")) return lopdno;
  if (f == QLatin1String("DESACTIVADO")) return desactivado;
  if (f == QLatin1String("TELEFONO")) return telefono;
  if (f == QLatin1String("MOVIL")) return movil;
  if (f == QLatin1String("CP")) return cp;
  if (f == QLatin1String("POBLACION")) return poblacion;
  if (f == QLatin1String("PROVINCIA")) return provincia;
  return {};
}

TLectorPacientes::TLectorPacientes(int lote) : lote_(lote) {}

TLectorPacientes::~TLectorPacientes() = default;

std::vector<TFilaPac> TLectorPacientes::Lee(const int* historias, int n) {
  // The statements are built on the first call only. Their SQL depends only on lote_, so every
  // call binds exactly lote_ values.
  if (!pacientes_) {
    pacientes_ = std::make_unique<db::Query>(
        Tdm->Ibt, QStringLiteral("select historia, appnom, fnaci, sexo, dni, lopdno, desactivado, telefono, movil, cp, "
                                 "poblacion, provincia from pacientes where historia in (") +
                      Marcas(lote_) + QLatin1Char(')'));
    docs_ = std::make_unique<db::Query>(
        Tdm->IbtDoc,
        QStringLiteral("select distinct idtipo1 from documentos where tipo='PAX' and idtipo1 in (") + Marcas(lote_) +
            QLatin1Char(')'));
  }
  // One row per requested history, in the caller's order. A row the database does not return keeps
  // only historia, with empty texts, an invalid date and doc false.
  std::vector<TFilaPac> filas(static_cast<size_t>(n));
  std::unordered_map<int, size_t> sitio;
  for (int i = 0; i < lote_; ++i) {
    // Slots past n are bound to a null value, and an IN list never matches NULL, so a short batch
    // returns only its n patients. With lote_ 50 and n 3, three numbers and 47 nulls are bound.
    // With n above lote_, the histories past lote_ are never bound and their rows keep only the
    // number.
    const QVariant v = i < n ? QVariant(qint64(historias[i])) : QVariant();
    pacientes_->Bind(i, v);
    docs_->Bind(i, v);
    if (i < n) {
      filas[size_t(i)].historia = historias[i];
      // A history given twice maps to its last position; the earlier copy keeps only the number.
      sitio[filas[size_t(i)].historia] = size_t(i);
    }
  }
  for (pacientes_->Open(); !pacientes_->Eof(); pacientes_->Next()) {
    // Results arrive in any order; the map puts each row back in its slot and skips any key it
    // does not hold.
    auto it = sitio.find(pacientes_->Fields(0).AsInt());
    if (it == sitio.end()) continue;
    TFilaPac& f = filas[it->second];
    f.appnom = pacientes_->Fields(1).AsString();
    f.fnaci = pacientes_->Fields(2).AsDate();
    f.sexo = pacientes_->Fields(3).AsString();
    f.dni = pacientes_->Fields(4).AsString();
    f.lopdno = pacientes_->Fields(5).AsString();
    f.desactivado = pacientes_->Fields(6).AsString();
    f.telefono = pacientes_->Fields(7).AsString();
    f.movil = pacientes_->Fields(8).AsString();
    f.cp = pacientes_->Fields(9).AsString();
    f.poblacion = pacientes_->Fields(10).AsString();
    f.provincia = pacientes_->Fields(11).AsString();
  }
  pacientes_->Close();
  for (docs_->Open(); !docs_->Eof(); docs_->Next()) {
    auto it = sitio.find(docs_->Fields(0).AsInt());
    // DISTINCT gives at most one row per patient, and any match sets doc.
    if (it != sitio.end()) filas[it->second].doc = true;
  }
  docs_->Close();
  return filas;
}
