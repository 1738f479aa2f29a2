#include "visit/ciedatos.h"

#include <climits>
#include <map>
#include <stdexcept>

#include "core/db/dataset.h"
#include "core/db/query.h"
#include "core/db/unitofwork.h"
#include "core/dbhelpers.h"
#include "core/tdm.h"
#include "core/texthelpers.h"
#include "visit/tdmv.h"

namespace cie {

namespace {

bool Falla(QString* error, const std::exception& e) {
  if (error) *error = QString::fromUtf8(e.what());
  return false;
}

Resultado Aviso(const QString& texto) { return {false, texto, {}}; }
Resultado Error(const std::exception& e) { return {false, {}, QString::fromUtf8(e.what())}; }

QString Desc(db::DataSet& ds, int row) { return ds.RowValue(row, ds.FieldIndex(QStringLiteral("DESC"))).toString().trimmed(); }
int Entero(db::DataSet& ds, int row, const char* campo) {
  return ds.RowValue(row, ds.FieldIndex(QString::fromLatin1(campo))).toInt();
}

Nodo NodoCodigo(db::DataSet& dia, int row, bool busqueda) {
  const QString codigo = dia.RowValue(row, dia.FieldIndex(QStringLiteral("CODIGO"))).toString().trimmed();
  const QString tipo = dia.RowValue(row, dia.FieldIndex(QStringLiteral("TIPO"))).toString().trimmed();
  const bool valor = dia.RowValue(row, dia.FieldIndex(QStringLiteral("NUM"))).toString().trimmed() == QLatin1String("1");
  Nodo n;
  n.estado = valor ? kCodigoValor : kCodigo;
  n.dato = Entero(dia, row, "ID");
  n.texto = TextoCodigo(codigo, Desc(dia, row), !busqueda || tipo == QLatin1String("C"));
  return n;
}

Diagnostico LeeDiagnostico(const QString& where, const QVariant& valor) {
  Diagnostico d;
  db::Query q(Tdm->Ibt);
  if (!ExecSql(q, QStringLiteral("select id,codigo,\"DESC\",num,nummin,nummax from ciedia where ") + where, {valor}))
    return d;
  d.existe = true;
  d.id = q.Fields(0).AsInt();
  d.codigo = q.Fields(1).AsString().trimmed();
  d.desc = q.Fields(2).AsString().trimmed();
  d.conValor = q.Fields(3).AsString().trimmed() == QLatin1String("1");
  d.minimo = q.Fields(4).AsInt();
  d.maximo = q.Fields(5).AsInt();
  return d;
}

int Cuenta(const QString& sql, const SqlParams& params) {
  db::Query q(Tdm->Ibt);
  return ExecSql(q, sql, params) ? q.Fields(0).AsInt() : 0;
}

}  // namespace

QString TextoCapitulo(int capitulo, const QString& desc) { return RomanNumeral(capitulo) + QLatin1Char(' ') + desc; }

QString TextoSeccion(int seccion, const QString& desc) { return QString::number(seccion) + QStringLiteral(". ") + desc; }

QString TextoCodigo(const QString& codigo, const QString& desc, bool sangria) {
  const QString blancos = !sangria ? QString() : codigo.size() < 4 ? QStringLiteral("  ") : QStringLiteral("    ");
  return blancos + codigo + QStringLiteral("   ") + desc;
}

int TotalCatalogo(Tdmv& dm) {
  int total = 0;
  for (const char* t : {"ciecap", "ciesec", "ciedia"}) {
    db::Query q(dm.IbtRo);
    if (ExecSql(q, QStringLiteral("select count(*) as numreg from ") + QString::fromLatin1(t))) total += q.Fields(0).AsInt();
  }
  return total;
}

bool CargaArbol(Tdmv& dm, std::vector<Nodo>* arbol, QString* error) {
  arbol->clear();
  try {
    OpenDataSet(dm.IbqCap, QStringLiteral("select * from ciecap order by capitulo"));
    OpenDataSet(dm.IbqSec, QStringLiteral("select * from ciesec order by capitulo,seccion"));
    OpenDataSet(dm.IbqDia, QStringLiteral("select * from ciedia order by capitulo,seccion,codigo"));
    // Codes by chapter and section, in code order.
    std::map<std::pair<int, int>, std::vector<int>> codigos;
    for (int r = 0; r < dm.IbqDia.RecordCount(); ++r)
      codigos[{Entero(dm.IbqDia, r, "CAPITULO"), Entero(dm.IbqDia, r, "SECCION")}].push_back(r);
    std::map<int, std::vector<int>> secciones;
    for (int r = 0; r < dm.IbqSec.RecordCount(); ++r) secciones[Entero(dm.IbqSec, r, "CAPITULO")].push_back(r);
    for (int c = 0; c < dm.IbqCap.RecordCount(); ++c) {
      const int capitulo = Entero(dm.IbqCap, c, "CAPITULO");
      Nodo cap{kCapitulo, 0, TextoCapitulo(capitulo, Desc(dm.IbqCap, c)), {}};
      for (int s : secciones[capitulo]) {
        const int seccion = Entero(dm.IbqSec, s, "SECCION");
        Nodo sec{kSeccion, 0, TextoSeccion(seccion, Desc(dm.IbqSec, s)), {}};
        for (int d : codigos[{capitulo, seccion}]) sec.hijos.push_back(NodoCodigo(dm.IbqDia, d, false));
        cap.hijos.push_back(std::move(sec));
      }
      arbol->push_back(std::move(cap));
    }
    dm.IbqDia.Close();  // tens of thousands of rows: the tree holds what it needs
    return true;
  } catch (const std::exception& e) {
    arbol->clear();
    return Falla(error, e);
  }
}

int CuentaNodos(const std::vector<Nodo>& arbol) {
  int n = 0;
  for (const Nodo& x : arbol) n += 1 + CuentaNodos(x.hijos);
  return n;
}

QStringList PalabrasBusqueda(const QString& texto) {
  QStringList palabras;
  for (const QString& p : texto.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts))
    if (!p.trimmed().isEmpty()) palabras << p.trimmed();
  return palabras;
}

QString CondicionPalabras(const QString& texto, std::vector<QVariant>* params) {
  QString sql;
  for (const QString& p : PalabrasBusqueda(texto)) {
    // The patterns may be longer than the columns.
    sql += QStringLiteral(" and (desclimpio like cast(? as varchar(1000)) escape '\\' or codigo like cast(? as "
                          "varchar(1000)) escape '\\')");
    params->push_back(LikeContains(FoldAccents(p)));
    params->push_back(LikeContains(p.toUpper()));
  }
  return sql;
}

bool Busca(Tdmv& dm, const QString& texto, std::vector<Nodo>* arbol, int* encontrados, QString* error) {
  arbol->clear();
  *encontrados = 0;
  const QStringList palabras = PalabrasBusqueda(texto);
  if (palabras.isEmpty()) return true;
  SqlParams params;
  const QString sql = QStringLiteral("select * from ciedia where 1=1") + CondicionPalabras(texto, &params) +
                      QStringLiteral(" order by capitulo,seccion,codigo");
  try {
    OpenDataSet(dm.IbqDia, sql, params);
    OpenDataSet(dm.IbqCap, QStringLiteral("select * from ciecap order by capitulo"));
    OpenDataSet(dm.IbqSec, QStringLiteral("select * from ciesec order by capitulo,seccion"));
    std::map<int, int> caps;
    for (int r = 0; r < dm.IbqCap.RecordCount(); ++r) caps.emplace(Entero(dm.IbqCap, r, "CAPITULO"), r);
    std::map<std::pair<int, int>, int> secs;
    for (int r = 0; r < dm.IbqSec.RecordCount(); ++r)
      secs.emplace(std::pair(Entero(dm.IbqSec, r, "CAPITULO"), Entero(dm.IbqSec, r, "SECCION")), r);
    int capitulo = 0, seccion = 0;
    for (int r = 0; r < dm.IbqDia.RecordCount(); ++r) {
      const int c = Entero(dm.IbqDia, r, "CAPITULO"), s = Entero(dm.IbqDia, r, "SECCION");
      if (arbol->empty() || c != capitulo) {
        capitulo = c;
        seccion = INT_MIN;
        const auto i = caps.find(c);
        arbol->push_back(i == caps.end() ? Nodo{kCapitulo, 0, RomanNumeral(c) + QStringLiteral(" NO encontrado"), {}}
                                         : Nodo{kCapitulo, Entero(dm.IbqCap, i->second, "ID"),
                                                TextoCapitulo(c, Desc(dm.IbqCap, i->second)), {}});
      }
      Nodo& cap = arbol->back();
      if (s != seccion) {
        seccion = s;
        const auto i = secs.find({c, s});
        cap.hijos.push_back(i == secs.end() ? Nodo{kSeccion, 0, QString::number(s) + QStringLiteral(". NO encontrado"), {}}
                                            : Nodo{kSeccion, Entero(dm.IbqSec, i->second, "ID"),
                                                   TextoSeccion(s, Desc(dm.IbqSec, i->second)), {}});
      }
      cap.hijos.back().hijos.push_back(NodoCodigo(dm.IbqDia, r, true));
      ++*encontrados;
    }
    return true;
  } catch (const std::exception& e) {
    arbol->clear();
    *encontrados = 0;
    return Falla(error, e);
  }
}

Diagnostico DiagnosticoPorId(Tdmv&, int id) { return LeeDiagnostico(QStringLiteral("id=?"), id); }

Diagnostico DiagnosticoPorCodigo(Tdmv&, const QString& codigo) {
  return LeeDiagnostico(QStringLiteral("codigo=?"), codigo.trimmed().toUpper());
}

bool AbreDiagnosticosPaciente(Tdmv& dm, int visita, int historia, bool todas, QString* error) {
  try {
    if (todas)
      OpenDataSet(dm.IbdCiepax, QStringLiteral("select * from ciepax where historia=? order by idvis desc,id desc"),
                  {historia});
    else
      OpenDataSet(dm.IbdCiepax, QStringLiteral("select * from ciepax where idvis=? order by id desc"), {visita});
    dm.IbdCiepax.First();
    return true;
  } catch (const std::exception& e) {
    return Falla(error, e);
  }
}

namespace {

// Appends or edits the row, sets code and value, posts and commits.
void EscribeFila(Tdmv& dm, bool alta, const QString& codigo, int num, int visita, int historia) {
  db::DataSet& ds = dm.IbdCiepax;
  db::UnitOfWork unit(Tdm->Ibt);
  if (alta) {
    // No foreign key ties a diagnosis to its visit: one deleted elsewhere would leave it orphaned.
    if (!dm.ExisteVisita(visita)) throw db::ConflictError();
    if (!ds.Active()) ds.Open(QStringLiteral("select * from ciepax where id=0"));
    ds.Append();
    ds.FieldByName("FECHA").SetDateTime(dm.Ahora());
    ds.FieldByName("IDVIS").SetInt(visita);
    ds.FieldByName("HISTORIA").SetInt(historia);
    ds.FieldByName("USUARIO").SetInt(Tdmv::UsuarioId());
  } else {
    ds.Edit();
  }
  try {
    ds.FieldByName("CODDIAG").SetString(codigo);
    ds.FieldByName("NUM").SetInt(num);
    ds.Post();
  } catch (...) {
    ds.Cancel();
    throw;
  }
  unit.Commit();
}

}  // namespace

bool CodificaDesdeArbol(Tdmv& dm, int id, int visita, int historia, Diagnostico* diag, QString* error) {
  try {
    *diag = DiagnosticoPorId(dm, id);
    if (!diag->existe || diag->conValor) return true;
    EscribeFila(dm, true, diag->codigo, 0, visita, historia);
    return true;
  } catch (const std::exception& e) {
    return Falla(error, e);
  }
}

QString CompruebaValor(const Diagnostico& d, const QString& valor) {
  bool ok = false;
  const int v = valor.trimmed().toInt(&ok);
  if (ok && v >= d.minimo && v <= d.maximo) return {};
  return QStringLiteral("El valor debe estar entre %1 y %2").arg(d.minimo).arg(d.maximo);
}

Resultado GuardaDiagnostico(Tdmv& dm, bool alta, const QString& codigo, const QString& valor, int visita,
                            int historia) {
  try {
    if (codigo.trimmed().isEmpty()) return Aviso(QStringLiteral("Introduzca el código del diagnóstico"));
    const Diagnostico d = DiagnosticoPorCodigo(dm, codigo);
    if (!d.existe) return Aviso(QStringLiteral("Diagnóstico no encontrado"));
    if (d.conValor)
      if (const QString aviso = CompruebaValor(d, valor); !aviso.isEmpty()) return Aviso(aviso);
    if (!alta && (!dm.IbdCiepax.Active() || dm.IbdCiepax.IsEmpty())) return Aviso(QStringLiteral("Diagnóstico no encontrado"));
    EscribeFila(dm, alta, d.codigo, d.conValor ? valor.trimmed().toInt() : 0, visita, historia);
    return {true, {}, {}};
  } catch (const std::exception& e) {
    return Error(e);
  }
}

bool BorraDiagnostico(Tdmv& dm, QString* error) {
  try {
    db::UnitOfWork unit(Tdm->Ibt);
    if (!dm.IbdCiepax.Active() || dm.IbdCiepax.IsEmpty()) return true;
    dm.IbdCiepax.Delete();
    unit.Commit();
    return true;
  } catch (const std::exception& e) {
    return Falla(error, e);
  }
}

// ---------------------------------------------------------------------------------------------
// Who reaches the catalogue from the diagnoses tab

bool AccesoMantenimiento(int usuario) {
  if (usuario == -1) return true;
  return Cuenta(QStringLiteral("select count(*) from menusu where idusu=? and opcion=?"),
                {usuario, QStringLiteral("miDiagnsticoscodificados")}) == 0;
}

}  // namespace cie
