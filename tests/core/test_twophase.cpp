/*
 * Tests CommitDosBases, which takes a step on the documents database, a step on the main database
 * that returns whether to go on, and an optional step run after the main commit. It returns a
 * DosBases result and fills an error text. The first test throws at each point in turn and checks
 * the result, the error text and which rows each database keeps. It also checks that both Tdm
 * transactions, Ibt and IbtDoc, end inactive, and that a row committed earlier by other work is
 * untouched. The second test shows the call refuses to run while either transaction already holds
 * another module's uncommitted writes.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/dbhelpers.h"
#include "core/tdm.h"
#include "core/twophase.h"
#include "testenv.h"

namespace {

int DocCount() {
  // The count runs in IbtDoc and is committed at once, so it leaves no open documents transaction
  // behind for the next check.
  db::Query q(Tdm->IbtDoc);
  ExecSql(q, "select count(*) from documentos where id=1");
  const int n = q.Fields(0).AsInt();
  CommitDocs();
  return n;
}

}  // namespace

// Each step writes one row; the failure point decides which rows survive.
TEST(CommitDosBases, FailureRulesAndWhatEachPartKeeps) {
  enum Punto { Ninguno, EnDocumentos, EnPrincipal, PrincipalCancela, TrasPrincipal };
  struct Caso {
    Punto falla;
    DosBases esperado;
    int pacientes, documentos;
  };
  // A throw in either step, or a main step that returns false, keeps nothing in either database. A
  // throw after the main step keeps the patient, because the main commit is already done, but
  // loses the document row.
  const Caso casos[] = {
      {Ninguno, DosBases::Hecho, 1, 1},
      {EnDocumentos, DosBases::FalloDocumentos, 0, 0},
      {EnPrincipal, DosBases::FalloPrincipal, 0, 0},
      {PrincipalCancela, DosBases::Cancelado, 0, 0},
      {TrasPrincipal, DosBases::FalloDocumentosTrasPrincipal, 1, 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(int(c.falla));
    // A fresh TestApp for each case, so rows from one case never reach the next.
    TestApp app;
    // Work another module finished before stays whatever happens.
    ASSERT_TRUE(MainUnit([] {
      ExecMain("insert into pacientes (historia,nombre,app1,apellidos,appnom) values (2,'B','B','B','B, B')");
    }, nullptr));
    QString error;
    const DosBases r = CommitDosBases(
        [&] {
          ExecDocs("insert into documentos (id,tipo,idtipo1,idtipo2,idtipo3) values (1,'PAX',1,0,0)");
          if (c.falla == EnDocumentos) throw std::runtime_error("documentos");
        },
        [&] {
          ExecMain("insert into pacientes (historia,nombre,app1,apellidos,appnom) values (1,'A','A','A','A, A')");
          if (c.falla == EnPrincipal) throw std::runtime_error("principal");
          return c.falla != PrincipalCancela;
        },
        [&] {
          if (c.falla == TrasPrincipal) throw std::runtime_error("tras");
        },
        &error);
    EXPECT_EQ(r, c.esperado);
    EXPECT_FALSE(Tdm->Ibt.Active());
    EXPECT_FALSE(Tdm->IbtDoc.Active());
    // The error text is the message of the exception thrown; a cancel by the main step leaves it
    // empty.
    EXPECT_EQ(error, c.falla == EnDocumentos   ? "documentos"
                     : c.falla == EnPrincipal  ? "principal"
                     : c.falla == TrasPrincipal ? "tras"
                                                : "");
    EXPECT_EQ(app.Count("select count(*) from pacientes where historia=1"), c.pacientes);
    EXPECT_EQ(app.Count("select count(*) from pacientes where historia=2"), 1);
    EXPECT_EQ(DocCount(), c.documentos);
  }
}

// Writes another module left pending are not committed with the step: it does not run, and the
// pending row is still its owner's to keep or drop.
TEST(CommitDosBases, RefusesWhatAnotherModuleLeftPending) {
  for (bool enDocumentos : {false, true}) {
    SCOPED_TRACE(enDocumentos);
    TestApp app;
    if (enDocumentos)
      ExecDocs("insert into documentos (id,tipo,idtipo1,idtipo2,idtipo3) values (1,'PAX',1,0,0)");
    else
      ExecMain("insert into pacientes (historia,nombre,app1,apellidos,appnom) values (2,'B','B','B','B, B')");
    bool corrio = false;
    QString error;
    // Both steps set corrio, so finding it still false proves neither ran. nullptr stands for no
    // after-step.
    const DosBases r = CommitDosBases([&] { corrio = true; }, [&] { return corrio = true; }, nullptr, &error);
    EXPECT_EQ(r, enDocumentos ? DosBases::FalloDocumentos : DosBases::FalloPrincipal);
    EXPECT_FALSE(corrio);
    EXPECT_EQ(error, "La transacción tiene cambios pendientes de otra operación: no se guardan con esta.");
    // Only the transaction with the foreign write still has it pending; the other stays clean.
    EXPECT_TRUE((enDocumentos ? Tdm->IbtDoc : Tdm->Ibt).HasPendingWrites());
    EXPECT_FALSE((enDocumentos ? Tdm->Ibt : Tdm->IbtDoc).HasPendingWrites());
    // Rolling back removes the pending row from both counts, which shows the refused call
    // committed none of it.
    Tdm->Ibt.Rollback();  // the owner drops it: nothing of it was committed
    Tdm->IbtDoc.Rollback();
    EXPECT_EQ(app.Count("select count(*) from pacientes where historia=2"), 0);
    EXPECT_EQ(DocCount(), 0);
  }
}
