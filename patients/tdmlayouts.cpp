/*
 * Maintains one kind of layout, a named header with an ordered list of paragraph lines, chosen
 * through the kKinds table. TdmLayouts holds three datasets on Tdm->Ibt: the paragraph list, the
 * headers, and the lines of the current header. The constructor's callbacks tie them together, so
 * that moving to another header reloads its lines and each line shows its paragraph's name. Abrir
 * must run first. Nuevo, Renombrar and Eliminar change headers, and Guardar replaces the current
 * header's lines only while the database still holds the lines that were read.
 */
#include "patients/tdmlayouts.h"

#include <QHash>
#include <algorithm>

#include "core/db/unitofwork.h"
#include "core/dbhelpers.h"
#include "core/guard.h"
#include "core/tdm.h"

namespace {

// LayoutKind indexes this table by int(TipoLayout), so its entries must stay in the enum's order.
const TLayoutKind kKinds[] = {
    {TipoLayout::Informes, "TfInformes", "TfInformes2", "INFORMESCAB", "INFORMESLIN", "IDCABINFORMES", "IDLININFORMES",
     QStringLiteral("Informes"),
     QStringLiteral("Los informes le permiten configurar los párrafos y el orden en que se crearán para introducir el "
                    "informe médico."),
     QStringLiteral("Informes"), QStringLiteral("Párrafos del informe seleccionado"),
     QStringLiteral("Párrafos del informe "), 50, true, QStringLiteral("INFORME BASICO"),
     QStringLiteral("El informe básico no se puede eliminar"), QStringLiteral("El informe básico no se puede renombrar"),
     QStringLiteral("¿ Seguro que quiere eliminar el informe "), QStringLiteral("Nuevo Informe"),
     QStringLiteral("Renombrar informe"), QStringLiteral("Modificar este informe"), QStringLiteral("Modificar informe "),
     QStringLiteral("Haga doble clic sobre un párrafo para agregar/quitar. También puede seleccionar y arrastrar."), 0},
    {TipoLayout::Impresos, "TfImpresos", "TfImpresos2", "IMPRESOSCAB", "IMPRESOSLIN", "IDCABIMPRESOS", "IDLINIMPRESOS",
     QStringLiteral("Impresos"),
     QStringLiteral("Los impresos le permiten configurar los párrafos y el orden en que se imprimirán. Sólo se imprimen "
                    "los párrafos que tienen algo escrito, los que están vacíos no se imprimen."),
     QStringLiteral("Impresos"), QStringLiteral("Párrafos del impreso seleccionado"),
     QStringLiteral("Párrafos del impreso "), 50, true, QStringLiteral("IMPRESO BASICO"),
     QStringLiteral("El impreso básico no se puede eliminar."), QStringLiteral("El impreso básico no se puede renombrar"),
     QStringLiteral("¿ Seguro que quiere eliminar el impreso "), QStringLiteral("Nuevo Impreso"),
     QStringLiteral("Renombrar impreso"), QStringLiteral("Modificar este impreso"), QStringLiteral("Modificar impreso "),
     QStringLiteral("Si desea que un párrafo empiece a imprimirse en una nueva página, marque la casilla "
                    "correspondiente.  Haga doble clic sobre un párrafo para agregar/quitar. También puede seleccionar "
                    "y arrastrar."),
     0},
    {TipoLayout::Histcli, "TfHistcli", "TfHistcli2", "HISTCLICAB", "HISTCLILIN", "IDHISTCLICAB", "IDHISTCLILIN",
     QStringLiteral("Historia clínica"),
     QStringLiteral("La historia clínica le permite realizar un resumen de todos los párrafos de un paciente. Puede "
                    "configurar varias historias clínicas. Para introducir o modificar los párrafos de una historia "
                    "clínica, clique en el botón 'Modificar'"),
     QStringLiteral("Historia clínica"), QStringLiteral("Párrafos de la Historia clínica seleccionada"),
     QStringLiteral("Párrafos de la historia clínica "), 80, false, QString(),
     QStringLiteral("La historia clínica básica no se puede eliminar"),
     QStringLiteral("La historia clínica básica no se puede renombrar"),
     QStringLiteral("¿ Seguro que quiere eliminar la historia clínica "), QStringLiteral("Nueva Historias clínica"),
     QStringLiteral("Renombrar Historias clínica"), QStringLiteral("Modificar esta historia clínica"),
     QStringLiteral("Modificar historia clínica "),
     QStringLiteral("Aquí podrá definir los párrafos que forman la historia clínica de un paciente. Además, para cada "
                    "párrafo deberá indicar cuales hay que imprimir: el primero (el más antiguo), el último (el más "
                    "reciente) o todos. Para mover un párrafo puede hacer un doble clic sobre él o arrastrar y soltar."),
     1},
};

const char* const kTipos[] = {"Primero", "Todos", "Ultimo"};

QString Msg(const std::exception& e) { return QString::fromUtf8(e.what()); }

}  // namespace

const TLayoutKind& LayoutKind(TipoLayout t) { return kKinds[int(t)]; }

QString NombreTipoHistcli(int tipo) {
  return tipo >= 1 && tipo <= 3 ? QString::fromLatin1(kTipos[tipo - 1]) : QString();
}

int TipoHistcliDeNombre(const QString& nombre) {
  // An exact, case-sensitive match; returns 0 when the name is none of the three.
  for (int t = 1; t <= 3; ++t)
    if (nombre == QLatin1String(kTipos[t - 1])) return t;
  return 0;
}

TdmLayouts::TdmLayouts(TipoLayout tipo)
    : kind(LayoutKind(tipo)),
      IbdCab(Tdm->Ibt, QString::fromLatin1(kind.cab), "ID"),
      IbdLin(Tdm->Ibt, QString::fromLatin1(kind.lin), "ID"),
      IbqParrafos(Tdm->Ibt) {
  // When recorta is set, the name is stored trimmed. A new row without an ID gets the next value
  // of the kind's header generator before it posts.
  IbdCab.BeforePost = [this](db::DataSet& ds) {
    if (kind.recorta) ds.FieldByName("NOMBRE").SetString(ds.FieldByName("NOMBRE").AsString().trimmed());
    if (ds.State() == db::DsState::Insert && ds.FieldByName("ID").IsNull())
      ds.FieldByName("ID").SetInt(db::GenId(Tdm->Ibt, QString::fromLatin1(kind.genCab)));
  };
  // Moving to another header reloads its lines, but only once the lines or the paragraphs are
  // open.
  IbdCab.AfterScroll = [this](db::DataSet&) {
    if (IbdLin.Active() || IbqParrafos.Active()) AbrirLineas();
  };
  IbdLin.AddCalcField("CALCNOMBRE");
  if (kind.conTipo()) IbdLin.AddCalcField("CALCTIPO");
  // CALCNOMBRE is the name of the paragraph whose ID equals PARRAFO, found by a linear scan of the
  // loaded paragraphs; it is empty when the paragraph is not found or the list is not loaded.
  // CALCTIPO shows "?" for a type outside 1 to 3.
  IbdLin.OnCalcFields = [this](db::DataSet& ds) {
    const int id = ds.FieldByName("PARRAFO").AsInt();
    QString nombre;
    if (IbqParrafos.Active())
      for (int r = 0; r < IbqParrafos.RecordCount(); ++r)
        if (IbqParrafos.RowValue(r, IbqParrafos.FieldIndex("ID")).toInt() == id) {
          nombre = IbqParrafos.RowText(r, IbqParrafos.FieldIndex("NOMBRE"));
          break;
        }
    ds.FieldByName("CALCNOMBRE").SetString(nombre);
    if (kind.conTipo()) {
      const QString t = NombreTipoHistcli(ds.FieldByName("TIPO").AsInt());
      ds.FieldByName("CALCTIPO").SetString(t.isEmpty() ? QStringLiteral("?") : t);
    }
  };
}

TdmLayouts::~TdmLayouts() = default;

bool TdmLayouts::Abrir(QString* error) {
  try {
    // Paragraphs load first because the lines' calculated names look them up.
    OpenDataSet(IbqParrafos, "select * from parrafos where id>0 order by nombre");
    IbqParrafos.FetchAll();
    AbrirCabeceras();
    // A kind with a basic name gets that header created, and then located, when the table is
    // empty; a kind with an empty basic name gets nothing.
    if (IbdCab.IsEmpty() && !kind.basico.isEmpty()) {
      db::InUnit(Tdm->Ibt, [this] {
        IbdCab.Append();
        IbdCab.FieldByName("NOMBRE").SetString(kind.basico);
        IbdCab.Post();
      });
      AbrirCabeceras(kind.basico);
    }
    AbrirLineas();
    return true;
  } catch (const std::exception& e) {
    // A failure during the basic header's insert leaves the dataset in Insert; it is cancelled so
    // that the dataset leaves that state.
    if (IbdCab.State() == db::DsState::Insert) IbdCab.Cancel();
    if (error) *error = Msg(e);
    return false;
  }
}

void TdmLayouts::AbrirCabeceras(const QString& nombre) {
  OpenDataSet(IbdCab, QStringLiteral("select * from %1 order by nombre").arg(QString::fromLatin1(kind.cab)));
  IbdCab.FetchAll();
  // Locating by name keeps the cursor on a header that was just created or renamed; with no name,
  // the cursor stays where the open left it.
  if (!nombre.isEmpty()) IbdCab.Locate("NOMBRE", nombre);
}

void TdmLayouts::AbrirLineas() {
  // Passes IdCabecera, which is -1 when there is no current header.
  OpenDataSet(IbdLin, QStringLiteral("select * from %1 where idcab=? order by orden").arg(QString::fromLatin1(kind.lin)),
              {IdCabecera()});
  IbdLin.FetchAll();
}

int TdmLayouts::IdCabecera() { return HayCabecera() ? IbdCab.FieldByName("ID").AsInt() : -1; }

QString TdmLayouts::NombreCabecera() { return HayCabecera() ? IbdCab.FieldByName("NOMBRE").AsString() : QString(); }

// The header with ID 1 is protected: its message comes back, otherwise an empty string, which
// means the action is allowed.
QString TdmLayouts::NoRenombrar() { return IdCabecera() == 1 ? kind.noRenombrar : QString(); }

QString TdmLayouts::NoEliminar() { return IdCabecera() == 1 ? kind.noEliminar : QString(); }

// Example: " informe b " becomes " INFORME B ", or "INFORME B" when recorta is set.
QString TdmLayouts::Normaliza(const QString& nombre) const {
  const QString n = nombre.toUpper();
  return kind.recorta ? n.trimmed() : n;
}

bool TdmLayouts::Nuevo(const QString& nombre, QString* error) {
  // error is cleared first, so a false with an empty error means nothing was done, as happens for
  // a blank name.
  if (error) error->clear();
  return GuardaNombre(true, nombre, error);
}

bool TdmLayouts::Renombrar(const QString& nombre, QString* error) {
  if (error) error->clear();
  if (!HayCabecera()) return false;
  if (!NoRenombrar().isEmpty()) {
    if (error) *error = NoRenombrar();
    return false;
  }
  return GuardaNombre(false, nombre, error);
}

bool TdmLayouts::GuardaNombre(bool nuevo, const QString& nombre, QString* error) {
  const QString n = Normaliza(nombre);
  // A blank name, or a rename to the current name, returns false without touching the database.
  if (n.trimmed().isEmpty() || (!nuevo && n == NombreCabecera())) return false;
  try {
    db::InUnit(Tdm->Ibt, [&] {
      if (nuevo)
        IbdCab.Append();
      else
        IbdCab.Edit();
      IbdCab.FieldByName("NOMBRE").SetString(n);
      IbdCab.Post();
    });
    // Headers are reopened and located by the saved name, so the new or renamed header becomes
    // current; then its lines load.
    AbrirCabeceras(n);
    AbrirLineas();
    return true;
  } catch (const std::exception& e) {
    // Cancels the pending append or edit, so that the header dataset leaves that state after a
    // failed post.
    if (IbdCab.State() == db::DsState::Insert || IbdCab.State() == db::DsState::Edit) IbdCab.Cancel();
    if (error) *error = Msg(e);
    return false;
  }
}

bool TdmLayouts::Eliminar(QString* error) {
  if (error) error->clear();
  if (!HayCabecera()) return false;
  if (!NoEliminar().isEmpty()) {
    if (error) *error = NoEliminar();
    return false;
  }
  const QString nombre = NombreCabecera();
  // On success only the lines are reloaded, for whichever header is current after the delete.
  if (Try(error, [this] { db::InUnit(Tdm->Ibt, [this] { IbdCab.Delete(); }); })) return Try(error, [this] { AbrirLineas(); });
  // A refused delete is taken back: the list shows the rows as they stand.
  Try(nullptr, [&] {
    // Reopens the headers at the old name, then its lines; any failure of this reload is not
    // passed to error.
    AbrirCabeceras(nombre);
    AbrirLineas();
  });
  return false;
}

std::vector<TEntradaLayout> TdmLayouts::Entradas() {
  std::vector<TEntradaLayout> v;
  // Reads the loaded lines row by row in their ORDEN order; a column the kind lacks (FieldIndex
  // below 0) leaves that entry's default.
  if (!IbdLin.Active()) return v;
  const int nombre = IbdLin.FieldIndex("CALCNOMBRE");
  const int npage = IbdLin.FieldIndex("NPAGE");
  const int tipo = IbdLin.FieldIndex("TIPO");
  for (int r = 0; r < IbdLin.RecordCount(); ++r) {
    TEntradaLayout e;
    e.nombre = IbdLin.RowText(r, nombre);
    // Only "S" counts as a new page.
    if (npage >= 0) e.npage = IbdLin.RowText(r, npage) == QLatin1String("S");
    if (tipo >= 0) {
      e.tipo = IbdLin.RowValue(r, tipo).toInt();
      // A type outside 1 to 3 becomes 0, which Guardar then refuses.
      if (NombreTipoHistcli(e.tipo).isEmpty()) e.tipo = 0;
    }
    v.push_back(e);
  }
  return v;
}

QStringList TdmLayouts::Disponibles(const std::vector<TEntradaLayout>& entradas) {
  QStringList v;
  if (!IbqParrafos.Active()) return v;
  const int f = IbqParrafos.FieldIndex("NOMBRE");
  for (int r = 0; r < IbqParrafos.RecordCount(); ++r) {
    const QString n = IbqParrafos.RowText(r, f);
    // Example: with paragraphs A, B and C, and an entry B, the result is A and C, sorted.
    if (std::none_of(entradas.begin(), entradas.end(), [&](const TEntradaLayout& e) { return e.nombre == n; }))
      v << n;
  }
  v.sort();
  return v;
}

int TdmLayouts::IdParrafo(const QString& nombre) {
  const int f = IbqParrafos.FieldIndex("NOMBRE");
  // Returns the first paragraph with that exact name, or 0 when there is none, which Guardar
  // treats as not found.
  for (int r = 0; r < IbqParrafos.RecordCount(); ++r)
    if (IbqParrafos.RowText(r, f) == nombre) return IbqParrafos.RowValue(r, IbqParrafos.FieldIndex("ID")).toInt();
  return 0;
}

namespace {

QString LineaTexto(const QVariant& id, const QVariant& parrafo, const QVariant& orden, const QVariant& extra) {
  // Builds one line as "id|parrafo|orden|extra", for example "12|7|3|S"; the extra value is
  // trimmed so that the rows from both sources compare the same.
  return QStringLiteral("%1|%2|%3|%4").arg(id.toString(), parrafo.toString(), orden.toString(), extra.toString().trimmed());
}

}  // namespace

QStringList TdmLayouts::LineasGuardadas(db::Query& q, const QString& lin, int idcab) const {
  // The fourth column follows the kind: npage, tipo, or a literal null, so each line still has
  // four parts.
  const QString extra = kind.conPagina() ? QStringLiteral("npage") : kind.conTipo() ? QStringLiteral("tipo") : QStringLiteral("null");
  QStringList v;
  for (ExecSql(q, QStringLiteral("select id,parrafo,orden,%1 from %2 where idcab=?").arg(extra, lin), {idcab}); !q.Eof();
       q.Next())
    v << LineaTexto(q.Fields(0).AsVariant(), q.Fields(1).AsVariant(), q.Fields(2).AsVariant(), q.Fields(3).AsVariant());
  // Sorted, so that the comparison with LineasLeidas ignores row order.
  v.sort();
  return v;
}

QStringList TdmLayouts::LineasLeidas() {
  QStringList v;
  if (!IbdLin.Active()) return v;
  // Without either extra column, the fourth part is an empty QVariant, matching the null selected
  // in LineasGuardadas.
  const int extra = IbdLin.FieldIndex(kind.conPagina() ? QStringLiteral("NPAGE") : QStringLiteral("TIPO"));
  const bool conExtra = kind.conPagina() || kind.conTipo();
  for (int r = 0; r < IbdLin.RecordCount(); ++r)
    v << LineaTexto(IbdLin.RowValue(r, IbdLin.FieldIndex("ID")), IbdLin.RowValue(r, IbdLin.FieldIndex("PARRAFO")),
                    IbdLin.RowValue(r, IbdLin.FieldIndex("ORDEN")), conExtra ? IbdLin.RowValue(r, extra) : QVariant());
  v.sort();
  return v;
}

TdmLayouts::Guardado TdmLayouts::Guardar(const std::vector<TEntradaLayout>& entradas) {
  Guardado g;
  // Types are checked before anything is written; faltaTipo tells the caller which check failed.
  if (kind.conTipo() &&
      std::any_of(entradas.begin(), entradas.end(), [](const TEntradaLayout& e) { return e.tipo < 1 || e.tipo > 3; })) {
    g.faltaTipo = true;
    g.error = QStringLiteral(
        "Para cada párrafo debe seleccionar cual de ellos hay que imprimir (el primero, el último o todos)");
    return g;
  }
  // With no current header, nothing is saved and g comes back in its default state.
  if (!HayCabecera()) return g;
  const int idcab = IdCabecera();
  const QString lin = QString::fromLatin1(kind.lin);
  // The delete and the inserts as one unit: a refused commit leaves none of them pending.
  const bool ok = MainUnit(
      [&] {
        db::Query q(Tdm->Ibt);
        // The lines are replaced only while they are those the list read.
        if (LineasGuardadas(q, lin, idcab) != LineasLeidas()) throw db::ConflictError();
        ExecSql(q, QStringLiteral("delete from %1 where idcab=?").arg(lin), {idcab});
        const QString insert =
            kind.conPagina() ? QStringLiteral("insert into %1 (id,idcab,parrafo,orden,npage) values (?,?,?,?,?)").arg(lin)
            : kind.conTipo() ? QStringLiteral("insert into %1 (id,idcab,parrafo,orden,tipo) values (?,?,?,?,?)").arg(lin)
                             : QStringLiteral("insert into %1 (id,idcab,parrafo,orden) values (?,?,?,?)").arg(lin);
        // ORDEN starts at the kind's base and goes up by one for each saved line, and a skipped
        // name uses no number. Example: entries A, X (unknown) and C get base and base+1.
        int orden = kind.ordenBase;
        for (const TEntradaLayout& e : entradas) {
          const int parrafo = IdParrafo(e.nombre);
          if (parrafo == 0) {
            g.noEncontrados << e.nombre;
            continue;
          }
          // Each line gets a fresh ID from the kind's line generator; the parameters follow the
          // column order of insert.
          SqlParams p{db::GenId(Tdm->Ibt, QString::fromLatin1(kind.genLin)), idcab, parrafo, orden};
          if (kind.conPagina()) p.push_back(e.npage ? QStringLiteral("S") : QStringLiteral("N"));
          if (kind.conTipo()) p.push_back(e.tipo);
          ExecSql(q, insert, p);
          ++orden;
        }
      },
      &g.error);
  if (!ok) {
    // Nothing was saved, so the skipped names are not reported.
    g.noEncontrados.clear();
    return g;
  }
  // Reloading the lines makes LineasLeidas match the saved rows, and the next Guardar checks
  // against them.
  g.ok = Try(&g.error, [this] { AbrirLineas(); });
  return g;
}
