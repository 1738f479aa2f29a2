/*
 * Data module of the visit window. It owns the visit, patient, paragraph (RESULTADOS), favourite
 * formula, diagnosis and allergy datasets, plus a read-only transaction for lookups and a snapshot
 * transaction for allergy results. The constructor wires each dataset's select, key generator and
 * events, so a new row gets its key on post, an edited visit gets its audit stamps, and scrolling
 * the visits reopens the visit's patient. Name lookups are cached per table in maps that are
 * cleared when the dataset using them reopens, and prepared single-row queries serve the per-row
 * calculated fields. The rest are the window's operations: saves in a fixed order, deletion across
 * the main and document databases, navigation that skips patients who asked for data cancellation,
 * the journal, and per-user settings.
 */
#include "visit/tdmv.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

#include "core/db/unitofwork.h"
#include "core/dbhelpers.h"
#include "core/guard.h"
#include "core/richtext/rtf.h"
#include "core/tdm.h"
#include "core/texthelpers.h"
#include "core/tklconfig.h"
#include "core/tkllog.h"
#include "core/twophase.h"

// The destructor clears this global only while it still points at that instance.
Tdmv* dmv = nullptr;

namespace {

const QString kLopdCancelada = QStringLiteral("CANCELACION LOPD SOLICITADA");
const QString kNoEncontrado = QStringLiteral("No encontrado");

using db::FieldType;

QString ErrorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// True when the rich text (or plain text) holds nothing but blanks.
bool TextoVacio(const QByteArray& data) {
  // Bytes that are nothing but whitespace count as empty without parsing. Otherwise the plain text
  // of the RTF decides, so content that is only formatting also counts as empty.
  if (data.trimmed().isEmpty()) return true;
  return RtfPlainText(data).trimmed().isEmpty();
}

QString FechaHora(const QDateTime& dt) {
  return dt.isValid() ? dt.toString(QStringLiteral("dd/MM/yyyy hh:mm")) : QString();
}

// The key from its generator when a new row is posted without one.
void AsignaClave(db::DataSet& ds, const char* campo, const QString& generador) {
  // Only rows being inserted get a key.
  if (ds.State() != db::DsState::Insert) return;
  db::DsField f = ds.FieldByName(campo);
  // A null key and a key of 0 both count as missing; any other value is kept.
  if (f.IsNull() || f.AsInt64() == 0) f.SetInt(db::GenId(ds.Tr(), generador));
}

void ConClave(db::DataSet& ds, const QString& select, const QString& generador, const char* clave) {
  ds.SetSelectSql(select);
  // This replaces BeforePost. A later assignment, as for IbdVisitas, overwrites it, which is why
  // the visit's own handler calls AsignaClave itself.
  ds.BeforePost = [generador, clave](db::DataSet& d) { AsignaClave(d, clave, generador); };
}

bool Falla(QString* error, const std::exception& e) {
  if (error) *error = ErrorText(e);
  return false;
}

}  // namespace

// Columns of the journal row, by position; found on the first row of each open.
namespace {
// Positions into kCamposDiario and kTiposDiario; dCampos is the count and has to stay last.
enum CampoDiario {
  dID, dHISTORIA, dFECHA, dMEDICO, dSEGURO, dOBS, dOBSP, dVISTO, dSITUACION, dNUMFRA, dCALCMEDICO, dCALCSEGURO,
  dVACIO, dVACIOP, dCALCNUMFRA, dCALCFECHA, dCALCTIEMPO, dCALCDOC, dCALCSITUACION, dCALCSITUACIONCOLOR, dCampos
};
// The order has to match CampoDiario entry by entry.
const char* const kCamposDiario[dCampos] = {
    "ID",         "HISTORIA", "FECHA",  "MEDICO",     "SEGURO",    "OBS",         "OBSP",
    "VISTO",      "SITUACION", "NUMFRA", "CALCMEDICO", "CALCSEGURO", "VACIO",      "VACIOP",
    "CALCNUMFRA", "CALCFECHA", "CALCTIEMPO", "CALCDOC", "CALCSITUACION", "CALCSITUACIONCOLOR"};
// Unknown marks columns that the select itself returns; the typed entries from CALCMEDICO on are
// the calculated columns added in the constructor.
const db::FieldType kTiposDiario[dCampos] = {
    FieldType::Unknown, FieldType::Unknown, FieldType::Unknown, FieldType::Unknown, FieldType::Unknown,
    FieldType::Unknown, FieldType::Unknown, FieldType::Unknown, FieldType::Unknown, FieldType::Unknown,
    FieldType::VarChar, FieldType::VarChar, FieldType::Boolean, FieldType::Boolean, FieldType::Integer,
    FieldType::VarChar, FieldType::VarChar, FieldType::Boolean, FieldType::VarChar, FieldType::Integer};
}  // namespace

Tdmv::Tdmv(QObject* parent)
    : QObject(parent),
      IbtRo(Tdm->Ibdb, db::TxMode::ReadOnly),
      IbtAler(Tdm->Ibdb, db::TxMode::Snapshot),
      IbSqlAler(IbtAler),
      IbdVisitas(Tdm->Ibt, "VISITAS", "ID"),
      IbdPac(Tdm->Ibt, "PACIENTES", "HISTORIA"),
      IbdResul(Tdm->Ibt, "RESULTADOS", "ID"),
      IbdFavformu(Tdm->Ibt, "FAVFORMU", "ID"),
      IbdCiepax(Tdm->Ibt, "CIEPAX", "ID"),
      IbdAlerResultados(IbtAler, "ALER_RESULTADOS", "ID"),
      IbqVisitas(Tdm->Ibt),
      IbqDiario(Tdm->Ibt),
      IbqPar(Tdm->Ibt),
      IbqPlan(Tdm->Ibt),
      IbqCabInf(Tdm->Ibt),
      IbqLinInf(Tdm->Ibt),
      IbqImpresosc(Tdm->Ibt),
      IbqImpresosl(Tdm->Ibt),
      IbqHistclicab(Tdm->Ibt),
      IbqHistclilin(Tdm->Ibt),
      IbqVisHc(Tdm->Ibt),
      IbqTeclastxt(Tdm->Ibt),
      IbqPersonalizado(Tdm->Ibt),
      IbqFormularios(Tdm->Ibt),
      IbqConfig(Tdm->Ibt),
      IbqMedico(Tdm->Ibt),
      IbqResHc(Tdm->Ibt),
      IbqCandidatos(Tdm->Ibt),
      IbqCap(IbtRo),
      IbqSec(IbtRo),
      IbqDia(IbtRo),
      Cds({{QStringLiteral("MEMO"), FieldType::Blob}}),
      CdsEtiVis({{QStringLiteral("VISITA"), FieldType::Integer},  {QStringLiteral("HISTORIA"), FieldType::Integer},
                 {QStringLiteral("FECHA"), FieldType::Timestamp}, {QStringLiteral("POLIZA"), FieldType::VarChar, 50},
                 {QStringLiteral("NOMBRE"), FieldType::VarChar, 30}, {QStringLiteral("APP1"), FieldType::VarChar, 30},
                 {QStringLiteral("APP2"), FieldType::VarChar, 30}, {QStringLiteral("APELLIDOS"), FieldType::VarChar, 60},
                 {QStringLiteral("APPNOM"), FieldType::VarChar, 90}, {QStringLiteral("FNACI"), FieldType::Date},
                 {QStringLiteral("SEXO"), FieldType::VarChar, 1},    {QStringLiteral("GS1"), FieldType::VarChar, 2},
                 {QStringLiteral("GS2"), FieldType::VarChar, 1},     {QStringLiteral("DNI"), FieldType::VarChar, 15},
                 {QStringLiteral("PROFESION"), FieldType::VarChar, 30},
                 {QStringLiteral("DIRECCION"), FieldType::VarChar, 50},
                 {QStringLiteral("DIRECCION2"), FieldType::VarChar, 50},
                 {QStringLiteral("POBLACION"), FieldType::VarChar, 50}, {QStringLiteral("CP"), FieldType::VarChar, 5},
                 {QStringLiteral("TELEFONO"), FieldType::VarChar, 30}, {QStringLiteral("MOVIL"), FieldType::VarChar, 30},
                 {QStringLiteral("EMAIL"), FieldType::VarChar, 50},   {QStringLiteral("MEDICO"), FieldType::VarChar, 50},
                 {QStringLiteral("SEGURO"), FieldType::VarChar, 50},
                 {QStringLiteral("PROVINCIA"), FieldType::VarChar, 30}}),
      CdsAler({{QStringLiteral("NOMBRE"), FieldType::VarChar, 50}, {QStringLiteral("MEMO"), FieldType::Blob}}) {
  using namespace std::placeholders;
  // Lock conflicts on the snapshot transaction of the allergy results wait up to 30 seconds.
  IbtAler.SetLockTimeout(30);

  ConClave(IbdVisitas, QStringLiteral("select * from visitas"), QStringLiteral("IDVISITAS"), "ID");
  // InsertandoVisita is signalled true on a new visit and false after its post or cancel.
  IbdVisitas.OnNewRecord = [this](db::DataSet&) { Q_EMIT InsertandoVisita(true); };
  IbdVisitas.BeforeEdit = std::bind(&Tdmv::IbdVisitasBeforeEdit, this, _1);
  IbdVisitas.BeforePost = std::bind(&Tdmv::IbdVisitasBeforePost, this, _1);
  IbdVisitas.AfterPost = [this](db::DataSet&) { Q_EMIT InsertandoVisita(false); };
  IbdVisitas.BeforeCancel = [this](db::DataSet&) { Q_EMIT InsertandoVisita(false); };
  IbdVisitas.AfterScroll = std::bind(&Tdmv::IbdVisitasAfterScroll, this, _1);

  IbdPac.SetSelectSql(QStringLiteral("select * from pacientes"));
  // A new patient starts with LOPD "N".
  IbdPac.OnNewRecord = [](db::DataSet& ds) { ds.FieldByName("LOPD").SetString(QStringLiteral("N")); };
  IbdPac.BeforePost = std::bind(&Tdmv::IbdPacBeforePost, this, _1);
  IbdPac.AfterPost = std::bind(&Tdmv::IbdPacAfterPost, this, _1);

  ConClave(IbdResul, QStringLiteral("select * from resultados"), QStringLiteral("IDRESULTADOS"), "ID");
  IbdResul.AddCalcField(QStringLiteral("CALCMED"));
  IbdResul.AddCalcField(QStringLiteral("CALCPAR"));
  IbdResul.AddCalcField(QStringLiteral("VACIO"), FieldType::Boolean);
  IbdResul.AddCalcField(QStringLiteral("CALCCONTENIDOMEMO"));
  IbdResul.AddCalcField(QStringLiteral("CALCFECHADISPLAY"));
  IbdResul.AddCalcField(QStringLiteral("CALCBLOQUEADO"), FieldType::Boolean);
  // Reopening the paragraphs drops the user and paragraph name caches, so changed names show.
  IbdResul.BeforeOpen = [this](db::DataSet&) {
    usuarios_.clear();
    parrafos_.clear();
  };
  IbdResul.OnCalcFields = std::bind(&Tdmv::IbdResulCalcFields, this, _1);
  IbdResul.AfterScroll = [this](db::DataSet& ds) {
    // The signal carries false when there is no current row.
    Q_EMIT ParrafoBloqueado(ds.RecNo() >= 0 && ds.FieldByName("CALCBLOQUEADO").AsVariant().toBool());
  };

  ConClave(IbdFavformu, QStringLiteral("select * from favformu"), QStringLiteral("IDFAVFORMU"), "ID");

  ConClave(IbdCiepax, QStringLiteral("select * from ciepax"), QStringLiteral("IDCIEPAX"), "ID");
  IbdCiepax.AddCalcField(QStringLiteral("CALCDESDIA"));
  IbdCiepax.AddCalcField(QStringLiteral("CALCNOMUSU"));
  IbdCiepax.OnCalcFields = std::bind(&Tdmv::IbdCiepaxCalcFields, this, _1);

  ConClave(IbdAlerResultados, QStringLiteral("select * from aler_resultados"),
           QStringLiteral("IDALER_RESULTADOS"), "ID");
  IbdAlerResultados.AddCalcField(QStringLiteral("CALCUSUARIO"));
  IbdAlerResultados.AddCalcField(QStringLiteral("CALCUSUARIOUPD"));
  IbdAlerResultados.AddCalcField(QStringLiteral("CALCDESCRIPCION"));
  IbdAlerResultados.OnCalcFields = std::bind(&Tdmv::IbdAlerResultadosCalcFields, this, _1);

  IbqVisitas.SetSelectSql(QStringLiteral("select * from visitas"));
  for (const char* c : {"CALCMEDICO", "CALCANOS", "CALCMESES", "CALCDIAS"}) IbqVisitas.AddCalcField(c);
  IbqVisitas.BeforeOpen = [this](db::DataSet&) { medicos_.clear(); };
  IbqVisitas.OnCalcFields = std::bind(&Tdmv::IbqVisitasCalcFields, this, _1);

  // The journal's unfiltered default select, so its fields exist before the first real open.
  IbqDiario.SetSelectSql(SqlDiario(0, 0, false, false, QDate(), nullptr));
  // Only the entries from CALCMEDICO on are added; the others come from the select.
  for (int c = dCALCMEDICO; c < dCampos; ++c) IbqDiario.AddCalcField(kCamposDiario[c], kTiposDiario[c]);
  IbqDiario.BeforeOpen = std::bind(&Tdmv::IbqDiarioBeforeOpen, this, _1);
  IbqDiario.OnCalcFields = std::bind(&Tdmv::IbqDiarioCalcFields, this, _1);

  // Base selects; the window sets the actual one before opening.
  const std::pair<db::DataSet*, const char*> bases[] = {
      {&IbqPar, "select * from parrafos"},
      {&IbqPlan, "select * from plantillas"},
      {&IbqCabInf, "select * from informescab"},
      {&IbqLinInf, "select * from informeslin"},
      {&IbqImpresosc, "select * from impresoscab"},
      {&IbqImpresosl, "select * from impresoslin"},
      {&IbqHistclicab, "select * from histclicab"},
      {&IbqHistclilin, "select * from histclilin where idcab=? order by orden"},
      {&IbqVisHc, "select ID, FECHA, MEDICO from visitas"},
      {&IbqResHc, "select * from resultados"},
      {&IbqTeclastxt, "select * from teclastxt2"},
      {&IbqPersonalizado, "select * from personalizado"},
      {&IbqFormularios, "select * from formularios"},
      {&IbqConfig, "select PIE,LOGO from config"},
      {&IbqMedico, "select * from medicos"},
      {&IbqCap, "select * from ciecap"},
      {&IbqSec, "select * from ciesec"},
      {&IbqDia, "select * from ciedia"},
  };
  for (const auto& [ds, sql] : bases) ds->SetSelectSql(QString::fromUtf8(sql));
  // Detail of the current layout.
  IbqHistclicab.AfterScroll = [this](db::DataSet& ds) {
    // The detail is reopened for every current header row; with no header row the detail is left
    // as it was.
    if (ds.RecNo() >= 0) IbqHistclilin.Open(IbqHistclilin.SelectSql(), {ds.FieldByName("ID").AsVariant()});
  };
  IbqResHc.AddCalcField(QStringLiteral("VACIO"), FieldType::Boolean);
  IbqResHc.AddCalcField(QStringLiteral("LKNOMMED"));
  // Doctor names are reread each time this result set reopens.
  IbqResHc.BeforeOpen = [this](db::DataSet&) { medicos_.clear(); };
  IbqResHc.OnCalcFields = [this](db::DataSet& ds) {
    ds.FieldByName("VACIO").SetValue(TextoVacio(ds.FieldByName("MEMO").AsBytes()));
    ds.FieldByName("LKNOMMED").SetString(NombreMedico(ds.FieldByName("MEDICO").AsInt()));
  };
}

Tdmv::~Tdmv() {
  // Clears the global only when it still points at this instance.
  if (dmv == this) dmv = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Settings

int Tdmv::LimiteVisitasBorrar() { return klConfig ? klConfig->Seguridad.VisitasBorrar : 0; }
// Without configuration every limit is 0, which Bloqueada treats as no lock.
int Tdmv::LimiteVisitasModificar() { return klConfig ? klConfig->Seguridad.VisitasModificar : 0; }
int Tdmv::LimiteObsModificar() { return klConfig ? klConfig->Seguridad.ObsModificar : 0; }
int Tdmv::LimiteDocBorrar() { return klConfig ? klConfig->Seguridad.DocBorrar : 0; }
int Tdmv::LimiteParrafoModificar() { return klConfig ? klConfig->Seguridad.ParrafoModificar : 0; }
// The user id is 0 without configuration; elsewhere -1 stands for the administrator.
int Tdmv::UsuarioId() { return klConfig ? klConfig->Usuario.Id : 0; }

bool Tdmv::CargaSituaciones(QString* error) {
  try {
    // Situations are used only when the setting equals 1.
    SituacionPax = Tdm->LoadCfgInt(QStringLiteral("ActivarSituacionPax"), 0, 0, false) == 1;
    // The list is emptied before the query, so entries from an earlier load never mix with new
    // ones.
    Situaciones.clear();
    db::Query q(Tdm->Ibt, QStringLiteral("select id,descripcion,color from situacion order by orden"));
    // The order by orden matters: the journal treats the last situation in this order as the
    // finished one.
    for (q.Open(); !q.Eof(); q.Next())
      Situaciones.push_back({q.Fields(0).AsInt(), q.Fields(1).AsString(),
                             q.Fields(2).IsNull() ? 0xFFFFFF : q.Fields(2).AsInt()});
    return true;
  } catch (const std::exception& e) {
    return Falla(error, e);
  }
}

// ---------------------------------------------------------------------------------------------
// Lookups

const std::map<int, QString>& Tdmv::Nombres(std::map<int, QString>& cache, const QString& sql) {
  // The cache is filled only once. The INT_MIN entry marks it as loaded, so an empty table is not
  // queried again on every lookup.
  if (cache.empty()) {
    db::Query q(Tdm->Ibt, sql);
    for (q.Open(); !q.Eof(); q.Next()) cache[q.Fields(0).AsInt()] = q.Fields(1).AsString();
    cache[INT_MIN] = QString();  // loaded, even when the table is empty
  }
  return cache;
}

QString Tdmv::NombreUsuario(int id) {
  const auto& m = Nombres(usuarios_, QStringLiteral("select id,nombre from medicos"));
  const auto it = m.find(id);
  // The INT_MIN entry is only the load marker and is never returned as a name.
  if (it != m.end() && id != INT_MIN) return it->second;
  // An id of -1 with no row is the administrator; any other unknown id shows its number, for
  // example "usuario desconocido (7)".
  if (id == -1) return QStringLiteral("Administrador");
  return QStringLiteral("usuario desconocido (%1)").arg(id);
}

QString Tdmv::NombreMedico(int id) {
  // Only users of type 'M' are loaded; an unknown id gives an empty string.
  const auto& m = Nombres(medicos_, QStringLiteral("select id,nombre from medicos where tipo='M'"));
  const auto it = m.find(id);
  return it != m.end() ? it->second : QString();
}

QString Tdmv::NombreSeguro(int id) {
  const auto& m = Nombres(seguros_, QStringLiteral("select id,nombre from seguros"));
  const auto it = m.find(id);
  return it != m.end() ? it->second : QString();
}

QString Tdmv::NombreTarifa(int id) {
  const auto& m = Nombres(tarifas_, QStringLiteral("select id,nombre from tarifas"));
  const auto it = m.find(id);
  return it != m.end() ? it->second : QString();
}

// The first column of the prepared lookup for the id, or the fixed text when there is no row.
QString Tdmv::BuscaTexto(db::Query& q, const QVariant& id, const QString& noEncontrado) {
  // The query is bound, read and closed again, so the same prepared query can be reused row after
  // row.
  q.Bind(0, id);
  q.Open();
  const QString s = q.Eof() ? noEncontrado : q.Fields(0).AsString();
  q.Close();
  return s;
}

// ---------------------------------------------------------------------------------------------
// Visit record

void Tdmv::IbdVisitasBeforeEdit(db::DataSet& ds) {
  // Every field's value before editing is kept, and BeforePost compares against it to decide
  // whether the change stamp is needed.
  editado_.clear();
  for (int i = 0; i < ds.FieldCount(); ++i) editado_.push_back(ds.Fields(i).AsVariant());
}

void Tdmv::IbdVisitasBeforePost(db::DataSet& ds) {
  AsignaClave(ds, "ID", QStringLiteral("IDVISITAS"));
  db::DsField fecha = ds.FieldByName("FECHA");
  // hora_ replaces the time of FECHA while keeping its date. The field is written only when the
  // result differs, so an unchanged time does not count as a change.
  if (!fecha.IsNull() && hora_.isValid()) {
    const QDateTime nueva(fecha.AsDate(), QTime(hora_.hour(), hora_.minute(), hora_.second()));
    if (nueva != fecha.AsDateTime()) fecha.SetDateTime(nueva);
  }
  // A new visit gets the insert stamp and skips the change check.
  if (ds.State() == db::DsState::Insert) {
    ds.FieldByName("USRINS").SetInt(UsuarioId());
    ds.FieldByName("FECINS").SetDateTime(Ahora());
    return;
  }
  bool modificado = false;
  // The loop stops at the first real difference; calculated fields are ignored, and fields past
  // the snapshot's length are not compared. A visit put into edit and posted unchanged keeps its
  // USRMOD and FECMOD.
  for (int i = 0; i < ds.FieldCount() && i < int(editado_.size()) && !modificado; ++i)
    modificado = !ds.Fields(i).IsCalculated() && ds.Fields(i).AsVariant() != editado_[size_t(i)];
  if (modificado) {
    ds.FieldByName("USRMOD").SetInt(UsuarioId());
    ds.FieldByName("FECMOD").SetDateTime(Ahora());
  }
}

void Tdmv::IbdVisitasAfterScroll(db::DataSet& ds) {
  // closing_ stops the patient from being reopened while the module shuts down.
  if (closing_) return;
  // With no current row and no insert, history 0 opens the empty patient set.
  const int historia = ds.RecNo() >= 0 || ds.State() == db::DsState::Insert ? ds.FieldByName("HISTORIA").AsInt() : 0;
  AbrePaciente(historia);
  Q_EMIT VisitaCambiada();
}

Tdmv::BarraEstado Tdmv::StatusTexts() {
  BarraEstado b;
  const bool hay = IbdVisitas.Active() && (IbdVisitas.RecNo() >= 0 || IbdVisitas.State() == db::DsState::Insert);
  if (!hay) return b;
  const QDateTime fecha = IbdVisitas.FieldByName("FECHA").AsDateTime();
  b.paneles[0] = QStringLiteral("Visita : %1 - %2")
                     .arg(IbdVisitas.FieldByName("ID").AsInt())
                     .arg(fecha.isValid() ? fecha.toString(QStringLiteral("dd/MM/yyyy")) : QString());
  b.paneles[1] = QStringLiteral("Historia : %1").arg(IbdVisitas.FieldByName("HISTORIA").AsInt());
  b.paneles[2] = IbdPac.Active() && IbdPac.RecNo() >= 0 ? IbdPac.FieldByName("APPNOM").AsString() : QString();
  b.paneles[3] = NombreMedico(IbdVisitas.FieldByName("MEDICO").AsInt());
  b.paneles[4] = NombreSeguro(IbdVisitas.FieldByName("SEGURO").AsInt());
  const int tarifa = IbdVisitas.FieldByName("TARIFA").AsInt();
  // A tariff adds its name, after a blank, to the insurer panel.
  if (tarifa != 0) b.paneles[4] += QLatin1Char(' ') + NombreTarifa(tarifa);
  return b;
}

QString Tdmv::EdadText() {
  QDate fnaci, visita;
  // A patient in edit or insert counts even without a current row; otherwise the birth date stays
  // invalid.
  if (IbdPac.Active() && (IbdPac.RecNo() >= 0 || IbdPac.State() != db::DsState::Browse))
    fnaci = IbdPac.FieldByName("FNACI").AsDate();
  if (IbdVisitas.Active()) visita = IbdVisitas.FieldByName("FECHA").AsDate();
  return QStringLiteral("Edad visita : ") + AgeText(fnaci, visita);
}

Tdmv::Auditoria Tdmv::AuditTexts() {
  Auditoria a;
  // The audit texts stay hidden for a new visit and when no visit is current.
  if (!IbdVisitas.Active() || IbdVisitas.State() == db::DsState::Insert || IbdVisitas.RecNo() < 0) return a;
  a.visible = true;
  const auto texto = [this](const char* lead, const char* usr, const char* fec) {
    const int id = IbdVisitas.FieldByName(usr).AsInt();
    // A user id of 0 means the stamp was never set, and it gives an empty text.
    if (id == 0) return QString();
    const QDateTime f = IbdVisitas.FieldByName(fec).AsDateTime();
    return QString::fromUtf8(lead) + f.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" - ") +
           f.toString(QStringLiteral("hh:mm")) + QStringLiteral(" por ") + NombreUsuario(id);
  };
  a.ins = texto("Creada el ", "USRINS", "FECINS");
  a.mod = texto("Último cambio el ", "USRMOD", "FECMOD");
  return a;
}

QByteArray Tdmv::FotoPaciente() {
  if (!IbdPac.Active() || IbdPac.RecNo() < 0) return {};
  return IbdPac.FieldByName("FOTO").AsBytes();
}

bool Tdmv::CargaEtiquetaVisita() {
  CdsEtiVis.Clear();
  // The label table is cleared even when no stored visit is current, so a stale label is never
  // printed; false tells the caller there is nothing to print.
  if (!IbdVisitas.Active() || IbdVisitas.RecNo() < 0 || IbdVisitas.State() == db::DsState::Insert) return false;
  const int r = CdsEtiVis.Append();
  CdsEtiVis.SetValue(r, QStringLiteral("VISITA"), IbdVisitas.FieldByName("ID").AsVariant());
  CdsEtiVis.SetValue(r, QStringLiteral("HISTORIA"), IbdVisitas.FieldByName("HISTORIA").AsVariant());
  CdsEtiVis.SetValue(r, QStringLiteral("FECHA"), IbdVisitas.FieldByName("FECHA").AsVariant());
  CdsEtiVis.SetValue(r, QStringLiteral("POLIZA"), IbdVisitas.FieldByName("POLIZA").AsVariant());
  // Without a current patient the patient columns of the row stay unset.
  if (IbdPac.Active() && IbdPac.RecNo() >= 0)
    for (const char* c : {"NOMBRE", "APP1", "APP2", "APELLIDOS", "APPNOM", "FNACI", "SEXO", "GS1", "GS2", "DNI",
                          "PROFESION", "DIRECCION", "DIRECCION2", "POBLACION", "CP", "TELEFONO", "MOVIL", "EMAIL",
                          "PROVINCIA"})
      CdsEtiVis.SetValue(r, QString::fromUtf8(c), IbdPac.FieldByName(c).AsVariant());
  CdsEtiVis.SetValue(r, QStringLiteral("MEDICO"), NombreMedico(IbdVisitas.FieldByName("MEDICO").AsInt()));
  CdsEtiVis.SetValue(r, QStringLiteral("SEGURO"), NombreSeguro(IbdVisitas.FieldByName("SEGURO").AsInt()));
  return true;
}

// ---------------------------------------------------------------------------------------------
// Patient record

void Tdmv::IbdPacBeforePost(db::DataSet& ds) {
  // A stored patient is not deleted after the post as a new one is: its visits would go with it.
  if (ds.State() == db::DsState::Edit && ds.FieldByName("NOMBRE").AsString().trimmed().isEmpty() &&
      ds.FieldByName("APP1").AsString().trimmed().isEmpty())
    throw std::runtime_error("Debe introducir el nombre y por lo menos el primer apellido del paciente.");
  // The check above applies only to edits. A new nameless patient is posted and then removed by
  // IbdPacAfterPost.
  AsignaClave(ds, "HISTORIA", QStringLiteral("IDHISTORIA"));
  for (const char* col : {"NOMBRE", "APP1", "APP2", "EMAIL"}) {
    db::DsField f = ds.FieldByName(col);
    // A value is written only when trimming changes it.
    if (!f.IsNull() && f.AsString() != f.AsString().trimmed()) f.SetString(f.AsString().trimmed());
  }
  // For example, APP1 "García", an empty APP2 and NOMBRE "Ana" give APELLIDOS "García" and APPNOM
  // "García, Ana".
  const QString apellidos =
      (ds.FieldByName("APP1").AsString() + QLatin1Char(' ') + ds.FieldByName("APP2").AsString()).trimmed();
  ds.FieldByName("APELLIDOS").SetString(apellidos);
  ds.FieldByName("APPNOM").SetString(apellidos + QStringLiteral(", ") + ds.FieldByName("NOMBRE").AsString());
  const QString lopd = ds.FieldByName("LOPD").AsString();
  // Any LOPD other than "S" or "N", empty included, is stored as "N".
  if (lopd != QLatin1String("S") && lopd != QLatin1String("N")) ds.FieldByName("LOPD").SetString(QStringLiteral("N"));
}

void Tdmv::IbdPacAfterPost(db::DataSet& ds) {
  // A patient posted with neither a name nor a first surname is deleted right after the post.
  // GuardaVisitaPacienteNuevo detaches this event while it writes the patient and the visit
  // together.
  if (ds.FieldByName("NOMBRE").AsString().trimmed().isEmpty() && ds.FieldByName("APP1").AsString().trimmed().isEmpty())
    ds.Delete();
}

// ---------------------------------------------------------------------------------------------
// Calculated columns

void Tdmv::IbdResulCalcFields(db::DataSet& ds) {
  // This uses the cache of all users in medicos, so users that are not doctors also get a name.
  ds.FieldByName("CALCMED").SetString(NombreUsuario(ds.FieldByName("MEDICO").AsInt()));
  const auto& pars = Nombres(parrafos_, QStringLiteral("select id,nombre from parrafos"));
  const auto it = pars.find(ds.FieldByName("PARRAFO").AsInt());
  ds.FieldByName("CALCPAR").SetString(it != pars.end() ? it->second : QString());
  const QByteArray memo = ds.FieldByName("MEMO").AsBytes();
  const QString plano = memo.isEmpty() ? QString() : RtfPlainText(memo);
  ds.FieldByName("VACIO").SetValue(plano.trimmed().isEmpty());
  // The preview is the first 100 characters of the plain text, with its spaces normalized.
  ds.FieldByName("CALCCONTENIDOMEMO").SetString(NormalizeSpaces(plano.left(100)));
  const QDateTime fecha = ds.FieldByName("FECHA").AsDateTime();
  ds.FieldByName("CALCFECHADISPLAY").SetString(FechaHora(fecha));
  // The row is locked only with a valid date, by the paragraph change limit against the
  // paragraph's age in days.
  ds.FieldByName("CALCBLOQUEADO")
      .SetValue(fecha.isValid() &&
                Bloqueada(LimiteParrafoModificar(), EdadVisitaDias(fecha.date(), Hoy()), UsuarioId()));
}

Tdmv::Transcurrido Tdmv::TiempoTranscurrido(const QDate& visita, const QDate& hoy) {
  // A future visit shows "?" in all three parts; a visit from today shows nothing at all.
  if (visita > hoy) return {QStringLiteral("?"), QStringLiteral("?"), QStringLiteral("?")};
  if (visita == hoy) return {};
  int y1 = hoy.year(), m1 = hoy.month(), d1 = hoy.day();
  const int y0 = visita.year(), m0 = visita.month(), d0 = visita.day();
  int anos = y1 - y0;
  // An earlier month borrows a year.
  if (m1 < m0) {
    m1 += 12;
    --anos;
  }
  int meses = m1 - m0;
  // An earlier day borrows a fixed 30 days, not the real length of the month. From 20 Jan to 5 Mar
  // of one year this gives 0 years and 2 months, and with the borrow, 1 month and 35 − 20 = 15
  // days.
  if (d1 < d0) {
    d1 += 30;
    // Months are 0 here only when both months match. For example, from 20 Mar to 5 Mar of the next
    // year, 1 year and 0 months become 0 years and 11 months.
    if (meses == 0) {
      meses = 11;
      --anos;
    } else {
      --meses;
    }
  }
  Transcurrido t;
  if (anos != 0) t.anos = QStringLiteral("%1a").arg(anos);
  if (meses != 0) t.meses = QStringLiteral("%1m").arg(meses);
  // Days are always shown, "0d" included, while zero years or months stay empty.
  t.dias = QStringLiteral("%1d").arg(d1 - d0);
  return t;
}

void Tdmv::IbqVisitasCalcFields(db::DataSet& ds) {
  ds.FieldByName("CALCMEDICO").SetString(NombreMedico(ds.FieldByName("MEDICO").AsInt()));
  const Transcurrido t = TiempoTranscurrido(ds.FieldByName("FECHA").AsDate(), Hoy());
  ds.FieldByName("CALCANOS").SetString(t.anos);
  ds.FieldByName("CALCMESES").SetString(t.meses);
  ds.FieldByName("CALCDIAS").SetString(t.dias);
}

QString Tdmv::TiempoEspera(const QDateTime& fecha, const QDateTime& ahora, bool espera) {
  // A time is given only to a waiting visit dated today and earlier than now.
  if (!espera || !fecha.isValid() || fecha.date() != ahora.date() || ahora <= fecha) return {};
  const qint64 segundos = fecha.secsTo(ahora);
  const int horas = int(segundos / 3600), minutos = int(segundos % 3600 / 60);
  // For example, 5430 seconds are 1 hour and 30 minutes, "1:30"; 600 seconds give "10"; less than
  // a minute gives nothing.
  if (horas > 0) return QString::asprintf("%d:%.2d", horas, minutos);
  if (minutos > 0) return QString::asprintf("%.2d", minutos);
  return {};
}

void Tdmv::IbqDiarioBeforeOpen(db::DataSet&) {
  // The name caches are cleared so names are reread. The field indexes are reset because a new
  // select may order its columns differently.
  medicos_.clear();
  seguros_.clear();
  camposDiario_.clear();
  // Each row runs it; prepared once here.
  qDocumentos_ = std::make_unique<db::Query>(
      Tdm->IbtDoc, QStringLiteral("select count(id) from documentos where tipo='VIS' and idtipo1=? and idtipo2=?"));
  qDocumentos_->Prepare();
}

void Tdmv::IbqDiarioCalcFields(db::DataSet& ds) {
  // Indexes are looked up on the first calculated row after each open and then used by position.
  if (camposDiario_.empty())
    for (const char* c : kCamposDiario) camposDiario_.push_back(ds.FieldByName(c).Index());
  const auto f = [&](CampoDiario c) { return ds.Fields(camposDiario_[c]); };
  const int id = f(dID).AsInt();
  f(dCALCMEDICO).SetString(NombreMedico(f(dMEDICO).AsInt()));
  f(dCALCSEGURO).SetString(NombreSeguro(f(dSEGURO).AsInt()));
  f(dCALCNUMFRA).SetInt(f(dNUMFRA).AsInt());
  f(dVACIO).SetValue(TextoVacio(f(dOBS).AsBytes()));
  f(dVACIOP).SetValue(TextoVacio(f(dOBSP).AsBytes()));

  const QDateTime fecha = f(dFECHA).AsDateTime();
  f(dCALCFECHA).SetString(FechaHora(fecha));

  const int situacion = f(dSITUACION).AsInt();
  bool espera;
  // With situations on, a visit waits until it reaches the last situation in order, and an empty
  // list never waits; with situations off, it waits until VISTO is "S".
  if (SituacionPax)
    espera = !Situaciones.empty() && situacion != Situaciones.back().Id;
  else
    espera = f(dVISTO).AsString() != QLatin1String("S");
  f(dCALCTIEMPO).SetString(TiempoEspera(fecha, Ahora(), espera));

  // Documents are matched by history and visit id; any count above zero sets CALCDOC.
  qDocumentos_->Bind(0, f(dHISTORIA).AsInt());
  qDocumentos_->Bind(1, id);
  qDocumentos_->Open();
  f(dCALCDOC).SetValue(qDocumentos_->Fields(0).AsInt() > 0);
  qDocumentos_->Close();

  // Without situations CALCSITUACION shows VISTO, and the colour column is left unset.
  if (!SituacionPax) {
    f(dCALCSITUACION).SetString(f(dVISTO).AsString());
    return;
  }
  QString desc;
  int color = 0xFFFFFF;
  // A situation id not in the list shows an empty text on white.
  for (const TSituacion& s : Situaciones)
    if (s.Id == situacion) {
      desc = s.Desc;
      color = s.Color;
      break;
    }
  f(dCALCSITUACION).SetString(desc);
  f(dCALCSITUACIONCOLOR).SetInt(color);
}

void Tdmv::IbdCiepaxCalcFields(db::DataSet& ds) {
  // Both queries are created together on first use: diagnoses on the main transaction, users on
  // the read-only one.
  if (!qDiagnostico_) {
    qDiagnostico_ = std::make_unique<db::Query>(Tdm->Ibt, QStringLiteral("select \"DESC\" from ciedia where codigo=?"));
    qUsuario_ = std::make_unique<db::Query>(IbtRo, QStringLiteral("select nombre from medicos where id=?"));
  }
  ds.FieldByName("CALCDESDIA").SetString(BuscaTexto(*qDiagnostico_, ds.FieldByName("CODDIAG").AsString(), kNoEncontrado));
  const int usuario = ds.FieldByName("USUARIO").AsInt();
  // -1 is the administrator and needs no lookup.
  ds.FieldByName("CALCNOMUSU")
      .SetString(usuario == -1 ? QStringLiteral("Administrador") : BuscaTexto(*qUsuario_, usuario, kNoEncontrado));
}

void Tdmv::IbdAlerResultadosCalcFields(db::DataSet& ds) {
  if (!qVacuna_) {
    qVacuna_ = std::make_unique<db::Query>(IbtRo, QStringLiteral("select nombre from aler_vacunas where id=?"));
    qPrick_ = std::make_unique<db::Query>(IbtRo, QStringLiteral("select nombre from aler_prick where id=?"));
  }
  // qUsuario_ may already exist from the diagnosis rows; both calculations share it.
  if (!qUsuario_) qUsuario_ = std::make_unique<db::Query>(IbtRo, QStringLiteral("select nombre from medicos where id=?"));
  const auto usuario = [this](int id) {
    return id == -1 ? QStringLiteral("Administrador") : BuscaTexto(*qUsuario_, id, kNoEncontrado);
  };
  ds.FieldByName("CALCUSUARIO").SetString(usuario(ds.FieldByName("IDUSUARIO").AsInt()));
  const int upd = ds.FieldByName("IDUSUARIO_UPD").AsInt();
  // An updating user of 0 shows an empty text.
  ds.FieldByName("CALCUSUARIOUPD").SetString(upd == 0 ? QString() : usuario(upd));
  const int vacuna = ds.FieldByName("IDVACUNA").AsInt(), prick = ds.FieldByName("IDPRICK").AsInt();
  QString desc;
  // A vaccine goes before a prick template; with neither, the TIPO text is shown.
  if (vacuna > 0)
    desc = BuscaTexto(*qVacuna_, vacuna, QStringLiteral("Vacuna no encontrada"));
  else if (prick > 0)
    desc = BuscaTexto(*qPrick_, prick, QStringLiteral("Plantilla Prick no encontrada"));
  else
    desc = ds.FieldByName("TIPO").AsString();
  ds.FieldByName("CALCDESCRIPCION").SetString(desc);
}

// ---------------------------------------------------------------------------------------------
// Locks and rights

int Tdmv::EdadVisitaDias(const QDate& fecha, const QDate& hoy) { return int(qAbs(fecha.daysTo(hoy))); }

// A limit of 0 or less never locks, and neither does the administrator (-1). With a limit of 30,
// an item 30 days old is locked and one 29 days old is not. EdadVisitaDias gives an absolute day
// count, so a future date ages like a past one.
bool Tdmv::Bloqueada(int limite, int edadDias, int usuarioId) {
  return limite > 0 && usuarioId != -1 && edadDias >= limite;
}

QString Tdmv::AmpliaPermisos(const QString& permisos) {
  QString p = permisos.trimmed();
  // Short permission strings are widened by repeating the third flag: 8 characters get a copy
  // after position 2, and 9 characters get it appended. For example, "ABCDEFGH" becomes
  // "ABCCDEFGH" and then "ABCCDEFGHC".
  if (p.size() == 8) p = p.left(3) + p.at(2) + p.mid(3);
  if (p.size() == 9) p += p.at(2);
  return p;
}

bool Tdmv::PestanaVisible(const QString& permisos, int page) {
  // A page outside the string is hidden.
  return page >= 0 && page < permisos.size() && permisos.at(page) == QLatin1Char('S');
}

bool Tdmv::CargaDatosUsuario(int usuario, DatosUsuario* datos, QString* error) {
  *datos = DatosUsuario();
  // The administrator sees every tab; the other data stay at their defaults.
  if (usuario == -1) {
    datos->permisos = QStringLiteral("SSSSSSSSSS");
    return true;
  }
  try {
    db::Query q(Tdm->Ibt);
    ExecSql(q, QStringLiteral("select permisos,idinforme,idimpreso,idhistcli from medicos where id=?"), {usuario});
    // A user missing from medicos gets the default data, no permissions at all, and true.
    if (q.Eof()) return true;
    datos->permisos = AmpliaPermisos(q.Fields(0).AsString());
    datos->idInforme = q.Fields(1).AsInt();
    datos->idImpreso = q.Fields(2).AsInt();
    datos->idHistcli = q.Fields(3).AsInt();
    return true;
  } catch (const std::exception& e) {
    return Falla(error, e);
  }
}

// ---------------------------------------------------------------------------------------------
// Opening

bool Tdmv::AbreVisita(int id, QString* error) {
  try {
    IbdVisitas.Open(QStringLiteral("select * from visitas where id=?"), {id});
    return true;
  } catch (const std::exception& e) {
    return Falla(error, e);
  }
}

int Tdmv::IdVisita() {
  // A visit being inserted also counts, so its id is read even before it is stored.
  return IbdVisitas.Active() && (IbdVisitas.RecNo() >= 0 || Insertando()) ? IbdVisitas.FieldByName("ID").AsInt() : 0;
}

int Tdmv::Historia() {
  return IbdVisitas.Active() && (IbdVisitas.RecNo() >= 0 || Insertando()) ? IbdVisitas.FieldByName("HISTORIA").AsInt()
                                                                         : 0;
}

void Tdmv::EditaVisita() {
  // Only a stored row in browse state is put into edit; an edit or insert already under way is
  // left alone.
  if (IbdVisitas.State() == db::DsState::Browse && IbdVisitas.RecNo() >= 0) IbdVisitas.Edit();
}

bool Tdmv::HayPaciente() const {
  return IbdPac.Active() && (IbdPac.RecNo() >= 0 || IbdPac.State() == db::DsState::Insert);
}

bool Tdmv::ExisteVisita(int id) {
  db::Query q(Tdm->Ibt);
  return ExecSql(q, QStringLiteral("select id from visitas where id=?"), {id});
}

bool Tdmv::CargaVisitasPaciente(int historia, bool soloMias, int idActual, QString* error) {
  try {
    QString sql = QStringLiteral("select * from visitas where historia=?");
    std::vector<QVariant> p{historia};
    if (soloMias) {
      sql += QStringLiteral(" and medico=?");
      p.push_back(UsuarioId());
    }
    // "fecha+0": a patient's few visits sort in memory; walking the date index would read every visit.
    IbqVisitas.Open(sql + QStringLiteral(" order by fecha+0 desc"), p);
    // When the current visit is not in the list (another doctor's, with soloMias), the first row,
    // the newest, becomes current.
    if (!IbqVisitas.Locate(QStringLiteral("ID"), idActual)) IbqVisitas.First();
    return true;
  } catch (const std::exception& e) {
    return Falla(error, e);
  }
}

// ---------------------------------------------------------------------------------------------
// Delete

bool Tdmv::TieneFacturas(int id) {
  db::Query q(Tdm->Ibt);
  // Returns a row when the visit has any invoice header, or an invoice line with idfra above 0.
  return ExecSql(q,
                 QStringLiteral("select first 1 1 from rdb$database where exists (select 1 from fracab where idvisita=?)"
                                " or exists (select 1 from fralin where idvisita=? and idfra>0)"),
                 {id, id});
}

Tdmv::Borrado Tdmv::BorraVisita(int id, QString* error) {
  int historia = 0;
  QString motivo;
  // The first step runs on the main database and can cancel by returning false; the second deletes
  // the visit's documents in the document database.
  const DosBases r = CommitDosBases(
      nullptr,
      [&] {
        db::Query q(Tdm->Ibt);
        ExecSql(q, QStringLiteral("select historia from visitas where id=?"), {id});
        if (q.Eof()) {
          motivo = QStringLiteral("La visita nº %1 no existe").arg(id);
          return false;
        }
        historia = q.Fields(0).AsInt();
        q.Close();
        // Checked again here: an invoice made meanwhile keeps the visit.
        if (TieneFacturas(id)) {
          motivo = QStringLiteral("Esta visita tiene facturas y por lo tanto no se puede eliminar.");
          return false;
        }
        // The dependent rows are deleted before the visit row itself.
        for (const char* sql : {"delete from fralin where idvisita=?", "delete from cpdatos where tabla='PAX' and id1=?",
                                "delete from recetas where idvisita=?", "delete from visitas where id=?"}) {
          db::Query d(Tdm->Ibt, QString::fromUtf8(sql));
          d.Bind(0, id);
          d.Execute();
        }
        return true;
      },
      [&] {
        db::Query d(Tdm->IbtDoc, QStringLiteral("delete from documentos where tipo='VIS' and idtipo2=?"));
        d.Bind(0, id);
        d.Execute();
      },
      error);
  // A cancelled first step gives its own reason and writes no log entry.
  if (r == DosBases::Cancelado) {
    if (error) *error = motivo;
    return Borrado::Rechazado;
  }
  // A documents failure after the main delete still counts as a deletion: the log is written and
  // SinDocumentos is returned.
  if (r != DosBases::Hecho && r != DosBases::FalloDocumentosTrasPrincipal) return Borrado::Fallo;
  if (klLog) {
    klLog->Usuario(UsuarioId());
    // Action 10 records the deletion, with the history and the visit.
    klLog->Accion(10);
    klLog->Comentario(QStringLiteral("HIST=%1 VISITA=%2").arg(historia).arg(id));
    klLog->Post();
  }
  return r == DosBases::Hecho ? Borrado::Hecho : Borrado::SinDocumentos;
}

bool Tdmv::HayCamposPersonalizados(const QString& tabla) {
  return ExecMain(QStringLiteral("select id from cpm1 where tabla=?"), {tabla});
}

void Tdmv::AbrePaciente(int historia) {
  // History 0 opens a set with no rows (no history is -1), so the fields exist without a patient.
  if (historia == 0)
    IbdPac.Open(QStringLiteral("select * from pacientes where historia=-1"));
  else
    IbdPac.Open(QStringLiteral("select * from pacientes where historia=?"), {historia});
}

std::vector<Tdmv::Medico> Tdmv::Medicos() {
  std::vector<Medico> v;
  db::Query q(Tdm->Ibt);
  for (ExecSql(q, QStringLiteral("select id,nombre,activo from medicos where tipo='M' order by nombre")); !q.Eof();
       q.Next())
    v.push_back({q.Fields(0).AsInt(), q.Fields(1).AsString(), q.Fields(2).AsString() == QLatin1String("S")});
  return v;
}

std::vector<std::pair<int, QString>> Tdmv::Seguros() {
  return LeeIdNombres(Tdm->Ibt, QStringLiteral("select id,nombre from seguros order by nombre"));
}

std::vector<Tdmv::Tarifa> Tdmv::Tarifas() {
  std::vector<Tarifa> v;
  db::Query q(Tdm->Ibt);
  for (ExecSql(q, QStringLiteral("select id,nombre,cia,copago from tarifas order by nombre")); !q.Eof(); q.Next())
    v.push_back({q.Fields(0).AsInt(), q.Fields(2).AsInt(), q.Fields(1).AsString(),
                 q.Fields(3).AsString() == QLatin1String("S")});
  return v;
}

QStringList Tdmv::Provincias() {
  QStringList v;
  db::Query q(Tdm->Ibt);
  // The provinces of the newest 1000 patients, the first 200 that are not null, ranked by how
  // often they appear.
  for (ExecSql(q, QStringLiteral("select provincia,count(1) from (select provincia from (select provincia from "
                                 "pacientes order by historia desc rows 1000) where provincia is not null rows 200) "
                                 "group by provincia order by 2 desc"));
       !q.Eof(); q.Next())
    v << q.Fields(0).AsString().trimmed();
  return v;
}

void Tdmv::AbreCitas(int agenda, const QDate& fecha) {
  OpenDataSet(Tdm->IbqApuntes,
              QStringLiteral("select a.*,s.nombre as nomseguro,s.agcolor as colorseguro  from apuntes a left outer join "
                             "seguros s on a.seguro=s.id where idagenda=? and fecha=? order by horaini,minini"),
              {agenda, fecha});
  // The first appointment becomes current.
  Tdm->IbqApuntes.First();
}

void Tdmv::AbreFormularios() {
  IbqFormularios.Open(QStringLiteral("select * from formularios order by tipo,nombre"));
  // All rows are fetched at once, so the list is complete.
  IbqFormularios.FetchAll();
}

void Tdmv::AbrePieLogo() { OpenDataSet(IbqConfig, QStringLiteral("select PIE,LOGO from config where id=1")); }

bool Tdmv::SeguroConCopago(int seguro) {
  db::Query q(Tdm->Ibt);
  return ExecSql(q, QStringLiteral("select copago from seguros where id=?"), {seguro}) &&
         q.Fields(0).AsString() == QLatin1String("S");
}

QDate Tdmv::FechaVisita(int id) {
  db::Query q(Tdm->Ibt);
  // A missing visit gives an invalid QDate.
  return ExecSql(q, QStringLiteral("select fecha from visitas where id=?"), {id}) ? q.Fields(0).AsDate() : QDate();
}

// ---------------------------------------------------------------------------------------------
// Saving the record

namespace {

// Runs a step of a save; false with the text of its box.
template <class F>
bool Paso(QString* error, F&& f) {
  try {
    f();
    return true;
  } catch (const std::exception& e) {
    // The exception's text goes to error, and the step returns false instead of throwing.
    if (error) *error = GuardedText(e);
    return false;
  }
}

// Each post is kept on its own, as the row is stored.
void Guarda(db::DataSet& ds) {
  // Each post is committed in its own unit on the main transaction.
  db::InUnit(Tdm->Ibt, [&ds] { ds.Post(); });
}

void PostSiEdita(db::DataSet& ds) {
  // Only edits are posted; an insert is left pending.
  if (ds.Active() && ds.State() == db::DsState::Edit) Guarda(ds);
}

void PostSiPendiente(db::DataSet& ds) {
  // Both edits and inserts are posted.
  if (ds.Active() && ds.State() != db::DsState::Browse) Guarda(ds);
}

}  // namespace

Tdmv::Guardado Tdmv::CopiaSeguro(QString* error) {
  QString fallo;
  // The insurer copy is a separate step: its failure leaves the visit saved and returns
  // SinCopiaSeguro.
  if (CopiaSeguroAPaciente(&fallo)) return Guardado::Hecho;
  if (error) *error = fallo;
  return Guardado::SinCopiaSeguro;
}

Tdmv::Guardado Tdmv::GuardaVisita(QString* error) {
  // A new patient takes its own path, which writes the patient and the visit together.
  if (IbdPac.State() == db::DsState::Insert) {
    if (!GuardaVisitaPacienteNuevo(error)) return Guardado::Fallo;
  } else if (!Paso(error, [this] {
               // Saving an edited patient also stamps the visit's FECMOD, so the visit shows a
               // change; the visit is put into edit for that.
               if (IbdPac.State() == db::DsState::Edit) {
                 Guarda(IbdPac);
                 EditaVisita();
                 IbdVisitas.FieldByName("FECMOD").SetDateTime(Ahora());
               }
               PostSiEdita(IbdVisitas);
             })) {
    return Guardado::Fallo;
  }
  return CopiaSeguro(error);
}

Tdmv::Guardado Tdmv::GuardaVisitaNueva(QString* error) {
  if (!Paso(error, [this] {
        // An existing patient is posted only when edited. Without a history, the patient is posted
        // first to get its key, and the visit then takes it.
        if (IbdVisitas.FieldByName("HISTORIA").AsInt() != 0) {
          PostSiEdita(IbdPac);
        } else {
          Guarda(IbdPac);
          IbdVisitas.FieldByName("HISTORIA").SetInt(IbdPac.FieldByName("HISTORIA").AsInt());
        }
        Guarda(IbdVisitas);
        // IdVisita, read after the post, gives the stored key, and reopening by it reloads the
        // stored row.
        AbreVisita(IdVisita());
      }))
    return Guardado::Fallo;
  return CopiaSeguro(error);
}

bool Tdmv::GuardaCambios(QString* error) {
  return Paso(error, [this] {
    // The order is paragraphs, patient, then visit; the first failure stops the rest.
    PostSiPendiente(IbdResul);
    PostSiEdita(IbdPac);
    PostSiEdita(IbdVisitas);
  });
}

bool Tdmv::GuardaParrafo(QString* error) {
  return Paso(error, [this] { PostSiPendiente(IbdResul); });
}

bool Tdmv::CierraTransacciones(QString* error) {
  QStringList fallos;
  // Every transaction is tried, even after a failure, and the messages are joined with blank
  // lines.
  for (db::Transaction* t : {&Tdm->Ibt, &Tdm->IbtDoc, &IbtRo, &IbtAler}) {
    QString fallo;
    if (!Paso(&fallo, [t] {
          if (t->Active()) t->Commit();
        }))
      fallos << fallo;
  }
  if (error) *error = fallos.join(QStringLiteral("\n\n"));
  return fallos.isEmpty();
}

void Tdmv::CancelaEdicion(bool parrafo) {
  std::vector<db::DataSet*> ds{&IbdPac, &IbdVisitas};
  // When asked, the paragraph is cancelled first, then the patient and the visit.
  if (parrafo) ds.insert(ds.begin(), &IbdResul);
  for (db::DataSet* d : ds)
    if (d->Active() && d->State() != db::DsState::Browse) d->Cancel();
}

// ---------------------------------------------------------------------------------------------
// Navigation

QString Tdmv::Movimiento::MensajeOcultas() const {
  if (ocultas == 0) return {};
  return QStringLiteral("Se ha(n) ocultado %1 visita(s) debido a la LOPD").arg(ocultas);
}

Tdmv::Movimiento Tdmv::VisitaAnteriorSiguiente(int idActual, int direccion, bool soloMias) {
  Movimiento m;
  // The patient's lopdno comes along so that visits of patients who asked for cancellation can be
  // hidden.
  QString sql = QStringLiteral("select v.id,p.lopdno from visitas v left outer join pacientes p on v.historia=p.historia") +
                (direccion > 0 ? QStringLiteral(" where v.id>?") : QStringLiteral(" where v.id<?"));
  if (soloMias) sql += QStringLiteral(" and v.medico=?");
  sql += direccion > 0 ? QStringLiteral(" order by v.id rows 1") : QStringLiteral(" order by v.id desc rows 1");
  db::Query q(Tdm->Ibt, sql);
  // The loop walks one visit at a time in the given direction, counting the hidden ones, until it
  // finds a visible visit or reaches the end. Administrators see every visit.
  for (int id = idActual;;) {
    q.Bind(0, id);
    if (soloMias) q.Bind(1, UsuarioId());
    q.Open();
    if (q.Eof()) {
      // At the end, the result says which end was reached, and ocultas keeps the count of hidden
      // visits passed.
      m.extremo = direccion > 0 ? Extremo::Ultima : Extremo::Primera;
      m.mensaje = direccion > 0 ? QStringLiteral("Está en la última visita") : QStringLiteral("Está en la primera visita");
      return m;
    }
    id = q.Fields(0).AsInt();
    const bool oculta = !EsAdministrador() && q.Fields(1).AsString() == QLatin1String("S");
    q.Close();
    if (!oculta) {
      m.id = id;
      return m;
    }
    ++m.ocultas;
  }
}

Tdmv::Movimiento Tdmv::VisitaPaciente(int historia, int idActual, int modo, bool soloMias) {
  Movimiento m;
  QString sql = QStringLiteral("select id from visitas where historia=?");
  std::vector<QVariant> p{historia};
  if (soloMias) {
    sql += QStringLiteral(" and medico=?");
    p.push_back(UsuarioId());
  }
  // modo -1 is the previous visit, 1 the next, and any other value the patient's newest visit.
  if (modo == -1)
    sql += QStringLiteral(" and id<? order by id desc rows 1");
  else if (modo == 1)
    sql += QStringLiteral(" and id>? order by id rows 1");
  else
    sql += QStringLiteral(" order by id desc rows 1");
  if (modo == -1 || modo == 1) p.push_back(idActual);
  db::Query q(Tdm->Ibt);
  const int id = ExecSql(q, sql, p) ? q.Fields(0).AsInt() : 0;
  // With modo 2, a newest visit that is the current one counts as already being at the last.
  if (id != 0 && !(modo == 2 && id == idActual)) {
    m.id = id;
    return m;
  }
  const QString con = soloMias && klConfig ? QStringLiteral(" con ") + klConfig->Usuario.Nombre : QString();
  if (modo == -1) {
    m.extremo = Extremo::Primera;
    m.mensaje = QStringLiteral("Está en la primera visita de este paciente.");
  } else {
    m.extremo = Extremo::Ultima;
    // With own visits only the sentence names the user instead of ending.
    m.mensaje = con.isEmpty() ? QStringLiteral("Está en la última visita de este paciente.")
                              : QStringLiteral("Está en la última visita de este paciente") + con;
  }
  return m;
}

int Tdmv::UltimaVisita(bool soloMias) {
  // The key is ascending, so "order by id desc" would sort the whole table: the newest visit is
  // looked for in growing windows of ids below an upper bound found through the key.
  db::Query q(Tdm->Ibt);
  qint64 alto = 0;
  // The generator's current value is the first guess for the top id; a negative value counts as 0.
  if (ExecSql(q, QStringLiteral("select gen_id(IDVISITAS,0) from rdb$database"))) alto = std::max<qint64>(0, q.Fields(0).AsInt64());
  q.Close();
  // While any id lies above the bound, the bound moves past it to twice the found id plus one, so
  // 500 gives 1001. The loop ends with no id above alto.
  while (ExecSql(q, QStringLiteral("select first 1 id from visitas where id>? order by id"), {alto})) {
    alto = q.Fields(0).AsInt64() * 2 + 1;
    q.Close();
  }
  q.Close();
  QString sql = QStringLiteral("select first 1 v.id from visitas v left outer join pacientes p on v.historia=p.historia "
                               "where v.id<=?");
  std::vector<QVariant> p{alto};
  if (soloMias) {
    sql += QStringLiteral(" and v.medico=?");
    p.push_back(UsuarioId());
  }
  // Non-administrators skip patients who asked for data cancellation.
  if (!EsAdministrador()) sql += QStringLiteral(" and (p.lopdno is null or p.lopdno<>'S')");
  // Windows below alto grow from 1024 by a factor of 8, to 8192, 65536 and so on. Each looks for
  // the highest matching id in (alto − ventana, alto]. Once bajo reaches 0 or less the whole range
  // has been searched, and 0 means no match.
  for (qint64 ventana = 1024;; ventana *= 8) {
    const qint64 bajo = alto - ventana;
    std::vector<QVariant> pv = p;
    pv[0] = alto;
    QString s = sql;
    if (bajo > 0) {
      s += QStringLiteral(" and v.id>?");
      pv.push_back(bajo);
    }
    if (ExecSql(q, s + QStringLiteral(" order by v.id desc"), pv)) return q.Fields(0).AsInt();
    q.Close();
    if (bajo <= 0) return 0;
    // The next window starts at the previous lower bound, so each id is looked at once.
    alto = bajo;
  }
}

// Mode 2 returns the newest visit; a patient without visits gives 0.
int Tdmv::UltimaVisitaPaciente(int historia, bool soloMias) { return VisitaPaciente(historia, 0, 2, soloMias).id; }

// ---------------------------------------------------------------------------------------------
// Journal

QString Tdmv::SqlDiario(int medico, int historia, bool soloHoy, bool ordenarHora, const QDate& hoy,
                        std::vector<QVariant>* params) {
  // Patients with lopdno "S" show the cancellation text instead of their name; numfra counts only
  // invoices with rect 'N'.
  QString sql = QStringLiteral(
      "select v.id,v.historia,v.fecha,v.medico,v.seguro,v.obs,v.visto,v.situacion,"
      "case when p.lopdno='S' then 'CANCELACION LOPD SOLICITADA' else p.appnom end as appnom,"
      "p.obs as obsp,p.lopdno,"
      "(select count(*) from fracab f where f.idvisita=v.id and f.rect='N') as numfra "
      "from visitas v left outer join pacientes p on v.historia=p.historia where 1=1");
  std::vector<QVariant> p;
  if (soloHoy) {
    sql += QStringLiteral(" and v.fecha between ? and ?");
    // The whole day of hoy, from 00:00 to 23:59:59.999.
    p.push_back(QDateTime(hoy, QTime(0, 0)));
    p.push_back(QDateTime(hoy, QTime(23, 59, 59, 999)));
  }
  // 0 for the doctor or the history means no filter on it.
  if (medico != 0) {
    sql += QStringLiteral(" and v.medico=?");
    p.push_back(medico);
  }
  if (historia != 0) {
    sql += QStringLiteral(" and v.historia=?");
    p.push_back(historia);
  }
  sql += ordenarHora ? QStringLiteral(" order by v.fecha desc") : QStringLiteral(" order by v.id desc");
  // A null params is the constructor's call, which needs only the text.
  if (params) *params = std::move(p);
  return sql;
}

bool Tdmv::CargaDiario(int medico, int historia, bool soloHoy, bool ordenarHora, QString* error) {
  try {
    std::vector<QVariant> p;
    const QString sql = SqlDiario(medico, historia, soloHoy, ordenarHora, Hoy(), &p);
    IbqDiario.Open(sql, p);
    // Read on demand, the rows are counted only once all are there.
    if (soloHoy) IbqDiario.FetchAll();
    // totalHoy_ is counted only for today's view, and is 0 otherwise.
    totalHoy_ = soloHoy ? IbqDiario.RecordCount() : 0;
    return true;
  } catch (const std::exception& e) {
    totalHoy_ = 0;
    return Falla(error, e);
  }
}

bool Tdmv::Actualiza(const char* columna, int id, const QVariant& valor, QString* error, bool* cambiado) {
  if (cambiado) *cambiado = false;
  try {
    const QString col = QString::fromUtf8(columna);
    // columna goes into the statement text; MarcaVisto and CambiaSituacion pass fixed column
    // names.
    QString sql = QStringLiteral("update visitas set %1=? where id=?").arg(col);
    std::vector<QVariant> params{valor, id};
    if (IbqDiario.Active()) {
      const int fid = IbqDiario.FieldIndex(QStringLiteral("ID")), fv = IbqDiario.FieldIndex(col);
      for (int r = 0; r < IbqDiario.RecordCount(); ++r)
        if (IbqDiario.RowValue(r, fid).toInt() == id) {
          const QVariant actual = IbqDiario.RowValue(r, fv);
          // When the loaded row already holds the value (compared as trimmed text), nothing is
          // written and cambiado stays false.
          if (!actual.isNull() && actual.toString().trimmed() == valor.toString()) return true;
          // Another workstation may have set it meanwhile: to this value is no conflict, to another is.
          sql += QStringLiteral(" and (%1 is not distinct from ? or %1=?)").arg(col);
          params.push_back(actual);
          params.push_back(valor);
          break;
        }
    }
    db::InUnit(Tdm->Ibt, [&] {
      db::Query q(Tdm->Ibt, sql);
      q.BindAll(params);
      db::ExecuteOnRow(q);
    });
    if (cambiado) *cambiado = true;
    return true;
  } catch (const std::exception& e) {
    return Falla(error, e);
  }
}

bool Tdmv::MarcaVisto(int id, const QString& visto, QString* error, bool* cambiado) {
  return Actualiza("VISTO", id, visto, error, cambiado);
}

bool Tdmv::CambiaSituacion(int id, int situacion, QString* error, bool* cambiado) {
  return Actualiza("SITUACION", id, situacion, error, cambiado);
}

Tdmv::FiltroHistoria Tdmv::BuscaHistoria(int historia) {
  FiltroHistoria f;
  if (historia == 0) {
    // History 0 means all histories.
    f.existe = true;
    f.etiqueta = QStringLiteral("Todas las historias");
    return f;
  }
  db::Query q(Tdm->Ibt);
  if (!ExecSql(q, QStringLiteral("select appnom,lopdno from pacientes where historia=?"), {historia})) {
    f.etiqueta = QStringLiteral("La historia nº %1 no existe").arg(historia);
    return f;
  }
  f.existe = true;
  // A hidden patient exists but shows the cancellation text and is not marked as recent.
  if (!EsAdministrador() && q.Fields(1).AsString() == QLatin1String("S")) {
    f.etiqueta = kLopdCancelada;
  } else {
    f.etiqueta = q.Fields(0).AsString();
    f.reciente = true;
  }
  return f;
}

// ---------------------------------------------------------------------------------------------
// Save helpers

bool Tdmv::EsUltimaVisitaPaciente(int historia, int id) {
  db::Query q(Tdm->Ibt);
  return ExecSql(q, QStringLiteral("select id from visitas where historia=? order by id desc rows 1"), {historia}) &&
         q.Fields(0).AsInt() == id;
}

bool Tdmv::CopiaSeguroAPaciente(QString* error, bool* copiado) {
  if (copiado) *copiado = false;
  try {
    // With no current visit or patient there is nothing to copy, and that is not a failure.
    if (!IbdVisitas.Active() || IbdVisitas.RecNo() < 0 || !IbdPac.Active() || IbdPac.RecNo() < 0) return true;
    const QVariant seguro = IbdVisitas.FieldByName("SEGURO").AsVariant(),
                   poliza = IbdVisitas.FieldByName("POLIZA").AsVariant(),
                   tarifa = IbdVisitas.FieldByName("TARIFA").AsVariant();
    // When insurer, policy and tariff are already equal, nothing is written.
    if (seguro.toInt() == IbdPac.FieldByName("SEGURO").AsInt() &&
        poliza.toString() == IbdPac.FieldByName("POLIZA").AsString() &&
        tarifa.toInt() == IbdPac.FieldByName("TARIFA").AsInt())
      return true;
    // Only the patient's newest visit passes its insurer on to the patient.
    if (!EsUltimaVisitaPaciente(IbdVisitas.FieldByName("HISTORIA").AsInt(), IbdVisitas.FieldByName("ID").AsInt()))
      return true;
    db::InUnit(Tdm->Ibt, [&] {
      if (IbdPac.State() == db::DsState::Browse) IbdPac.Edit();
      IbdPac.FieldByName("SEGURO").SetValue(seguro);
      IbdPac.FieldByName("POLIZA").SetValue(poliza);
      IbdPac.FieldByName("TARIFA").SetValue(tarifa);
      IbdPac.Post();
    });
    if (copiado) *copiado = true;
    return true;
  } catch (const std::exception& e) {
    return Falla(error, e);
  }
}

bool Tdmv::GuardaVisitaPacienteNuevo(QString* error) {
  // The values typed for the new patient are kept, so they can be put back if the joint save
  // fails.
  std::vector<QVariant> tecleado;
  for (int i = 0; i < IbdPac.FieldCount(); ++i) tecleado.push_back(IbdPac.Fields(i).AsVariant());
  const QVariant historia = IbdVisitas.FieldByName("HISTORIA").AsVariant();
  // Both post events wait until the visit is written too: the patient's would drop a nameless patient.
  const db::DataSet::Event pacGuardado = IbdPac.AfterPost, visitaGuardada = IbdVisitas.AfterPost;
  IbdPac.AfterPost = nullptr;
  IbdVisitas.AfterPost = nullptr;
  QString fallo;
  // Patient and visit are posted in one unit; the visit is put into edit if needed and takes the
  // new history.
  const bool ok = MainUnit(
      [&] {
        IbdPac.Post();
        if (IbdVisitas.State() == db::DsState::Browse) IbdVisitas.Edit();
        IbdVisitas.FieldByName("HISTORIA").SetInt(IbdPac.FieldByName("HISTORIA").AsInt());
        IbdVisitas.Post();
      },
      &fallo);
  // The events are restored first. On success only the visit's AfterPost is run again; the
  // patient's is not.
  IbdPac.AfterPost = pacGuardado;
  IbdVisitas.AfterPost = visitaGuardada;
  if (ok) {
    if (visitaGuardada) visitaGuardada(IbdVisitas);
    return true;
  }
  try {
    // If the patient left insert, its post was undone together with the unit, so the set is
    // reopened empty and the typed values go into a new row for another try.
    if (IbdPac.State() != db::DsState::Insert) {  // posted, then undone with the visit
      AbrePaciente(0);
      IbdPac.Append();
      for (int i = 0; i < IbdPac.FieldCount(); ++i)
        if (!IbdPac.Fields(i).IsCalculated()) IbdPac.Fields(i).SetValue(tecleado[size_t(i)]);
    }
    // The visit gets back the history it had before.
    if (IbdVisitas.State() == db::DsState::Edit) IbdVisitas.FieldByName("HISTORIA").SetValue(historia);
  } catch (const std::exception& e) {
    fallo += QLatin1Char('\n') + ErrorText(e);
  }
  if (error) *error = fallo;
  return false;
}

bool Tdmv::CandidatosPacienteNuevo(int historia, const QString& email, QString* error) {
  const QString e = email.trimmed();
  // Only for a patient without a history and with an email; true when active patients that have
  // not asked for cancellation share that email.
  if (historia != 0 || e.isEmpty()) return false;
  try {
    return OpenDataSet(IbqCandidatos,
                       QStringLiteral("select * from pacientes where email=? and (desactivado is null or desactivado='N')"
                                      " and (lopdno is null or lopdno='N') order by historia"),
                       {e});
  } catch (const std::exception& ex) {
    Falla(error, ex);
    return false;
  }
}

// ---------------------------------------------------------------------------------------------
// Recent patients and switches

namespace {
// For example, 3 gives "VisitasHistpax03"; the two digits keep the keys sorted correctly by
// opcion.
QString ClaveReciente(int n) { return QStringLiteral("VisitasHistpax%1").arg(n, 2, 10, QLatin1Char('0')); }
}  // namespace

std::vector<int> Tdmv::CargaHistoriasRecientes() {
  std::vector<int> h;
  db::Query q(Tdm->Ibt, QStringLiteral("select valori from config2 where usu=? and opcion like 'VisitasHistpax%' "
                                       "order by opcion"));
  q.Bind(0, UsuarioId());
  for (q.Open(); !q.Eof(); q.Next()) {
    const int v = q.Fields(0).AsInt();
    // Zeros, duplicates and entries beyond kMaxRecientes are dropped, keeping the key order.
    if (v != 0 && std::find(h.begin(), h.end(), v) == h.end() && int(h.size()) < kMaxRecientes) h.push_back(v);
  }
  return h;
}

void Tdmv::AnadeHistoriaReciente(std::vector<int>& historias, int historia) {
  // The history moves to the front, an earlier occurrence is removed, and the list is cut to
  // kMaxRecientes.
  historias.erase(std::remove(historias.begin(), historias.end(), historia), historias.end());
  historias.insert(historias.begin(), historia);
  if (int(historias.size()) > kMaxRecientes) historias.resize(kMaxRecientes);
}

bool Tdmv::GuardaHistoriasRecientes(const std::vector<int>& historias, QString* error) {
  try {
    db::UnitOfWork unit(Tdm->Ibt);
    int n = 0;
    for (int h : historias)
      if (n < kMaxRecientes) Tdm->SaveCfgInt(ClaveReciente(++n), h, UsuarioId());
    // Keys left from a longer list are emptied, so they do not come back.
    db::Query q(Tdm->Ibt, QStringLiteral("select opcion from config2 where usu=? and opcion like 'VisitasHistpax%'"));
    q.Bind(0, UsuarioId());
    QStringList viejas;
    for (q.Open(); !q.Eof(); q.Next()) viejas << q.Fields(0).AsString();
    q.Close();
    for (const QString& k : viejas) {
      bool ok = false;
      // k.mid(14) is the number after the 14-character "VisitasHistpax". A key with a larger
      // number or a suffix that does not parse is set to 0, which CargaHistoriasRecientes skips.
      const int i = k.mid(14).toInt(&ok);
      if (!ok || i > n) Tdm->SaveCfgInt(k, 0, UsuarioId());
    }
    // All the writes are committed together.
    unit.Commit();
    return true;
  } catch (const std::exception& e) {
    return Falla(error, e);
  }
}

QString Tdmv::TextoHistoriaReciente(int historia) {
  const FiltroHistoria f = BuscaHistoria(historia);
  // A history that does not exist shows "PACIENTE NO ENCONTRADO".
  return f.existe ? f.etiqueta : QStringLiteral("PACIENTE NO ENCONTRADO");
}

Tdmv::Interruptores Tdmv::CargaInterruptores() {
  const int u = UsuarioId();
  Interruptores i;
  // Each switch is on only when stored as 1; the default is 0.
  i.soloHoy = Tdm->LoadCfgInt(QStringLiteral("VisitasSoloHoy"), 0, u, true) == 1;
  i.ordenarHora = Tdm->LoadCfgInt(QStringLiteral("VisitasOrdenarHora"), 0, u, true) == 1;
  i.soloMisVisitas = Tdm->LoadCfgInt(QStringLiteral("VisitasSoloMisVisitas"), 0, u, true) == 1;
  i.cbCieIconos = Tdm->LoadCfgInt(QStringLiteral("VisitasCbCieIconos"), 0, u, true) == 1;
  return i;
}

void Tdmv::GuardaInterruptores(const Interruptores& i) {
  const int u = UsuarioId();
  Tdm->SaveCfgInt(QStringLiteral("VisitasSoloHoy"), i.soloHoy ? 1 : 0, u);
  Tdm->SaveCfgInt(QStringLiteral("VisitasOrdenarHora"), i.ordenarHora ? 1 : 0, u);
  Tdm->SaveCfgInt(QStringLiteral("VisitasSoloMisVisitas"), i.soloMisVisitas ? 1 : 0, u);
  Tdm->SaveCfgInt(QStringLiteral("VisitasCbCieIconos"), i.cbCieIconos ? 1 : 0, u);
}
