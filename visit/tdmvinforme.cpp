// The visit data module's report paragraphs: adding, deleting, recovering, the allergy view, text
// keys, templates and the per-user choice of paragraph types.
#include <algorithm>
#include <stdexcept>

#include "core/db/query.h"
#include "core/db/unitofwork.h"
#include "core/dbhelpers.h"
#include "core/imagehelpers.h"
#include "core/richtext/rtf.h"
#include "core/tdm.h"
#include "core/tkllog.h"
#include "visit/tdmv.h"

namespace {

// Shared tail of the catch blocks: copies the message when error is given and returns false, so a
// handler can return its result directly.
bool Falla(QString* error, const std::exception& e) {
  if (error) *error = QString::fromUtf8(e.what());
  return false;
}

// At least one line that is not blank.
bool TieneTexto(const QByteArray& memo) {
  // The raw check avoids converting RTF when the memo is only whitespace.
  if (memo.trimmed().isEmpty()) return false;
  return !RtfPlainText(memo).trimmed().isEmpty();
}

// Action codes written to klLog for the report tab and for each deleted paragraph.
constexpr int kAccionPestanaInforme = 6;
constexpr int kAccionBorrarParrafo = 15;

}  // namespace

// Opens the catalogs: paragraphs with id above 0, report layouts and print layouts.
// ParrafosAlergia and ObjetosPersonalizables read IbqPar afterwards.
bool Tdmv::CargaCatalogo(QString* error) {
  try {
    OpenDataSet(IbqPar, QStringLiteral("select * from parrafos where id>0 order by nombre"));
    OpenDataSet(IbqCabInf, QStringLiteral("select * from informescab order by nombre"));
    OpenDataSet(IbqImpresosc, QStringLiteral("select * from impresoscab order by nombre"));
    return true;
  } catch (const std::exception& e) {
    return Falla(error, e);
  }
}

// Keeps idInforme only when it is above 1 and exists; otherwise 1. For example 0 gives 1, and a
// deleted 7 gives 1.
int Tdmv::InformePredeterminado(int idInforme) {
  if (idInforme <= 1) return 1;
  db::Query q(Tdm->Ibt);
  return ExecSql(q, QStringLiteral("select id from informescab where id=?"), {idInforme}) ? idInforme : 1;
}

// Ids the user has hidden for objects of tipo, read from personalizado.IDOBJ. Unlike most methods
// here, a database exception reaches the caller.
std::set<int> Tdmv::Ocultos(int usuario, const QString& tipo) {
  std::set<int> ids;
  OpenDataSet(IbqPersonalizado, QStringLiteral("select * from personalizado where idmed=? and tipo=?"), {usuario, tipo});
  const int f = IbqPersonalizado.FieldIndex(QStringLiteral("IDOBJ"));
  for (int r = 0; r < IbqPersonalizado.RecordCount(); ++r) ids.insert(IbqPersonalizado.RowValue(r, f).toInt());
  return ids;
}

std::vector<Tdmv::ParrafoAlergia> Tdmv::ParrafosAlergia() {
  std::vector<ParrafoAlergia> v;
  // Empty until CargaCatalogo or ObjetosPersonalizables("PAR") has opened IbqPar.
  if (!IbqPar.Active()) return v;
  const int fid = IbqPar.FieldIndex(QStringLiteral("ID")), fnom = IbqPar.FieldIndex(QStringLiteral("NOMBRE")),
            faler = IbqPar.FieldIndex(QStringLiteral("ALER"));
  for (int r = 0; r < IbqPar.RecordCount(); ++r)
    if (IbqPar.RowValue(r, faler).toString() == QLatin1String("S"))
      v.push_back({IbqPar.RowValue(r, fid).toInt(), IbqPar.RowValue(r, fnom).toString().trimmed()});
  return v;
}

// Opens the visit's results in IbdResul, in id order; the add, delete, toggle and template methods
// work on this dataset and its current row.
bool Tdmv::AbreParrafos(int visita, QString* error) {
  try {
    OpenDataSet(IbdResul, QStringLiteral("select * from resultados where visita=? order by id"), {visita});
    return true;
  } catch (const std::exception& e) {
    return Falla(error, e);
  }
}

// The patient's most recent visit by date other than visita, or 0 when there is none.
int Tdmv::UltimaOtraVisita(int historia, int visita) {
  db::Query q(Tdm->Ibt);
  return ExecSql(q, QStringLiteral("select id from visitas where historia=? and id<>? order by fecha desc rows 1"),
                 {historia, visita})
             ? q.Fields(0).AsInt()
             : 0;
}

// Adds paragraph to the visit in IbdResul, which AbreParrafos must have opened. resultado says
// NoExiste (not in the catalog, or id 0 or below), YaEstaba (already in the visit), or Vacio,
// Recuperado or PorDefecto for where the text came from. Only an exception returns false.
bool Tdmv::AnadeParrafo(int visita, int historia, int parrafo, Anadido* resultado, QString* error) {
  *resultado = Anadido::NoExiste;
  try {
    db::Query cat(Tdm->Ibt);
    if (!ExecSql(cat, QStringLiteral("select recupera,memo from parrafos where id=? and id>0"), {parrafo})) return true;
    const bool recupera = cat.Fields(0).AsString() == QLatin1String("S");
    const QByteArray porDefecto = cat.Fields(1).AsBytes();
    cat.Close();
    // The duplicate check looks only at the rows loaded in IbdResul, and on a match it moves the
    // cursor to that row.
    if (IbdResul.Locate(QStringLiteral("PARRAFO"), parrafo)) {
      *resultado = Anadido::YaEstaba;
      return true;
    }
    // The row is saved empty in its own unit; the text goes in a second unit, so if that one fails
    // the empty paragraph stays.
    db::UnitOfWork unit(Tdm->Ibt);
    IbdResul.Append();
    IbdResul.FieldByName("VISITA").SetInt(visita);
    IbdResul.FieldByName("MEDICO").SetInt(UsuarioId());
    IbdResul.FieldByName("PARRAFO").SetInt(parrafo);
    IbdResul.FieldByName("FECHA").SetDateTime(Ahora());
    IbdResul.FieldByName("ACTIVO").SetString(QStringLiteral("S"));
    IbdResul.Post();
    unit.Commit();
    *resultado = Anadido::Vacio;
    QByteArray texto;
    if (recupera) {
      // Copies the memo of the same paragraph from the patient's latest other visit, even an empty
      // one; Recuperado then blocks the default text.
      if (const int otra = UltimaOtraVisita(historia, visita); otra != 0) {
        db::Query q(Tdm->Ibt);
        if (ExecSql(q, QStringLiteral("select memo from resultados where visita=? and parrafo=?"), {otra, parrafo})) {
          texto = q.Fields(0).AsBytes();
          *resultado = Anadido::Recuperado;
        }
      }
    }
    // The catalog's default text is used only when nothing was recovered and it has a non-blank
    // line.
    if (*resultado == Anadido::Vacio && TieneTexto(porDefecto)) {
      texto = porDefecto;
      *resultado = Anadido::PorDefecto;
    }
    // Edit acts on IbdResul's current row, which the code expects to still be the row just posted.
    if (*resultado != Anadido::Vacio)
      db::InUnit(Tdm->Ibt, [&] {
        IbdResul.Edit();
        IbdResul.FieldByName("MEMO").SetBytes(texto);
        IbdResul.Post();
      });
    return true;
  } catch (const std::exception& e) {
    // Drops a pending append or edit so the dataset is back in browse state for later calls.
    if (IbdResul.Active() && IbdResul.State() != db::DsState::Browse) IbdResul.Cancel();
    return Falla(error, e);
  }
}

void Tdmv::LogBorradoParrafo(int historia, int visita, const QString& nombre) {
  // Logging is skipped entirely when there is no klLog.
  if (!klLog) return;
  klLog->Usuario(UsuarioId());
  klLog->Accion(kAccionBorrarParrafo);
  klLog->Comentario(QStringLiteral("HIST=%1 VISITA=%2 PAR=%3").arg(historia).arg(visita).arg(nombre));
  klLog->Post();
}

void Tdmv::LogPestanaInforme(int historia, int visita) {
  if (!klLog) return;
  klLog->Usuario(UsuarioId());
  klLog->Accion(kAccionPestanaInforme);
  klLog->Comentario(QStringLiteral("HIST=%1 VISITA=%2").arg(historia).arg(visita));
  klLog->Post();
}

// Deletes IbdResul's current row after discarding its pending edits. The name is read before the
// delete because the row is gone afterwards. An empty or closed dataset is a success with nothing
// done.
bool Tdmv::BorraParrafo(int historia, int visita, QString* error) {
  try {
    if (!IbdResul.Active() || IbdResul.IsEmpty()) return true;
    if (IbdResul.State() != db::DsState::Browse) IbdResul.Cancel();
    const QString nombre = IbdResul.FieldByName("CALCPAR").AsString();
    db::InUnit(Tdm->Ibt, [this] { IbdResul.Delete(); });
    LogBorradoParrafo(historia, visita, nombre);
    return true;
  } catch (const std::exception& e) {
    return Falla(error, e);
  }
}

// Deletes every row of IbdResul that is not CALCBLOQUEADO, counting both kinds. For example 5 rows
// with 2 locked gives borrados 3 and saltados 2. Each delete has its own unit, so after an
// exception earlier deletions stay.
bool Tdmv::BorraTodosParrafos(int historia, int visita, int* borrados, int* saltados, QString* error) {
  *borrados = *saltados = 0;
  try {
    if (!IbdResul.Active()) return true;
    if (IbdResul.State() != db::DsState::Browse) IbdResul.Cancel();
    // Ids are collected first because deleting while walking by row index would shift the rows
    // still to visit.
    std::vector<QVariant> libres;
    const int fid = IbdResul.FieldIndex(QStringLiteral("ID")), fb = IbdResul.FieldIndex(QStringLiteral("CALCBLOQUEADO"));
    for (int r = 0; r < IbdResul.RecordCount(); ++r) {
      if (IbdResul.RowValue(r, fb).toBool())
        ++*saltados;
      else
        libres.push_back(IbdResul.RowValue(r, fid));
    }
    for (const QVariant& id : libres) {
      // A row missing by id is skipped without counting.
      if (!IbdResul.Locate(QStringLiteral("ID"), id)) continue;
      const QString nombre = IbdResul.FieldByName("CALCPAR").AsString();
      db::InUnit(Tdm->Ibt, [this] { IbdResul.Delete(); });
      LogBorradoParrafo(historia, visita, nombre);
      ++*borrados;
    }
    if (!IbdResul.IsEmpty()) IbdResul.First();
    return true;
  } catch (const std::exception& e) {
    return Falla(error, e);
  }
}

// Flips ACTIVO on the current row: "S" becomes "N" and any other value becomes "S".
bool Tdmv::ActivaDesactivaParrafo(QString* error) {
  try {
    if (!IbdResul.Active() || IbdResul.IsEmpty()) return true;
    db::InUnit(Tdm->Ibt, [this] {
      if (IbdResul.State() == db::DsState::Browse) IbdResul.Edit();
      db::DsField f = IbdResul.FieldByName("ACTIVO");
      f.SetString(f.AsString() == QLatin1String("S") ? QStringLiteral("N") : QStringLiteral("S"));
      IbdResul.Post();
    });
    return true;
  } catch (const std::exception& e) {
    if (IbdResul.Active() && IbdResul.State() != db::DsState::Browse) IbdResul.Cancel();
    return Falla(error, e);
  }
}

// Copies every result of visit desde into visita under medico, stamped with the current time.
// Pending edits in IbdResul are posted first. On failure IbdResul is reopened to drop appended
// rows that were not saved, and MainUnit's message is returned.
bool Tdmv::RecuperaParrafos(int desde, int visita, int medico, QString* error) {
  try {
    if (IbdResul.Active() && IbdResul.State() != db::DsState::Browse) db::InUnit(Tdm->Ibt, [this] { IbdResul.Post(); });
    // All source rows are read into memory and the query closed before any row is written.
    db::Query q(Tdm->Ibt, QStringLiteral("select parrafo,activo,memo from resultados where visita=? order by id"));
    q.Bind(0, desde);
    struct Fila {
      QVariant parrafo, activo;
      QByteArray memo;
    };
    std::vector<Fila> filas;
    for (q.Open(); !q.Eof(); q.Next())
      filas.push_back({q.Fields(0).AsVariant(), q.Fields(1).AsVariant(), q.Fields(2).AsBytes()});
    q.Close();
    // All the paragraphs or none: a recovery stopped half-way would be repeated in full.
    QString fallo;
    const bool ok = MainUnit(
        [&] {
          for (const Fila& f : filas) {
            IbdResul.Append();
            IbdResul.FieldByName("VISITA").SetInt(visita);
            IbdResul.FieldByName("MEDICO").SetInt(medico);
            IbdResul.FieldByName("PARRAFO").SetValue(f.parrafo);
            IbdResul.FieldByName("FECHA").SetDateTime(Ahora());
            IbdResul.FieldByName("ACTIVO").SetValue(f.activo);
            // An empty source memo leaves MEMO unset on the copy.
            if (!f.memo.isEmpty()) IbdResul.FieldByName("MEMO").SetBytes(f.memo);
            IbdResul.Post();
          }
        },
        &fallo);
    if (!ok) {
      if (IbdResul.State() != db::DsState::Browse) IbdResul.Cancel();
      AbreParrafos(visita, nullptr);
      if (error) *error = fallo;
      return false;
    }
    return AbreParrafos(visita, error);
  } catch (const std::exception& e) {
    if (IbdResul.Active() && IbdResul.State() != db::DsState::Browse) IbdResul.Cancel();
    return Falla(error, e);
  }
}

// Fills CdsAler with the name and memo of each allergy paragraph present in visita. When none is
// found, or visita is 0, it uses the patient's latest other visit instead. CdsAler is cleared even
// if loading then fails.
bool Tdmv::CargaAlergias(int visita, int historia, const std::vector<ParrafoAlergia>& alergias, QString* error) {
  CdsAler.Clear();
  try {
    const auto desde = [&](int v) {
      db::Query q(Tdm->Ibt, QStringLiteral("select memo from resultados where visita=? and parrafo=? order by id"));
      for (const ParrafoAlergia& a : alergias) {
        q.Bind(0, v);
        q.Bind(1, a.id);
        q.Open();
        // Only the first result by id of each paragraph is taken.
        if (!q.Eof()) {
          const int r = CdsAler.Append();
          CdsAler.SetValue(r, QStringLiteral("NOMBRE"), a.nombre);
          CdsAler.SetValue(r, QStringLiteral("MEMO"), q.Fields(0).AsBytes());
        }
        q.Close();
      }
    };
    if (visita != 0) desde(visita);
    if (CdsAler.IsEmpty())
      if (const int otra = UltimaOtraVisita(historia, visita); otra != 0) desde(otra);
    return true;
  } catch (const std::exception& e) {
    return Falla(error, e);
  }
}

int Tdmv::CuentaParrafosCatalogo() {
  db::Query q(Tdm->Ibt);
  return ExecSql(q, QStringLiteral("select count(*) from parrafos where id>0")) ? q.Fields(0).AsInt() : 0;
}

// Paragraph ids of the report in their orden; empty when the report has no lines or the query
// finds none.
std::vector<int> Tdmv::ParrafosInforme(int idInforme) {
  std::vector<int> v;
  db::Query q(Tdm->Ibt);
  for (ExecSql(q, QStringLiteral("select parrafo from informeslin where idcab=? order by orden"), {idInforme});
       !q.Eof(); q.Next())
    v.push_back(q.Fields(0).AsInt());
  return v;
}

// Returns IbqPar for "PAR" and IbqHistclicab for any other tipo, opening it only when it is
// closed.
db::DataSet& Tdmv::ObjetosPersonalizables(const QString& tipo) {
  const bool par = tipo == QLatin1String("PAR");
  db::DataSet& q = par ? IbqPar : IbqHistclicab;
  if (!q.Active())
    OpenDataSet(q, par ? QStringLiteral("select * from parrafos where id>0 order by nombre")
                       : QStringLiteral("select * from histclicab order by nombre"));
  return q;
}

int Tdmv::CuentaRecetas(int visita) {
  db::Query q(Tdm->Ibt);
  return ExecSql(q, QStringLiteral("select count(*) as numreg from recetas where idvisita=?"), {visita})
             ? q.Fields(0).AsInt()
             : 0;
}

// Loads the user's text keys into IbqTeclastxt, which TextoTecla searches.
bool Tdmv::CargaTeclas(int usuario, QString* error) {
  try {
    OpenDataSet(IbqTeclastxt, QStringLiteral("select * from teclastxt2 where idmedico=?"), {usuario});
    return true;
  } catch (const std::exception& e) {
    return Falla(error, e);
  }
}

// Text of the first key whose trimmed TECLA equals tecla ignoring case, so 'a' matches " A". Empty
// when the keys are not loaded or none matches.
QString Tdmv::TextoTecla(QChar tecla) {
  if (!IbqTeclastxt.Active()) return {};
  const int ft = IbqTeclastxt.FieldIndex(QStringLiteral("TECLA")), fx = IbqTeclastxt.FieldIndex(QStringLiteral("TXT"));
  for (int r = 0; r < IbqTeclastxt.RecordCount(); ++r)
    if (IbqTeclastxt.RowValue(r, ft).toString().trimmed().compare(QString(tecla), Qt::CaseInsensitive) == 0)
      return IbqTeclastxt.RowValue(r, fx).toString();
  return {};
}

// Opens the paragraph's templates in order and returns how many there are; TextoPlantilla and
// AnadePlantillaParrafo look rows up in this set.
int Tdmv::AbrePlantillas(int parrafo) {
  OpenDataSet(IbqPlan, QStringLiteral("select * from plantillas where idparrafo=? order by orden"), {parrafo});
  return IbqPlan.RecordCount();
}

QByteArray Tdmv::TextoPlantilla(int id) {
  if (!IbqPlan.Active() || !IbqPlan.Locate(QStringLiteral("ID"), id)) return {};
  return IbqPlan.FieldByName("TEXTO").AsBytes();
}

// Appends the template's text to MEMO of the current IbdResul row and leaves the row in edit state
// without posting. Returns false with no error when a dataset is closed or empty or the template
// is not found.
bool Tdmv::AnadePlantillaParrafo(int idPlantilla, QString* error) {
  try {
    if (!IbdResul.Active() || IbdResul.IsEmpty() || !IbqPlan.Active() || !IbqPlan.Locate(QStringLiteral("ID"), idPlantilla))
      return false;
    if (IbdResul.State() == db::DsState::Browse) IbdResul.Edit();
    AppendDbRichTextToDb(IbqPlan.FieldByName("TEXTO"), IbdResul.FieldByName("MEMO"));
    return true;
  } catch (const std::exception& e) {
    return Falla(error, e);
  }
}

// Replaces the user's personalizado rows of tipo with one per name in desmarcados, matched to
// objetos by name (first match). Names not found are listed in noEncontrados and skipped. The
// delete and the inserts commit together at the end; an exception skips the commit.
bool Tdmv::GuardaPersonalizado(const QString& tipo, int usuario, const std::vector<std::pair<int, QString>>& objetos,
                               const QStringList& desmarcados, QStringList* noEncontrados, QString* error) {
  if (noEncontrados) noEncontrados->clear();
  try {
    db::Transaction tr(Tdm->Ibdb, db::TxMode::Snapshot);
    tr.Start();
    db::Query del(tr, QStringLiteral("delete from personalizado where idmed=? and tipo=?"));
    del.Bind(0, usuario);
    del.Bind(1, tipo);
    del.Execute();
    db::Query ins(tr, QStringLiteral("insert into personalizado (id,tipo,idmed,idobj) values (?,?,?,?)"));
    for (const QString& nombre : desmarcados) {
      const auto it = std::find_if(objetos.begin(), objetos.end(), [&](const auto& o) { return o.second == nombre; });
      if (it == objetos.end()) {
        if (noEncontrados) *noEncontrados << nombre;
        continue;
      }
      // Each inserted row gets a fresh id from the IDPERSONALIZADO generator.
      ins.Bind(0, db::GenId(tr, QStringLiteral("IDPERSONALIZADO")));
      ins.Bind(1, tipo);
      ins.Bind(2, usuario);
      ins.Bind(3, it->first);
      ins.Execute();
    }
    tr.Commit();
    return true;
  } catch (const std::exception& e) {
    return Falla(error, e);
  }
}
