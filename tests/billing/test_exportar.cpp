#include <gtest/gtest.h>

#include "billing/tdmexportar.h"
#include "core/db/query.h"
#include "core/dbhelpers.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "testenv.h"

namespace {

TEST(Exportar, AnAliasKeepsTheTypedLettersAndDigitsUpToSixteen) {
  const struct {
    const char* nombre;
    const char* alias;
  } cases[] = {
      {"Peso (kg)", "Pesokg"},
      {"Fecha de la 1ª revisión médica", "Fechadela1revisi"},
      {"Año", "Ao"},
      {"¿?", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Exportar::AliasBase(QString::fromUtf8(c.nombre)), c.alias) << c.nombre;
}

TEST(Exportar, AliasesAreUniqueNeverEmptyAndStartWithALetter) {
  EXPECT_EQ(Exportar::Aliases({"Peso kg", "Peso-kg", "PESO KG", "ñ", "1ª visita", "Seguro", "Campo 4"}, {"seguro", "v.id"})
                .join(' ')
                .toStdString(),
            "Pesokg Pesokg_2 PESOKG_3 campo4 campo_1visita Seguro_2 Campo4_2");
}

// Custom fields: two whose aliases come out equal, one whose alias is empty, one starting with a digit,
// and a definition whose column is gone.
struct Campos {
  TestApp app;
  Campos() {
    for (const char* c : {"TEXTO001", "TEXTO002", "TEXTO003", "TEXTO004"})
      app.Exec(QStringLiteral("alter table cpdatos add %1 varchar(255)").arg(QLatin1String(c)));
    const char* defs[][2] = {{"TEXTO001", "Peso (kg)"}, {"TEXTO002", "Peso kg"}, {"TEXTO003", "¿?"},
                             {"NOEXISTE", "Perdido"},   {"TEXTO004", "1ª revisión"}};
    int id = 0;
    for (const auto& d : defs)
      app.Exec("insert into cpm1 (id,tabla,nombre,tipo,campo) values (?,'PAX',?,1,?)",
               {++id, QString::fromUtf8(d[1]), QString::fromLatin1(d[0])});
    app.AddOwner(10, 100);
    app.Exec("update visitas set fecha='2025-05-05 18:30' where id=100");
    app.Exec("insert into cpdatos (id,tabla,id1,id2,id3,texto001,texto002,texto003,texto004) values (1,'PAX',100,0,0,'70','71','x','si')");
    app.Exec("insert into empresas (id,nombre,serie,predeterminada) values (1,'CLINICA SUR','A','S')");
    app.Exec("insert into fracab (id,idempresa,idseguro,idvisita,serie,factura,fecha,importe,rect) values "
             "(1,1,1,100,'A',1,'2025-05-05',10,'N')");
  }
  // The query's columns and, for the first row, "name=value" of the custom ones.
  static QStringList Ejecuta(Exportar::Pestana p) {
    std::vector<QVariant> params;
    const QString sql = Exportar::Sql(Tdm->Ibt, p, QDate(2025, 1, 1), QDate(2025, 12, 31), &params);
    db::Query q(Tdm->Ibt);
    QStringList out;
    if (!ExecSql(q, sql, params)) return {"<no rows>"};
    for (int i = 0; i < q.FieldCount(); ++i)
      if (q.Fields(i).Name().startsWith("PESO") || q.Fields(i).Name().startsWith("CAMPO"))
        out << q.Fields(i).Name() + "=" + q.Fields(i).AsString();
    return out;
  }
};

TEST(Exportar, EveryCustomFieldExportsUnderAColumnOfItsOwn) {
  Campos c;
  const QStringList esperado{"PESOKG=70", "PESOKG_2=71", "CAMPO3=x", "CAMPO_1REVISIN=si"};
  EXPECT_EQ(Campos::Ejecuta(Exportar::Pestana::Visitas).join(' ').toStdString(), esperado.join(' ').toStdString());
  EXPECT_EQ(Campos::Ejecuta(Exportar::Pestana::Facturacion).join(' ').toStdString(), esperado.join(' ').toStdString());
  for (auto p : {Exportar::Pestana::Servicios, Exportar::Pestana::Cobros, Exportar::Pestana::Pacientes}) {
    std::vector<QVariant> params;
    db::Query q(Tdm->Ibt);
    EXPECT_NO_THROW(ExecSql(q, Exportar::Sql(Tdm->Ibt, p, QDate(2025, 1, 1), QDate(2025, 12, 31), &params), params)) << int(p);
  }
}

TEST(Exportar, TheServicesTabNamesThePaymentMethodsIdAndNameApart) {
  TestApp app;
  std::vector<QVariant> params;
  db::Query q(Tdm->Ibt);
  ExecSql(q, Exportar::Sql(Tdm->Ibt, Exportar::Pestana::Servicios, QDate(2025, 1, 1), QDate(2025, 12, 31), &params), params);
  QStringList nombres;
  for (int i = 0; i < q.FieldCount(); ++i) nombres << q.Fields(i).Name();
  EXPECT_EQ(nombres.count("FORMA_PAGO"), 1);
  EXPECT_EQ(nombres.count("NOMBRE_FORMA_PAGO"), 1);
}

TEST(Exportar, DeactivatedAndCancelledPatientsAreOnlyTheAdministrators) {
  TestApp app(7);
  app.Exec("insert into pacientes (historia,nombre,appnom) values (1,'A','A')");
  app.Exec("insert into pacientes (historia,nombre,appnom,desactivado) values (2,'B','B','S')");
  app.Exec("insert into pacientes (historia,nombre,appnom,lopdno) values (3,'C','C','S')");
  const auto historias = [] {
    std::vector<QVariant> params;
    db::Query q(Tdm->Ibt);
    QStringList out;
    for (ExecSql(q, Exportar::Sql(Tdm->Ibt, Exportar::Pestana::Pacientes, {}, {}, &params), params); !q.Eof(); q.Next())
      out << q.Fields(0).AsString();
    return out.join(' ');
  };
  EXPECT_EQ(historias(), "1");
  klConfig->Usuario.Id = -1;
  EXPECT_EQ(historias(), "1 2 3");
}

}  // namespace
