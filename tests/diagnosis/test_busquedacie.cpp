// The diagnosis search served from its copy of the catalogue: the same rows in the same order as
// its SQL condition, and another workstation's committed change seen at the next search.
#include <gtest/gtest.h>

#include "core/db/cp1252.h"
#include "core/db/query.h"
#include "core/dbhelpers.h"
#include "core/tdm.h"
#include "core/texthelpers.h"
#include "diagnosis/tdmcie.h"
#include "testenv.h"

namespace {

// The other case of a character where the code page holds it.
QString Mayus(const QString& s) {
  bool cabe = true;
  db::ToCp1252(s.toUpper(), &cabe);
  return cabe ? s.toUpper() : s;
}
QString Minus(const QString& s) {
  bool cabe = true;
  db::ToCp1252(s.toLower(), &cabe);
  return cabe ? s.toLower() : s;
}

// The ids of the diagnoses in the tree, in its order.
QList<int> Ids(const std::vector<diag::Nodo>& arbol) {
  QList<int> ids;
  for (const diag::Nodo& c : arbol)
    for (const diag::Nodo& s : c.hijos)
      for (const diag::Nodo& d : s.hijos) ids << d.id;
  return ids;
}

class BusquedaCie : public ::testing::Test {
 protected:
  // What the search finds through Tdmcie.
  QList<int> Busca(QChar tipo, const QString& texto) {
    std::vector<diag::Nodo> arbol;
    int n = -1;
    QString error;
    EXPECT_TRUE(dm_.Busca(tipo, texto, &arbol, &n, &error)) << error.toStdString();
    EXPECT_EQ(n, Ids(arbol).size());
    return Ids(arbol);
  }
  // What its SQL condition selects; a text of blanks alone (a no-break space too) searches nothing.
  QList<int> Sql(QChar tipo, const QString& texto) {
    if (texto.trimmed().isEmpty()) return {};
    std::vector<QVariant> p{QString(tipo)};
    const QString sql = QStringLiteral("select id from ciedia where tipo=?") + diag::CondicionBusqueda(texto, &p) +
                        QStringLiteral(" order by capitulo,seccion,codigo");
    QList<int> ids;
    db::Query q(Tdm->Ibt);
    for (ExecSql(q, sql, p); !q.Eof(); q.Next()) ids << q.Fields(0).AsInt();
    q.Close();
    Tdm->Ibt.Commit();
    return ids;
  }
  void Fila(int id, const char* tipo, const QString& codigo, int cap, int sec, const QString& desc, const QVariant& limpio) {
    app_.Exec("insert into ciedia (id,tipo,codigo,capitulo,seccion,\"DESC\",desclimpio) values (?,?,?,?,?,?,?)",
              {id, tipo ? QVariant(QString::fromLatin1(tipo)) : QVariant(), codigo, cap, sec, desc, limpio});
  }
  TestApp app_;
  Tdmcie dm_;
};

}  // namespace

// Every character of the code page in DESCLIMPIO and CODIGO, in both cases, rows without a
// DESCLIMPIO or a kind, codes with trailing blanks: each word alone and in pairs finds what the SQL
// condition finds, in its order.
TEST_F(BusquedaCie, FindsWhatTheSqlConditionFindsInItsOrder) {
  QString todos;
  for (int b = 0x21; b <= 0xFF; ++b) {
    const QString c = db::FromCp1252(QByteArray(1, char(b)));
    if (db::ToCp1252(c) != QByteArray(1, char(b))) continue;  // a byte the code page leaves undefined
    todos += c;
  }
  int id = 1;
  for (const QChar c : todos) {
    const QString s(c);
    // One row as the program writes it, one with the other case in both columns.
    Fila(id, "C", QStringLiteral("K%1").arg(id), 1 + id % 3, 1 + id % 2, "Piel " + s + "x", FoldAccents("Piel " + s + "x"));
    ++id;
    Fila(id, id % 2 ? "C" : "P", QStringLiteral("c%1").arg(id) + Mayus(s), 1 + id % 3, 1 + id % 2, "M",
         "piel " + Minus(s) + "X" + Mayus(s));
    ++id;
  }
  Fila(id++, "C", "J45  ", 2, 1, "Asma", QVariant());  // no folded text: found by its code alone
  Fila(id++, "C", "J4", 2, 1, "Asma leve", "asma leve");
  Fila(id++, "C", "J40", 2, 1, "Asma grave", "asma grave");
  Fila(id++, nullptr, "Z99", 2, 1, "Sin tipo", "sin tipo");
  Fila(id++, "C", "E11", 1, 1, "Diabetes mellitus tipo 2", "diabetes mellitus tipo 2");
  Fila(id++, "C", "E10", 1, 1, "Diabetes Mellitus TIPO 1", "diabetes mellitus tipo 1");

  QStringList textos{"asma", "J4", "j45", "Z99", "sin", "diabetes tipo", "DIABÉTES  Tipo 2", "tipo mellitus 1",
                     "%", "_", "piel", "PIEL X", "x k1", "c1"};
  for (const QChar c : todos) textos << QString(c) << Mayus(c) << Minus(c) + "x" << "piel " + Mayus(c);
  int hallados = 0;
  for (const QString& t : textos) {
    SCOPED_TRACE(t.toStdString() + " " + t.toUtf8().toHex().toStdString());
    for (const QChar tipo : {QChar('C'), QChar('P')}) {
      const QList<int> sql = Sql(tipo, t);
      EXPECT_EQ(Busca(tipo, t), sql);
      hallados += int(sql.size());
    }
  }
  EXPECT_GT(hallados, 1000);  // the cases find rows
  EXPECT_EQ(Busca('C', "asma"), QList<int>({id - 5, id - 4}));  // J4, J40; J45 has no folded text
  EXPECT_EQ(Busca('C', "j4"), QList<int>({id - 5, id - 4, id - 6}));
}

// A text the database cannot hold fails as the SQL condition does; a word longer than any
// description finds nothing.
TEST_F(BusquedaCie, RefusesATextTheCodePageCannotHold) {
  Fila(1, "C", "J45", 2, 1, "Asma", "asma");
  std::vector<diag::Nodo> arbol;
  int n = 0;
  QString error;
  EXPECT_FALSE(dm_.Busca('C', QStringLiteral("asma \u4e2d"), &arbol, &n, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("no se puede guardar"))) << error.toStdString();
  EXPECT_EQ(Busca('C', "asma"), QList<int>({1}));
  EXPECT_EQ(Busca('C', "asma " + QString(400, 'a')), QList<int>());
}

// The copy follows the catalogue: another workstation's change counts once committed, also when
// an earlier statement of its transaction was undone; this module's own saves count at once.
TEST_F(BusquedaCie, AChangeOfAnotherWorkstationShowsOnceCommitted) {
  Fila(1, "C", "J45", 2, 1, "Asma", "asma");
  Fila(2, "C", "J46", 2, 1, "Estado asmático", "estado asmatico");
  app_.Exec("insert into ciecap (id,tipo,capitulo,\"DESC\") values (1,'P',30,'MIS DIAGNOSTICOS')");
  app_.Exec("insert into ciesec (id,tipo,capitulo,seccion,\"DESC\") values (1,'P',30,1,'DOLOR')");
  app_.Exec("set generator idciedia to 100");
  EXPECT_EQ(Busca('C', "asma"), QList<int>({1, 2}));

  OtroPuesto otro;
  otro.Retiene("update ciedia set desclimpio='bronquitis' where id=1");
  EXPECT_EQ(Busca('C', "asma"), QList<int>({1, 2}));  // not committed yet
  otro.Confirma();
  EXPECT_EQ(Busca('C', "asma"), QList<int>({2}));
  EXPECT_EQ(Busca('C', "bronquitis"), QList<int>({1}));

  // A first statement undone with what it counted, the next one committed.
  EXPECT_ANY_THROW(otro.Retiene("execute block as begin update ciedia set desclimpio='otra' where id=2; "
                                "insert into ciedia (id,codigo,capitulo,seccion,\"DESC\") values (1,'X',1,1,'X'); end"));
  otro.Retiene("update ciedia set desclimpio='asma' where id=1");
  otro.Confirma();
  EXPECT_EQ(Busca('C', "asma"), QList<int>({1, 2}));
  otro.Exec("delete from ciedia where id=2");
  EXPECT_EQ(Busca('C', "asma"), QList<int>({1}));
  otro.Retiene("update ciedia set codigo='J47' where id=1");
  otro.Suelta();
  EXPECT_EQ(Busca('C', "j47"), QList<int>());

  diag::Diagnostico d;
  d.capitulo = 30, d.seccion = 1, d.codigo = "X01", d.desc = "Asma de esfuerzo";
  ASSERT_TRUE(dm_.GuardaDiagnostico(d).ok);
  EXPECT_EQ(Busca('P', "asma"), QList<int>({101}));
  EXPECT_EQ(Busca('C', "asma"), QList<int>({1}));
}

// A database whose structure lacks the count of changes is searched with SQL, every time current.
TEST_F(BusquedaCie, WithoutTheCountOfChangesSearchesTheTable) {
  Fila(1, "C", "J45", 2, 1, "Asma", "asma");
  app_.Exec("drop trigger ciedia_cambios_aiud");
  app_.Exec("drop table ciedia_cambios");
  EXPECT_EQ(Busca('C', "asma"), QList<int>({1}));
  OtroPuesto().Exec("update ciedia set desclimpio='tos' where id=1");
  EXPECT_EQ(Busca('C', "asma"), QList<int>());
  EXPECT_EQ(Busca('C', "tos"), QList<int>({1}));
}
