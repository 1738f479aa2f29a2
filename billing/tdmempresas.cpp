/*
 * Keeps the list of invoicing companies (EMPRESAS) in the dataset Ibds on the main transaction,
 * and handles what hangs off each row: the default-company flag, the IRPF switch and the invoice
 * series, whose numbers live in database generators named by Tdmf::NombreGenerador. Saving goes
 * through PostMain or EscribePrincipal; then Cargar reads the list again and the cursor goes back
 * to the saved ID. Generators are created and dropped in short DDL transactions of their own,
 * apart from the row updates that use them. Deleting a company runs through CommitDosBases over
 * the main and documents databases, and its generators are dropped only once the row is gone.
 */
#include "billing/tdmempresas.h"

#include "billing/escritura.h"

#include "billing/tdmf.h"
#include "core/db/query.h"
#include "core/db/unitofwork.h"
#include "core/dbhelpers.h"
#include "core/guard.h"
#include "core/tdm.h"
#include "core/texthelpers.h"
#include "core/twophase.h"

// The ID is read after the post, so a key that a BeforePost handler fills in on insert is the one
// searched for after the reload.
bool GuardaYRelee(db::DataSet& ds, const std::function<void()>& cargar, QString* error) {
  if (!PostMain(ds, QStringLiteral("ID"), error)) return false;
  const QVariant id = ds.FieldByName("ID").AsVariant();
  cargar();
  if (!ds.Locate(QStringLiteral("ID"), id)) ds.First();
  return true;
}

// Runs each count on one reused query with id as its only parameter. For counts {3, 0} the text is
// "Hay 3 <que> que utilizan este <de>\n" followed by the closing sentence; for {0, 0} it stays
// empty.
QString TextoUsos(std::initializer_list<CuentaUso> cuentas, int id, const QString& de) {
  QString texto;
  db::Query q(Tdm->Ibt);
  for (const CuentaUso& c : cuentas) {
    ExecSql(q, QString::fromLatin1(c.sql), {id});
    if (const int n = q.Fields(0).AsInt(); n > 0)
      texto += QStringLiteral("Hay %1 %2 que utilizan este %3\n").arg(n).arg(QLatin1String(c.que), de);
  }
  if (!texto.isEmpty()) texto += QStringLiteral("Por lo tanto no se puede eliminar.");
  return texto;
}

TdmEmpresas::TdmEmpresas() : Ibds(Tdm->Ibt, "EMPRESAS", "ID") {
  // Runs at every post of the list. The name is stored trimmed, and a new row without an ID gets
  // the next IDEMPRESAS value, so Nuevo and Guardar never set the key themselves.
  Ibds.BeforePost = [](db::DataSet& ds) {
    ds.FieldByName("NOMBRE").SetString(ds.FieldByName("NOMBRE").AsString().trimmed());
    if (ds.State() == db::DsState::Insert && ds.FieldByName("ID").IsNull())
      ds.FieldByName("ID").SetInt(db::GenId(Tdm->Ibt, "IDEMPRESAS"));
  };
}

void TdmEmpresas::Cargar() { OpenDataSet(Ibds, QStringLiteral("select * from empresas order by nombre")); }

// Sets the defaults of a new company: not the default one, and IRPF off at 0%. Nothing is written
// until the row is posted.
void TdmEmpresas::Nuevo() {
  Ibds.Append();
  Ibds.FieldByName("COLORI").SetInt(15780518);
  Ibds.FieldByName("PREDETERMINADA").SetString(QStringLiteral("N"));
  Ibds.FieldByName("IRPFSW").SetString(QStringLiteral("N"));
  Ibds.FieldByName("IRPFPOR").SetInt(0);
}

bool TdmEmpresas::ArreglaIrpf(QString* error) {
  const QString v = Ibds.FieldByName("IRPFSW").AsString();
  if (v == QLatin1String("S") || v == QLatin1String("N")) return true;
  // Only a browsing row needs Edit; a row already in Insert or Edit is changed as it is.
  if (Ibds.State() == db::DsState::Browse) Ibds.Edit();
  Ibds.FieldByName("IRPFSW").SetString(QStringLiteral("N"));
  // A row still in Insert is not posted here, which leaves it to Guardar; an existing row is
  // posted at once.
  return Ibds.State() == db::DsState::Insert || PostMain(Ibds, QStringLiteral("ID"), error);
}

bool TdmEmpresas::Guardar(bool predeterminada, QString* error, bool* cambioPredeterminada) {
  if (cambioPredeterminada) *cambioPredeterminada = false;
  if (Ibds.FieldByName("NOMBRE").AsString().trimmed().isEmpty()) {
    if (error) *error = QStringLiteral("Debe introducir un nombre");
    return false;
  }
  // This runs only after the name check, so an empty or blank name returns false with the row
  // unposted and its flag untouched.
  if (Ibds.State() == db::DsState::Browse) Ibds.Edit();
  Ibds.FieldByName("PREDETERMINADA").SetString(predeterminada ? QStringLiteral("S") : QStringLiteral("N"));
  bool otra = false;
  const bool ok = EscribePrincipal(
      [&] {
        if (predeterminada) {
          db::Query q(Tdm->Ibt);
          // Clears the flag of every other default company in the same EscribePrincipal call as
          // the post. A new row has no ID until BeforePost runs inside Post, so 0 is bound; since
          // IDs come from the generator, no row is excluded.
          ExecSql(q, QStringLiteral("update empresas set predeterminada='N' where predeterminada='S' and id<>?"),
                  {Ibds.FieldByName("ID").IsNull() ? 0 : Ibds.FieldByName("ID").AsInt()});
          // True when at least one other company lost the flag. It is copied to
          // *cambioPredeterminada only after the write succeeds.
          otra = q.RowsAffected() > 0;
        }
        Ibds.Post();
      },
      error);
  if (!ok) return false;
  if (cambioPredeterminada) *cambioPredeterminada = otra;
  // Read after the post, so a new row's generated ID is found again after Cargar.
  const QVariant id = Ibds.FieldByName("ID").AsVariant();
  Cargar();
  Ibds.Locate(QStringLiteral("ID"), id);
  return true;
}

bool TdmEmpresas::GuardaPendiente(QString* error) {
  // Only an Edit is posted; Browse and Insert return true without writing.
  return Ibds.State() != db::DsState::Edit || PostMain(Ibds, QStringLiteral("ID"), error);
}

void TdmEmpresas::Termina() {
  CommitMain();
  CommitDocs();
}

int TdmEmpresas::CuentaDocumentos(int id) {
  db::Query q(Tdm->IbtDoc);
  // Returns 0 when ExecSql reports no row.
  return ExecSql(q, QStringLiteral("select count(*) from documentos where tipo='EMP' and idtipo1=?"), {id})
             ? q.Fields(0).AsInt()
             : 0;
}

TdmEmpresas::InfoSerie TdmEmpresas::Serie(int id) {
  InfoSerie s;
  db::Query q(Tdm->Ibt);
  // Returns an empty InfoSerie with counters at 0 when the company is not found or its series is
  // blank.
  if (!ExecSql(q, QStringLiteral("select serie from empresas where id=?"), {id})) return s;
  s.serie = q.Fields(0).AsString().trimmed();
  if (s.serie.isEmpty()) return s;
  // Each counter is 0 when its generator does not exist. For a stored series outside its pattern,
  // NombreGenerador throws db::Error, and the throw is not caught here.
  s.ultima = Tdmf::ValorGenerador(Tdm->Ibt, id, s.serie);
  s.ultimaR = Tdmf::ValorGenerador(Tdm->Ibt, id, s.serie, true);
  return s;
}

bool TdmEmpresas::SerieUsada(int id, const QString& serie) {
  return Tdmf::ExisteGenerador(Tdm->Ibt, Tdmf::NombreGenerador(id, serie));
}

bool TdmEmpresas::PonerSerie(int id, const QString& serie, QString* error) {
  const QString rechazo = Tdmf::CompruebaSerieNueva(serie);
  // CompruebaSerieNueva accepts an empty string, so emptiness is tested on its own, and *error is
  // then left empty. "A1" passes; "A1R" and "ABCDEF" are refused with their reason.
  if (serie.isEmpty() || !rechazo.isEmpty()) {
    if (error) *error = rechazo;
    return false;
  }
  return Try(error, [&] {
    const QString g = Tdmf::NombreGenerador(id, serie), gr = Tdmf::NombreGenerador(id, serie, true);
    // Only the ordinary generator decides whether the series is new. The corrective one is created
    // alongside it only when it is missing too.
    const bool nueva = !Tdmf::ExisteGenerador(Tdm->Ibt, g);
    // The generators are created by a transaction of their own: the engine makes them at its commit.
    if (nueva) {
      db::Transaction ddl(Tdm->Ibdb, db::TxMode::ReadCommitted);
      db::Query q(ddl);
      ExecSql(q, QStringLiteral("create sequence %1").arg(g));
      if (!Tdmf::ExisteGenerador(ddl, gr)) ExecSql(q, QStringLiteral("create sequence %1").arg(gr));
      ddl.Commit();
    }
    db::InUnit(Tdm->Ibt, [&] {
      db::Query q(Tdm->Ibt);
      ExecSql(q, QStringLiteral("update empresas set serie=? where id=?"), {serie, id});
      // No row updated means the company is gone, and this is reported as a conflict.
      if (q.RowsAffected() != 1) throw db::ConflictError();
    });
    // Refreshed so the list shows the new SERIE.
    if (Ibds.Active()) Ibds.Refresh();
  });
}

void TdmEmpresas::Ajusta(const QString& generador, qint64 valor) {
  // gen_id adds its second argument, so adding valor minus the current value leaves the generator
  // at valor: at 40 with valor 25, it adds -15 and ends at 25. The generator name is written into
  // the SQL text because it cannot be bound.
  db::Query q(Tdm->Ibt, QStringLiteral("select gen_id(%1, cast(? as bigint) - gen_id(%1, 0)) from rdb$database").arg(generador));
  q.Bind(0, valor);
  q.Open();
}

bool TdmEmpresas::CambiarContadores(int id, qint64 ultima, qint64 ultimaR, QString* error) {
  return Try(error, [&] {
    // With no series set, NombreGenerador throws for the empty series and Try turns that into
    // *error, so no generator is touched.
    const QString serie = Serie(id).serie;
    Ajusta(Tdmf::NombreGenerador(id, serie), ultima);
    Ajusta(Tdmf::NombreGenerador(id, serie, true), ultimaR);
  });
}

bool TdmEmpresas::ArreglarContadores(int id, QString* error) {
  return Try(error, [&] {
    const QString serie = Serie(id).serie;
    db::Query q(Tdm->Ibt);
    for (const bool r : {false, true}) {
      const QString g = Tdmf::NombreGenerador(id, serie, r);
      // Takes the highest stored number of serie, then of serie+"R", over every company's
      // invoices, and sets each generator to it, so the next issue takes the following number. n
      // is 0 when ExecSql reports no row.
      const qint64 n = ExecSql(q, QStringLiteral("select max(factura) from fracab where serie=?"),
                               {r ? serie + QLatin1Char('R') : serie})
                           ? q.Fields(0).AsInt64()
                           : 0;
      Ajusta(g, n);
    }
  });
}

std::vector<TdmEmpresas::SerieUsadaRow> TdmEmpresas::SeriesUsadas(int id) {
  std::vector<SerieUsadaRow> out;
  // Each generator name is "FRA", the 6-digit id, then the series, so the series starts at
  // position 9. For company 42, the names FRA000042A and FRA000042AR give rows "A" and "AR", and
  // the corrective series is listed as a series of its own.
  const QString prefijo = QStringLiteral("FRA") + IntToStrZero(id, 6);
  db::Query g(Tdm->Ibt), q(Tdm->Ibt);
  OpenQuery(g, QStringLiteral("select rdb$generator_name from rdb$generators where rdb$generator_name starting with ? "
                              "order by rdb$generator_name"),
            {prefijo});
  for (; !g.Eof(); g.Next()) {
    SerieUsadaRow r;
    // Trimmed because the system table pads generator names with spaces.
    r.serie = g.Fields(0).AsString().trimmed().mid(9, 6);
    if (!Tdmf::SerieSegura(r.serie)) continue;  // not one of ours
    const QString nombre = prefijo + r.serie;
    ExecSql(q, QStringLiteral("select gen_id(%1,0) from rdb$database").arg(nombre));
    r.ultima = q.Fields(0).AsInt64();
    // Gets the date of the invoice that carries the generator's current number. fecha stays
    // invalid when there is none, as for a generator still at 0.
    if (ExecSql(q, QStringLiteral("select fecha from fracab where serie=? and factura=?"), {r.serie, r.ultima}))
      r.fecha = q.Fields(0).AsDateTime();
    out.push_back(r);
  }
  return out;
}

QString TdmEmpresas::CompruebaBorrar(int id) {
  db::Query q(Tdm->Ibt);
  ExecSql(q, QStringLiteral("select count(*) from fracab where idempresa=?"), {id});
  if (const int n = q.Fields(0).AsInt(); n > 0)
    return QStringLiteral("Hay %1 facturas de esta empresa/profesional\n\ny por lo tanto no se puede eliminar").arg(n);
  // Checked only when no invoice uses the company; idfra=0 marks service lines not yet invoiced.
  ExecSql(q, QStringLiteral("select count(*) from fralin where idempresa=? and idfra=0"), {id});
  if (const int n = q.Fields(0).AsInt(); n > 0)
    return QStringLiteral("Hay %1 servicios para facturar en esta empresa/profesional\n\ny por lo tanto no se puede eliminar.")
        .arg(n);
  return {};
}

bool TdmEmpresas::Eliminar(int id, QString* error) {
  QString rechazo;
  std::vector<QString> generadores;
  // The generator names are collected before the delete, while the company still exists. Each
  // listed series, corrective ones included, maps to one generator.
  for (const SerieUsadaRow& s : SeriesUsadas(id)) generadores.push_back(Tdmf::NombreGenerador(id, s.serie));
  const DosBases r = CommitDosBases(
      [&] {
        db::Query q(Tdm->IbtDoc);
        ExecSql(q, QStringLiteral("delete from documentos where tipo='EMP' and idtipo1=?"), {id});
      },
      [&] {
        rechazo = CompruebaBorrar(id);  // again, inside the delete's transaction
        if (!rechazo.isEmpty()) return false;
        db::Query q(Tdm->Ibt);
        ExecSql(q, QStringLiteral("delete from empresas where id=?"), {id});
        return q.RowsAffected() == 1;
      },
      nullptr, error);
  // With Cancelado, an empty rechazo means the recheck passed but the delete matched no row, so
  // the company had already been removed.
  if (r == DosBases::Cancelado && error) *error = rechazo.isEmpty() ? QStringLiteral("La empresa ya no existe.") : rechazo;
  // FalloDocumentosTrasPrincipal still means the company row was deleted, so its generators are
  // dropped too; the function then returns false.
  if (r != DosBases::Hecho && r != DosBases::FalloDocumentosTrasPrincipal) return false;
  // The company is gone: its generators go with it (the engine keeps sequences out of transactions).
  const bool ok = Try(error, [&] {
    db::Transaction ddl(Tdm->Ibdb, db::TxMode::ReadCommitted);
    db::Query q(ddl);
    for (const QString& g : generadores) ExecSql(q, QStringLiteral("drop sequence %1").arg(g));
    ddl.Commit();
  });
  if (Ibds.Active()) Cargar();
  return ok && r == DosBases::Hecho;
}
