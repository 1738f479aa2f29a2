/*
 * Keeps the patient data of the main database: IbdPac for the patients being edited, with a
 * calculated CALCDOC flag counted in the documents database, and two lookup queries for insurers
 * and rates. BeforePost normalises the name parts and rebuilds APELLIDOS and APPNOM from them. The
 * display helpers hide the name, DNI and birth date of a patient whose LOPDNO satisfies Cancelado,
 * except from the administrator. Adding and saving a patient run as one unit on the main
 * transaction. Deleting and merging change both databases through CommitDosBases, which also
 * reports a documents failure after the main commit. Each success writes an activity log line, and
 * a failure of that line never turns the change into a failure.
 */
#include "patients/tdmpax.h"

#include <stdexcept>

#include "core/dbhelpers.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/tkllog.h"
#include "core/twophase.h"

namespace {

const QString kCancelado = QStringLiteral("Cancelación LOPD");

// A line of the activity log for a change already stored: a line that cannot be written must
// not turn the change into a failure.
void Registra(int accion, const QString& comentario) {
  // Any std::exception from PostLog is swallowed here.
  try {
    PostLog(accion, comentario);
  } catch (const std::exception&) {
  }
}

}  // namespace

Tdmpax::Tdmpax() : IbdPac(Tdm->Ibt, "PACIENTES", "HISTORIA"), IbqSeguros(Tdm->Ibt), IbqTarifas(Tdm->Ibt) {
  IbdPac.SetSelectSql(QStringLiteral("select * from pacientes order by historia"));
  IbdPac.AddCalcField(QStringLiteral("CALCDOC"), db::FieldType::Boolean);
  IbdPac.BeforePost = &Tdmpax::IbdPacBeforePost;
  // CALCDOC comes from IbdPacCalcFields, one documents count for each calculated row.
  IbdPac.OnCalcFields = &Tdmpax::IbdPacCalcFields;
}

QString Tdmpax::Apellidos(const QString& app1, const QString& app2) {
  // The outer trim handles an empty part: " García" and "" give "García", not "García ".
  return (app1.trimmed() + QLatin1Char(' ') + app2.trimmed()).trimmed();
}

QString Tdmpax::AppNom(const QString& apellidos, const QString& nombre) {
  // "García López" with " Ana" gives "García López, Ana".
  return apellidos + QStringLiteral(", ") + nombre.trimmed();
}

void Tdmpax::IbdPacBeforePost(db::DataSet& ds) {
  for (const char* col : {"NOMBRE", "APP1", "APP2"}) {
    db::DsField f = ds.FieldByName(col);
    const QString s = f.AsString();
    // A NULL part is written as the empty string, so each one is stored as text.
    if (s != s.trimmed() || f.IsNull()) f.SetString(s.trimmed());
  }
  const QString apellidos = Apellidos(ds.FieldByName("APP1").AsString(), ds.FieldByName("APP2").AsString());
  ds.FieldByName("APELLIDOS").SetString(apellidos);
  // APELLIDOS and APPNOM are rebuilt on every post from the trimmed parts, replacing anything set
  // before the post.
  ds.FieldByName("APPNOM").SetString(AppNom(apellidos, ds.FieldByName("NOMBRE").AsString()));
}

void Tdmpax::CargaSegurosTarifas() {
  IbqSeguros.Open(QStringLiteral("select * from seguros order by nombre"));
  IbqSeguros.Last();
  IbqTarifas.Open(QStringLiteral("select * from tarifas order by nombre"));
  IbqTarifas.Last();
}

void Tdmpax::CargaTarifas(int seguro) {
  IbqTarifas.Open(QStringLiteral("select * from tarifas where cia=? order by nombre"), {seguro});
}

void Tdmpax::AbrePaciente(int historia) {
  // History 0 binds NULL, which matches no row, so the set opens empty.
  IbdPac.Open(QStringLiteral("select * from pacientes where historia=?"), {historia ? QVariant(historia) : QVariant()});
  IbdPac.First();
}

bool Tdmpax::NombrePaciente(int historia, QString* appnom) {
  db::Query q(Tdm->Ibt);
  // When ExecSql reports false, *appnom is left untouched.
  if (!ExecSql(q, QStringLiteral("select appnom from pacientes where historia=?"), {historia})) return false;
  *appnom = q.Fields(0).AsString();
  return true;
}

bool Tdmpax::HayCamposPaciente() {
  db::Query q(Tdm->Ibt);
  // True when a custom field is defined for table 'HIST'.
  return ExecSql(q, QStringLiteral("select id from cpm1 where tabla='HIST'"));
}

int Tdmpax::CuentaDocumentos(int historia) {
  db::Query q(Tdm->IbtDoc);
  // A call where ExecSql reports false counts as 0 documents.
  return ExecSql(q, QStringLiteral("select count(*) from documentos where tipo='PAX' and idtipo1=?"), {historia})
             ? q.Fields(0).AsInt()
             : 0;
}

void Tdmpax::IbdPacCalcFields(db::DataSet& ds) {
  ds.FieldByName("CALCDOC").SetValue(CuentaDocumentos(ds.FieldByName("HISTORIA").AsInt()) > 0);
}

bool Tdmpax::EsAdministrador() { return klConfig && klConfig->Usuario.Id == -1; }

QString Tdmpax::TextoAPPNOM(const QString& appnom, const QString& lopdno) {
  // Everyone except the administrator sees the fixed text kCancelado in place of the name of a
  // cancelled patient.
  return !EsAdministrador() && Cancelado(lopdno) ? kCancelado : appnom;
}

QString Tdmpax::TextoDNI(const QString& dni, const QString& lopdno) {
  return !EsAdministrador() && Cancelado(lopdno) ? QString() : dni;
}

QString Tdmpax::TextoFNACI(const QDate& fnaci, const QString& lopdno) {
  // A zero date shows empty to everyone, the administrator included.
  if (EsFechaCero(fnaci) || (!EsAdministrador() && Cancelado(lopdno))) return {};
  return fnaci.toString(QStringLiteral("dd/MM/yyyy"));
}

QString Tdmpax::IbdPacAPPNOMGetText() {
  return TextoAPPNOM(IbdPac.FieldByName("APPNOM").AsString(), IbdPac.FieldByName("LOPDNO").AsString());
}

QString Tdmpax::IbdPacDNIGetText() {
  return TextoDNI(IbdPac.FieldByName("DNI").AsString(), IbdPac.FieldByName("LOPDNO").AsString());
}

QString Tdmpax::IbdPacFNACIGetText() {
  return TextoFNACI(IbdPac.FieldByName("FNACI").AsDate(), IbdPac.FieldByName("LOPDNO").AsString());
}

QString Tdmpax::DisplayText(int row, const QString& field) {
  const QString name = field.toUpper();
  // An unknown column gives "".
  const int i = IbdPac.FieldIndex(name);
  if (i < 0) return {};
  // Read from the given row, not the current record, so each grid row is masked by its own LOPDNO.
  const QString lopdno = IbdPac.RowText(row, IbdPac.FieldIndex(QStringLiteral("LOPDNO")));
  if (name == QLatin1String("APPNOM")) return TextoAPPNOM(IbdPac.RowText(row, i), lopdno);
  if (name == QLatin1String("DNI")) return TextoDNI(IbdPac.RowText(row, i), lopdno);
  if (name == QLatin1String("FNACI")) return TextoFNACI(IbdPac.RowValue(row, i).toDate(), lopdno);
  return IbdPac.RowText(row, i);
}

bool Tdmpax::CompruebaNombre(const QString& nombre, const QString& app1, QString* error) {
  // The name and the first surname must be non-blank after trimming; the second surname is
  // optional.
  if (!nombre.trimmed().isEmpty() && !app1.trimmed().isEmpty()) return true;
  if (error) *error = QStringLiteral("Debe introducir el nombre y por lo menos el primer apellido del paciente.");
  return false;
}

int Tdmpax::SiguienteHistoria() { return MaxFieldValue(QStringLiteral("pacientes"), QStringLiteral("historia")) + 1; }

bool Tdmpax::ExisteHistoria(int historia) {
  return ExecMain(QStringLiteral("select historia from pacientes where historia=?"), {historia});
}

void Tdmpax::AjustaGeneradorHistoria(int historia) {
  // GenId below runs on this transaction, so one is started when none is active.
  Tdm->Ibt.StartIfNeeded();
  // Moved forward by a step, never set: another workstation doing the same at once cannot move it back.
  const qint64 actual = db::GenId(Tdm->Ibt, QStringLiteral("IDHISTORIA"), 0);
  if (actual < historia) db::GenId(Tdm->Ibt, QStringLiteral("IDHISTORIA"), historia - actual);
}

bool Tdmpax::AltaPaciente(int historia, const std::function<void(db::DataSet&)>& guardaCampos, bool* ocupada,
                          QString* error) {
  if (ocupada) *ocupada = false;
  // Elsewhere 0 means "no patient" and -1 an empty patient or an agenda text block.
  if (historia <= 0) {
    if (error) *error = QStringLiteral("El nº de historia debe ser mayor que cero.");
    if (ocupada) *ocupada = true;
    return false;
  }
  // ocupada is true for both refusals, so the caller can ask for another number.
  if (ExisteHistoria(historia)) {
    if (error) *error = QStringLiteral("Este nº de historia ya existe. Seleccione otro.");
    if (ocupada) *ocupada = true;
    return false;
  }
  // One unit: a row whose commit is refused is not left for the next commit to store.
  const bool ok = MainUnit(
      [&] {
        if (!IbdPac.Active()) IbdPac.Open();
        IbdPac.Append();
        IbdPac.FieldByName("HISTORIA").SetInt(historia);
        if (guardaCampos) guardaCampos(IbdPac);
        // Set again after the callback, so guardaCampos cannot change the key.
        IbdPac.FieldByName("HISTORIA").SetInt(historia);
        IbdPac.Post();
        AjustaGeneradorHistoria(historia);
      },
      nullptr);
  if (!ok) {
    // The pending insert is dropped so the row does not stay on the list unstored.
    if (IbdPac.State() == db::DsState::Insert) IbdPac.Cancel();
    if (error) *error = QStringLiteral("Error al guardar la historia.");
    return false;
  }
  // Action 24 is logged only after the commit.
  Registra(24, QStringLiteral("HIST=%1").arg(historia));
  return true;
}

bool Tdmpax::GuardaPaciente(const std::function<void(db::DataSet&)>& guardaCampos, QString* error) {
  const bool ok = MainUnit(
      [&] {
        // A row in Browse goes into Edit; a row already in Edit or Insert keeps its pending
        // changes.
        if (IbdPac.State() != db::DsState::Edit && IbdPac.State() != db::DsState::Insert) IbdPac.Edit();
        if (guardaCampos) guardaCampos(IbdPac);
        IbdPac.Post();
      },
      error);
  if (ok) return true;
  // Nothing was stored: the row in memory goes back to what the database holds, so that saving
  // again writes the user's changes.
  try {
    if (IbdPac.State() == db::DsState::Edit || IbdPac.State() == db::DsState::Insert)
      IbdPac.Cancel();
    else
      IbdPac.Refresh();
  } catch (const std::exception&) {
  }
  return false;
}

int Tdmpax::CuentaVisitas(int historia) {
  db::Query q(Tdm->Ibt);
  return ExecSql(q, QStringLiteral("select count(*) from visitas where historia=?"), {historia}) ? q.Fields(0).AsInt() : 0;
}

Tdmpax::Borrado Tdmpax::BorraPaciente(int historia, const QString& appnom, QString* error, int* visitas) {
  int n = 0;
  // The first callback works on the documents database and the second on the main one. When the
  // main part deletes no patient row, the visit count kept in n tells the Cancelado outcome apart:
  // visits kept the patient, or the patient was already gone.
  const DosBases r = CommitDosBases(
      [&] {
        db::Query q(Tdm->IbtDoc);
        ExecSql(q, QStringLiteral("delete from documentos where tipo='PAX' and idtipo1=?"), {historia});
      },
      [&] {
        db::Query q(Tdm->Ibt);
        ExecSql(q, QStringLiteral("delete from cpdatos where tabla='HIST' and id1=?"), {historia});
        // A visit entered meanwhile keeps the patient (the visits' key would delete it with them).
        ExecSql(q,
                QStringLiteral("delete from pacientes where historia=? and not exists "
                               "(select 1 from visitas where visitas.historia=?)"),
                {historia, historia});
        // Exactly one deleted row means the patient went.
        if (q.RowsAffected() == 1) return true;
        n = CuentaVisitas(historia);
        return false;
      },
      nullptr, error);
  // FalloDocumentosTrasPrincipal means the patient was deleted but the documents were not, so the
  // log line carries a note and SinDocumentos is returned.
  if (r == DosBases::Hecho || r == DosBases::FalloDocumentosTrasPrincipal) {
    const bool documentos = r == DosBases::Hecho;
    Registra(25, QStringLiteral("HIST=%1 - %2").arg(historia).arg(appnom) +
                     (documentos ? QString() : QStringLiteral(" DOCUMENTOS NO BORRADOS")));
    return documentos ? Borrado::Hecho : Borrado::SinDocumentos;
  }
  if (r == DosBases::Cancelado) {
    if (n > 0) {
      if (visitas) *visitas = n;
      return Borrado::ConVisitas;
    }
    // With no visits, the delete found no row: the patient was already gone.
    if (error) *error = QStringLiteral("El paciente ya no existe.");
  }
  return Borrado::Fallo;
}

Tdmpax::Unificacion Tdmpax::UnificaHistorias(int conservar, int eliminar, QString* error) {
  // k is the history that stays, r the one merged into it.
  const int k = conservar, r = eliminar;
  const DosBases fallo = CommitDosBases(
      [&] {
        db::Query q(Tdm->IbtDoc);
        // Both patient documents ('PAX') and visit documents ('VIS') move to the kept history.
        ExecSql(q, QStringLiteral("update documentos set idtipo1=? where idtipo1=? and tipo in (?,?)"),
                {k, r, QStringLiteral("PAX"), QStringLiteral("VIS")});
      },
      [&] {
        db::Query q(Tdm->Ibt);
        ExecSql(q, QStringLiteral("select count(*) from pacientes where historia=?"), {k});
        const bool existe = q.Fields(0).AsInt() > 0;
        q.Close();
        // The exception aborts the main part, and the merge is reported as FalloHistorias.
        if (!existe) throw std::runtime_error("the kept history does not exist");
        for (const char* tabla : {"visitas", "apuntes", "aler_resultados", "ciepax"})
          ExecSql(q, QStringLiteral("update %1 set historia=? where historia=?").arg(QLatin1String(tabla)), {k, r});
        // Custom-field values: the kept patient's own row wins.
        ExecSql(q,
                QStringLiteral("delete from cpdatos where tabla=? and id1=? and exists "
                               "(select 1 from cpdatos c where c.tabla=? and c.id1=?)"),
                {QStringLiteral("HIST"), r, QStringLiteral("HIST"), k});
        ExecSql(q, QStringLiteral("update cpdatos set id1=? where tabla=? and id1=?"), {k, QStringLiteral("HIST"), r});
        // SMS sent from the patient editor and from its visits.
        ExecSql(q, QStringLiteral("update smslog set idtipo1=? where tipo in (?,?) and idtipo1=?"),
                {k, QStringLiteral("HIS"), QStringLiteral("VIS"), r});
        // The merged patient is deleted last, once its visits, notes and custom values point to k.
        ExecSql(q, QStringLiteral("delete from pacientes where historia=?"), {r});
        return true;
      },
      nullptr, error);
  // A documents failure is reported on its own.
  if (fallo == DosBases::FalloDocumentos) return Unificacion::FalloDocumentos;
  // Any outcome other than these two means the main part did not commit.
  if (fallo != DosBases::Hecho && fallo != DosBases::FalloDocumentosTrasPrincipal) return Unificacion::FalloHistorias;
  const bool documentos = fallo == DosBases::Hecho;
  Registra(17, QStringLiteral("HISTNEW=%1 HISTOLD=%2").arg(k).arg(r) +
                   (documentos ? QString() : QStringLiteral(" DOCUMENTOS NO UNIFICADOS")));
  return documentos ? Unificacion::Hecha : Unificacion::DocumentosNoUnificados;
}
