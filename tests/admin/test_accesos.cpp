/*
 * These tests cover menu access rights, where each row in menusu denies one menu node to one user.
 * They check TMenuTree's shape and tick rules. They check TfAccesomenu, which sets one node for
 * many users, and TfAccesos, which sets one user's whole tree. Triggers that raise an exception
 * part-way through a save show that a refused save keeps no rows. A second workstation shows that
 * a conflicting denial is reported as a concurrent change.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "core/menurights.h"
#include "admin/tfaccesomenu.h"
#include "admin/tfaccesos.h"
#include "core/dbhelpers.h"
#include "core/msgbox.h"
#include "core/tdm.h"
#include "core/tflogin.h"
#include "core/tklpassword.h"
#include "core/widgets/tklchecklistbox.h"
#include "testenv.h"

namespace {

// Inserts an active user with the hashed, padded password "clave7" and a full permissions string.
// The type defaults to "M".
void AddUser(TestApp& app, int id, const QString& nombre, const QString& tipo = "M") {
  app.Exec("insert into medicos (id,nombre,activo,tipo,contras,permisos) values (?,?,'S',?,?,'SSSSSSSSSS')",
           {id, nombre, tipo, HashPassword(PadPassword("clave7"))});
}

// Rows are ordered by opcion, so results compare directly with sorted lists.
QStringList Denied(int idUsu) {
  QStringList out;
  db::Query q(Tdm->Ibt);
  for (OpenQuery(q, "select opcion from menusu where idusu=? order by opcion", {idUsu}); !q.Eof(); q.Next())
    out << q.Fields(0).AsString();
  return out;
}

QStringList Names(const TMenuTree& tree, const std::vector<int>& nodes) {
  QStringList out;
  for (int n : nodes) out << tree.Node(n).name;
  return out;
}

int Line(const TfAccesomenu& w, const QString& nombre) {
  const auto items = w.ClbUsuarios->findItems(nombre, Qt::MatchExactly);
  return items.isEmpty() ? -1 : w.ClbUsuarios->row(items[0]);
}

}  // namespace

TEST(MenuTree, IsTheMainMenuWithoutAdministratorAndSeparators) {
  TMenuTree tree;
  for (const TMenuNode& n : tree.Nodes()) {
    EXPECT_NE(n.caption, "-");
    EXPECT_FALSE(n.name.startsWith("N") && n.name.size() == 2) << n.name.toStdString();
  }
  for (const char* name : {"miAdministrador", "miAccesoamenu", "miCpPacientes", "miImportarCIE10"})
    EXPECT_EQ(tree.Find(name), -1) << name;
  EXPECT_EQ(tree.Path(tree.Find("miMedicamentos")), "Maestros : Recetas : Medicamentos");
  const int fact = tree.Find("Facturacin1");
  const QStringList below = Names(tree, tree.Descendants(fact));
  EXPECT_EQ(below.size(), 18);
  EXPECT_TRUE(below.contains("miBaremosMenu") && below.contains("miCopiarBaremos") && below.contains("miIVA"));
  EXPECT_EQ(Names(tree, tree.Ancestors(tree.Find("miAumentarBaremos"))), QStringList({"miBaremosMenu", "Facturacin1"}));

  // SetTick has asymmetric rules. Unticking miBaremosMenu unticks miCopiarBaremos below it but
  // leaves Facturacin1. Ticking miBaremos after all of Facturacin1 was unticked re-ticks its
  // ancestors miBaremosMenu and Facturacin1, while the siblings miCopiarBaremos and miIVA stay
  // unticked.
  std::vector<bool> ticks(size_t(tree.Size()), true);
  tree.SetTick(ticks, tree.Find("miBaremosMenu"), false);
  EXPECT_FALSE(ticks[size_t(tree.Find("miCopiarBaremos"))]);
  EXPECT_TRUE(ticks[size_t(fact)]);
  tree.SetTick(ticks, fact, false);
  tree.SetTick(ticks, tree.Find("miBaremos"), true);
  EXPECT_TRUE(ticks[size_t(fact)] && ticks[size_t(tree.Find("miBaremosMenu"))]);
  EXPECT_FALSE(ticks[size_t(tree.Find("miCopiarBaremos"))]);
  EXPECT_FALSE(ticks[size_t(tree.Find("miIVA"))]);
}

TEST(TfAccesomenu, DenyingAMenuDeniesItsItemsAndAllowingAnItemAllowsItsMenus) {
  TestApp app;
  AddUser(app, 7, "DR. SIETE");
  AddUser(app, 8, "ANA", "A");
  // An agenda of type 'G' and an inactive user with activo '.' must not be listed.
  app.Exec("insert into medicos (id,nombre,activo,tipo) values (9,'SALA','S','G')");
  app.Exec("insert into medicos (id,nombre,activo,tipo) values (10,'BAJA','.','M')");
  MessageRecorder rec;
  TfAccesomenu w;
  w.FormShow();
  // Active people only: no agendas, no inactive users, and never the administrator.
  ASSERT_EQ(w.ClbUsuarios->count(), 2);
  EXPECT_EQ(w.ClbUsuarios->item(0)->text(), "ANA");
  EXPECT_EQ(w.GbArbol->title(), "Menú");
  const int siete = Line(w, "DR. SIETE");

  const TMenuTree& tree = w.Tree();
  w.SelectNode(tree.Find("Facturacin1"));
  EXPECT_EQ(w.ClbUsuarios->item(siete)->checkState(), Qt::Checked);  // no rows: allowed
  EXPECT_FALSE(w.BbGuardar->isEnabled());
  w.ClbUsuarios->item(siete)->setCheckState(Qt::Unchecked);
  EXPECT_TRUE(w.BbGuardar->isEnabled());
  // Denying Facturacin1 stores one row for the node and one for each of its descendants.
  w.BbGuardarClick();
  QStringList expected = Names(tree, tree.Descendants(tree.Find("Facturacin1")));
  expected << "Facturacin1";
  expected.sort();
  EXPECT_EQ(Denied(7), expected);
  EXPECT_TRUE(Denied(8).isEmpty());

  w.SelectNode(tree.Find("miIVA"));
  EXPECT_EQ(w.GbArbol->title(), "Facturación : IVA");
  EXPECT_EQ(w.ClbUsuarios->item(siete)->checkState(), Qt::Unchecked);
  // Allowing miIVA again clears its own row and its ancestor Facturacin1's row, and the other rows
  // stay.
  w.ClbUsuarios->item(siete)->setCheckState(Qt::Checked);
  // Leaving the node with changes asks; Yes saves.
  rec.Answer(mbYes);
  w.SelectNode(tree.Find("miSeguros"));
  EXPECT_EQ(rec.messages.back().text, "¿ Desea guardar los cambios ?");
  EXPECT_EQ(rec.messages.back().title, "Tiene cambios sin guardar");
  expected.removeAll("miIVA");
  expected.removeAll("Facturacin1");
  EXPECT_EQ(Denied(7), expected);

  // No discards.
  w.ClbUsuarios->item(siete)->setCheckState(Qt::Checked);
  // After a No, nothing is written and returning to miSeguros shows the stored unchecked state.
  rec.Answer(mbNo);
  w.SelectNode(tree.Find("miServicios"));
  EXPECT_EQ(Denied(7), expected);
  w.SelectNode(tree.Find("miSeguros"));
  EXPECT_EQ(w.ClbUsuarios->item(siete)->checkState(), Qt::Unchecked);
}

TEST(TfAccesos, OneUsersTreeWithItsRules) {
  TestApp app;
  AddUser(app, 7, "DR. SIETE");
  AddUser(app, 8, "DR. OCHO");
  app.Exec("insert into menusu (idusu,opcion) values (8,'miAyuda')");
  MessageRecorder rec;
  TfAccesos w;
  w.vIdUsu = 7;
  w.FormShow();
  TMenuTree tree;
  // A user with no rows has every node ticked.
  for (int i = 0; i < tree.Size(); ++i) ASSERT_TRUE(w.Ticked(i)) << tree.Node(i).name.toStdString();

  w.SetTick(tree.Find("ablas1"), false);
  EXPECT_FALSE(w.Ticked(tree.Find("miMedicamentos")));
  w.SetTick(tree.Find("miMedicos"), true);
  EXPECT_TRUE(w.Ticked(tree.Find("ablas1")));
  EXPECT_FALSE(w.Ticked(tree.Find("miRecetas")));
  w.SetTick(tree.Find("miAyuda"), false);
  w.BbGuardarClick();
  EXPECT_EQ(rec.Texts().back(), "Los cambios se aplicarán la próxima vez que el usuario inicie sesión.");
  // ablas1 itself is not denied, because ticking miMedicos re-ticked it. The other nodes below
  // ablas1, such as miRecetas, stay denied, and miAyuda is added.
  QStringList expected = Names(tree, tree.Descendants(tree.Find("ablas1")));
  expected.removeAll("miMedicos");
  expected << "miAyuda";
  expected.sort();
  EXPECT_EQ(Denied(7), expected);
  EXPECT_EQ(Denied(8), QStringList{"miAyuda"});

  TfAccesos again;
  again.vIdUsu = 7;
  again.FormShow();
  EXPECT_FALSE(again.Ticked(tree.Find("miAyuda")));
  EXPECT_TRUE(again.Ticked(tree.Find("miMedicos")));
  // SetAll(2) swaps the two ticks shown, and SetAll(1) then ticks everything, so the last save
  // leaves no rows.
  again.SetAll(2);
  EXPECT_TRUE(again.Ticked(tree.Find("miAyuda")));
  EXPECT_FALSE(again.Ticked(tree.Find("miMedicos")));
  again.SetAll(1);
  again.BbGuardarClick();
  EXPECT_TRUE(Denied(7).isEmpty());
}

// A save refused half-way leaves no rows pending that a later commit would keep; saved again once the
// database allows it, every row is written.
TEST(TfAccesos, ASaveRefusedHalfWayKeepsNoRow) {
  TestApp app;
  AddUser(app, 7, "DR. SIETE");
  app.Exec("create exception e_prueba 'Escritura rechazada por la prueba'");
  // The trigger lets a user's first insert through and refuses the second, so the save fails after
  // one row is written.
  app.Exec("create trigger menusu_falla for menusu before insert as begin "
           "if (exists(select 1 from menusu where idusu = new.idusu)) then exception e_prueba; end");
  MessageRecorder rec;
  TfAccesos w;
  w.vIdUsu = 7;
  w.FormShow();
  TMenuTree tree;
  w.SetTick(tree.Find("ablas1"), false);
  w.BbGuardarClick();
  EXPECT_TRUE(rec.Contains("Escritura rechazada por la prueba")) << rec.Texts().join("\n").toStdString();
  EXPECT_FALSE(rec.Contains("Los cambios se aplicarán"));
  // After the commit, the one inserted row must be gone.
  CommitMain();
  EXPECT_TRUE(Denied(7).isEmpty()) << Denied(7).join(",").toStdString();
  app.Exec("drop trigger menusu_falla");
  w.BbGuardarClick();
  QStringList expected = Names(tree, tree.Descendants(tree.Find("ablas1")));
  expected << "ablas1";
  expected.sort();
  EXPECT_EQ(Denied(7), expected);
}

// One save over several users is one unit too: the second user's refusal takes back the first's rows.
TEST(TfAccesomenu, ASaveRefusedForOneUserKeepsNoRowOfAnyone) {
  TestApp app;
  AddUser(app, 7, "DR. SIETE");
  AddUser(app, 8, "DR. OCHO");
  app.Exec("create exception e_prueba 'Escritura rechazada por la prueba'");
  app.Exec("create trigger menusu_falla for menusu before insert as begin "
           "if (new.idusu = 7) then exception e_prueba; end");
  MessageRecorder rec;
  TfAccesomenu w;
  w.FormShow();
  const TMenuTree& tree = w.Tree();
  w.SelectNode(tree.Find("Facturacin1"));
  const int siete = Line(w, "DR. SIETE"), ocho = Line(w, "DR. OCHO");
  ASSERT_LT(ocho, siete);  // the refused user's rows come second
  w.ClbUsuarios->item(siete)->setCheckState(Qt::Unchecked);
  w.ClbUsuarios->item(ocho)->setCheckState(Qt::Unchecked);
  w.BbGuardarClick();
  EXPECT_TRUE(rec.Contains("Escritura rechazada por la prueba")) << rec.Texts().join("\n").toStdString();
  // The save button stays enabled, so the same edits can be saved again.
  EXPECT_TRUE(w.BbGuardar->isEnabled());
  CommitMain();
  EXPECT_TRUE(Denied(8).isEmpty()) << Denied(8).join(",").toStdString();
  EXPECT_TRUE(Denied(7).isEmpty());
  app.Exec("drop trigger menusu_falla");
  w.BbGuardarClick();
  // Each user gets Facturacin1 plus all its descendants.
  EXPECT_EQ(Denied(8).size(), tree.Descendants(tree.Find("Facturacin1")).size() + 1);
  EXPECT_EQ(Denied(7), Denied(8));
}

// Another workstation denies a user the same item meanwhile, committed or still held: the save is
// refused as a concurrent change and writes nothing, and the other workstation's row stays.
TEST(TfAccesos, AnItemDeniedMeanwhileByAnotherWorkstationIsAConcurrentChange) {
  TestApp app;
  AddUser(app, 7, "DR. SIETE");
  TMenuTree tree;
  // The first pass uses a committed row from the other workstation, the second a row it still
  // holds.
  for (const bool held : {false, true}) {
    MessageRecorder rec;
    TfAccesos w;
    w.vIdUsu = 7;
    w.FormShow();
    OtroPuesto otro;
    if (held)
      otro.Retiene("insert into menusu (idusu,opcion) values (7,'miNumeros')");
    else
      otro.Exec("insert into menusu (idusu,opcion) values (7,'miMedicos')");
    w.SetTick(tree.Find(held ? "miNumeros" : "miMedicos"), false);
    // A second, unrelated denial makes the save carry rows beyond the conflicting one, and that
    // row must not be written either.
    w.SetTick(tree.Find("miTeclasdetexto"), false);
    w.BbGuardarClick();
    EXPECT_EQ(rec.Texts().join(" | ").toStdString(), "El registro ha sido modificado o borrado por otro usuario.") << held;
    CommitMain();
    otro.Suelta();
    // Both passes end with only the row committed in the first pass.
    EXPECT_EQ(Denied(7), QStringList{"miMedicos"}) << held;
  }
}
