// The visit data module's clinical history: the layouts a user sees and the composition of a
// patient's paragraphs across visits by a layout.
#include <stdexcept>

#include "core/db/query.h"
#include "core/dbhelpers.h"
#include "core/tdm.h"
#include "visit/tdmv.h"

namespace {

// Values of histclilin.TIPO that ComponeHistoriaClinica acts on: the first counting entry across
// visits, every counting entry, or the last one. Lines of any other type are dropped.
enum Regla { kPrimero = 1, kTodos = 2, kUltimo = 3 };

}  // namespace

// Looks up the patient by history number. When no row matches, existe is false and the other
// fields keep their PacienteHc defaults.
Tdmv::PacienteHc Tdmv::PacienteHistoria(int historia) {
  PacienteHc p;
  db::Query q(Tdm->Ibt);
  p.existe = ExecSql(q, QStringLiteral("select appnom,sexo,fnaci from pacientes where historia=?"), {historia});
  if (p.existe) {
    p.appnom = q.Fields(0).AsString();
    p.sexo = q.Fields(1).AsString();
    p.fnaci = q.Fields(2).AsDate();
  }
  return p;
}

// Lists (id, name) of the clinical history layouts by name, leaving out those the user has hidden
// under type "HC". On an exception, error (when given) gets the message and whatever was collected
// before it is returned.
std::vector<std::pair<int, QString>> Tdmv::HistoriasClinicas(int usuario, QString* error) {
  std::vector<std::pair<int, QString>> v;
  try {
    const std::set<int> ocultos = Ocultos(usuario, QStringLiteral("HC"));
    OpenDataSet(IbqHistclicab, QStringLiteral("select * from histclicab order by nombre"));
    const int fid = IbqHistclicab.FieldIndex(QStringLiteral("ID")), fnom = IbqHistclicab.FieldIndex(QStringLiteral("NOMBRE"));
    for (int r = 0; r < IbqHistclicab.RecordCount(); ++r) {
      const int id = IbqHistclicab.RowValue(r, fid).toInt();
      if (!ocultos.count(id)) v.emplace_back(id, IbqHistclicab.RowText(r, fnom));
    }
  } catch (const std::exception& e) {
    if (error) *error = QString::fromUtf8(e.what());
  }
  return v;
}

// Builds the clinical history of patient historia with layout idHistcli as one section per layout
// paragraph. idHistcli 0 returns ok with no sections, but only when at least one layout exists. A
// nonzero soloMedico keeps only results whose MEDICO equals it. Any exception resets h and returns
// it with error set and the exception text as message.
Tdmv::HistoriaClinica Tdmv::ComponeHistoriaClinica(int idHistcli, int historia, int soloMedico) {
  HistoriaClinica h;
  // Returns a copy of h carrying an informational title and message, with neither ok nor error
  // set, so the caller can tell it from a failure.
  const auto info = [&h](const QString& texto) {
    h.titulo = QStringLiteral("Info");
    h.mensaje = texto;
    return h;
  };
  try {
    db::Query q(Tdm->Ibt);
    // If the count query returns no row, the code goes on as if layouts existed.
    if (ExecSql(q, QStringLiteral("select count(*) from histclicab")) && q.Fields(0).AsInt() == 0)
      return info(QStringLiteral("No tiene definida ninguna historia clínica.\n\nPara crear historias clínicas vaya "
                                 "al menú Maestros -> Historia Clínica"));
    // Zero means no layout chosen: an empty but valid history.
    if (idHistcli == 0) {
      h.ok = true;
      return h;
    }
    // Read again: the layout may have been deleted since the list was built.
    OpenDataSet(IbqHistclicab, QStringLiteral("select * from histclicab order by nombre"));
    if (!IbqHistclicab.Locate(QStringLiteral("ID"), idHistcli)) {
      h.error = true;
      h.titulo = QStringLiteral("Error");
      h.mensaje = QStringLiteral("Historia clínica seleccionada no encontrada.");
      return h;
    }
    h.nombre = IbqHistclicab.FieldByName("NOMBRE").AsString();
    OpenDataSet(IbqHistclilin, IbqHistclilin.SelectSql(), {idHistcli});
    if (IbqHistclilin.IsEmpty())
      return info(QStringLiteral("Esta historia clínica no tiene definido ningún párrafo.\n\nPara modificar las "
                                 "historias clínicas vaya al menú Maestros -> Historia Clínica"));
    std::vector<std::pair<int, int>> lineas;  // (paragraph, rule)
    for (IbqHistclilin.First(); !IbqHistclilin.Eof(); IbqHistclilin.Next()) {
      const int tipo = IbqHistclilin.FieldByName("TIPO").AsInt();
      if (tipo >= kPrimero && tipo <= kUltimo) lineas.emplace_back(IbqHistclilin.FieldByName("PARRAFO").AsInt(), tipo);
    }
    // Ordered by date and then id, so visits on the same date keep their creation order.
    std::vector<int> visitas;  // oldest first
    OpenDataSet(IbqVisHc, QStringLiteral("select id,fecha,medico from visitas where historia=? order by fecha,id"),
                {historia});
    const int fvis = IbqVisHc.FieldIndex(QStringLiteral("ID"));
    for (int r = 0; r < IbqVisHc.RecordCount(); ++r) visitas.push_back(IbqVisHc.RowValue(r, fvis).toInt());

    QString sql = QStringLiteral("select * from resultados where visita=? and parrafo=?");
    // The extra parameter is pushed by abre only in this same case, so the placeholders and values
    // always match.
    if (soloMedico) sql += QStringLiteral(" and medico=?");
    sql += QStringLiteral(" order by id");
    db::DataSet& res = IbqResHc;
    const auto abre = [&](int visita, int parrafo) {
      SqlParams p{visita, parrafo};
      if (soloMedico) p.push_back(soloMedico);
      OpenDataSet(res, sql, p);
    };
    // A result counts only when ACTIVO is "S" and VACIO is false; inactive or empty paragraphs are
    // never shown.
    const auto cuenta = [&](int row) {
      return res.RowValue(row, res.FieldIndex(QStringLiteral("ACTIVO"))).toString() == u"S" &&
             !res.RowValue(row, res.FieldIndex(QStringLiteral("VACIO"))).toBool();
    };
    const auto entrada = [&](int row) {
      const auto valor = [&](const char* campo) { return res.RowValue(row, res.FieldIndex(QString::fromLatin1(campo))); };
      return EntradaHc{valor("VISITA").toInt(), valor("FECHA").toDateTime(), valor("LKNOMMED").toString(),
                       valor("MEMO").toByteArray()};
    };
    for (const auto& [parrafo, regla] : lineas) {
      SeccionHc s;
      s.parrafo = parrafo;
      // Walks visits newest first and each visit's rows last to first, stopping at the first
      // counting row: the single newest entry of the paragraph.
      if (regla == kUltimo) {
        for (auto v = visitas.rbegin(); v != visitas.rend() && s.entradas.empty(); ++v) {
          abre(*v, parrafo);
          for (int row = res.RecordCount() - 1; row >= 0; --row)
            if (cuenta(row)) {
              s.entradas.push_back(entrada(row));
              break;
            }
        }
      } else {
        // kTodos gathers every counting row of every visit, oldest first. kPrimero stops at the
        // first counting row of the earliest visit that has one, so it yields at most one entry.
        for (int v : visitas) {
          abre(v, parrafo);
          for (int row = 0; row < res.RecordCount(); ++row)
            if (cuenta(row)) {
              s.entradas.push_back(entrada(row));
              if (regla == kPrimero) break;
            }
          if (regla == kPrimero && !s.entradas.empty()) break;
        }
      }
      // A paragraph with no counting entry gets no section and no title lookup.
      if (s.entradas.empty()) continue;
      // Reuses q for the title; a paragraph missing from the catalog still gets its section under
      // a fixed title.
      s.titulo = ExecSql(q, QStringLiteral("select nombre from parrafos where id=?"), {parrafo})
                     ? q.Fields(0).AsString().trimmed()
                     : QStringLiteral("Parrafo no encontrado");
      h.secciones.push_back(std::move(s));
    }
    h.ok = true;
  } catch (const std::exception& e) {
    h = {};
    h.error = true;
    h.titulo = QStringLiteral("Error");
    h.mensaje = QString::fromUtf8(e.what());
  }
  return h;
}
