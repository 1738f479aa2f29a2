/*
 * Tests user-defined patient fields. TklCamposp keeps field definitions in cpm1 and drop-down
 * options in cpm2. For each field it adds a CPDATOS column named by a type prefix (TEXTO, NUMERO,
 * DESPLE) plus three digits. TklIntrocp loads and saves one owner's values as a single CPDATOS row
 * keyed by tabla, id1, id2 and id3, remembering that row's id in vId. The tests cover column
 * naming and numbering, renaming, deletion, value round trips, refusal of a definition that names
 * another column, concurrent saves, and owners removed while their values were open. Columns reads
 * the real schema, so each check sees actual columns, not just definitions.
 */
#include <gtest/gtest.h>

#include "core/dbhelpers.h"
#include "core/msgbox.h"
#include "core/tdm.h"
#include "patients/tklcamposp.h"
#include "testenv.h"

namespace {

// Lists the CPDATOS columns whose names start with prefix, sorted by name, from Firebird's system
// table. Names there are fixed-width padded, hence the trim. The main transaction is committed
// after the read.
QStringList Columns(const QString& prefix) {
  QStringList out;
  db::Query q(Tdm->Ibt);
  ExecSql(q, "select trim(rdb$field_name) from rdb$relation_fields where rdb$relation_name='CPDATOS' "
             "and rdb$field_name like ? order by 1", {prefix + "%"});
  for (; !q.Eof(); q.Next()) out << q.Fields(0).AsString();
  q.Close();
  CommitMain();
  return out;
}

// Patient 42 and the patient fields Nota (text) and Peso (number).
void PatientWithFields(TestApp& app) {
  // Patient 42 is the owner; "HIST" is the table tag the definitions and values are stored under.
  app.Exec("insert into pacientes (historia,nombre,app1) values (42,'ANA','RUIZ')");
  TklCamposp cp("HIST");
  ASSERT_TRUE(cp.CreaCampo("Nota", TklCamposp::Texto));
  ASSERT_TRUE(cp.CreaCampo("Peso", TklCamposp::Numero));
}

}  // namespace

// Accepted names are an upper-case known prefix followed by exactly three digits and nothing else.
// Too few or too many digits, lower case, trailing text or spaces, and an unknown prefix such as
// FECHA are all refused.
TEST(Camposp, ColumnNamePattern) {
  for (const char* ok : {"TEXTO001", "NUMERO999", "DESPLE010"}) EXPECT_TRUE(TklCamposp::ColumnaValida(ok)) << ok;
  for (const char* bad : {"", "TEXTO1", "TEXTO1000", "texto001", "ID", "TEXTO001;DROP", "TEXTO001 ", "FECHA001"})
    EXPECT_FALSE(TklCamposp::ColumnaValida(bad)) << bad;
}

// Each prefix is numbered on its own, so the first text, number and drop-down fields all end in
// 001.
TEST(Camposp, ColumnsNumberedPerPrefixAfterTheHighest) {
  TestApp app;
  MessageRecorder rec;
  TklCamposp cp("HIST");
  EXPECT_TRUE(cp.CreaCampo("Alergias", TklCamposp::Texto));
  EXPECT_EQ(Columns("TEXTO"), QStringList{"TEXTO001"});
  EXPECT_TRUE(cp.CreaCampo("Peso", TklCamposp::Numero));
  EXPECT_TRUE(cp.CreaCampo("Grupo", TklCamposp::Desplegable));
  EXPECT_EQ(Columns("NUMERO"), QStringList{"NUMERO001"});
  EXPECT_EQ(Columns("DESPLE"), QStringList{"DESPLE001"});

  // A column added outside TklCamposp still counts. The next text column is the highest plus one,
  // TEXTO005, and the gap at 002–003 is not reused.
  app.Exec("alter table cpdatos add TEXTO004 varchar(255)");
  EXPECT_TRUE(cp.CreaCampo("Notas", TklCamposp::Texto));
  EXPECT_EQ(Columns("TEXTO"), (QStringList{"TEXTO001", "TEXTO004", "TEXTO005"}));

  // Deleting the highest frees its number.
  cp.CargaDefiniciones("Notas");
  ASSERT_EQ(cp.IbdCpm1.FieldByName("CAMPO").AsString(), "TEXTO005");
  // Answers the confirmation box that BorraCampo raises.
  rec.Answer(mbYes);
  EXPECT_TRUE(cp.BorraCampo());
  // After TEXTO005 is dropped the highest is TEXTO004 again, so the next number is 005 once more.
  EXPECT_EQ(cp.SiguienteColumna(TklCamposp::Texto), "TEXTO005");
  EXPECT_TRUE(rec.Texts().filter("error").isEmpty()) << rec.Texts().join("|").toStdString();
  // Alergias, Peso and Grupo remain. TEXTO004 was added by hand and has no definition.
  EXPECT_EQ(app.Count("select count(*) from cpm1 where tabla='HIST'"), 3);
}

TEST(Camposp, DefinitionsWindowRefusalsAndRename) {
  TestApp app;
  MessageRecorder rec;
  TklCamposp cp("PAX");
  // An empty name is refused with one box and nothing is stored.
  EXPECT_FALSE(cp.GuardaCampo(true, "", TklCamposp::Texto));
  EXPECT_EQ(rec.Texts(), QStringList{"Introduzca el nombre del campo."});
  EXPECT_TRUE(cp.GuardaCampo(true, "Tension", TklCamposp::Texto));
  EXPECT_EQ(cp.IbdCpm1.FieldByName("NOMBRE").AsString(), "Tension");
  // Saving with false renames the current definition. The type and column stay as they were (0 and
  // TEXTO001) even though Numero is passed.
  EXPECT_TRUE(cp.GuardaCampo(false, "Tensión", TklCamposp::Numero));
  EXPECT_EQ(app.Count("select count(*) from cpm1 where tabla='PAX' and nombre='Tensión' and tipo=0 and campo='TEXTO001'"), 1);
  // Answering No keeps the field.
  rec.Answer(mbNo);
  EXPECT_FALSE(cp.BorraCampo());
  EXPECT_EQ(Columns("TEXTO"), QStringList{"TEXTO001"});
}

TEST(Camposp, DeletingADropDownRemovesOptionsDefinitionAndValues) {
  TestApp app;
  MessageRecorder rec;
  {
    TklCamposp cp("HIST");
    ASSERT_TRUE(cp.GuardaCampo(true, "Grupo", TklCamposp::Desplegable));
    cp.CargaOpciones();
    // An empty option is refused.
    EXPECT_FALSE(cp.AnadeOpcion(""));
    EXPECT_TRUE(cp.AnadeOpcion("B"));
    EXPECT_TRUE(cp.AnadeOpcion("A"));
  }
  EXPECT_EQ(app.Count("select count(*) from cpm2"), 2);
  app.Exec("insert into pacientes (historia,nombre,app1) values (9,'ANA','RUIZ')");
  {
    TklIntrocp in("HIST", 9);
    in.Carga();
    ASSERT_EQ(in.Campos.size(), 1u);
    // Options come back sorted (A, B), not in insertion order (B, A).
    EXPECT_EQ(in.Campos[0].opciones, (QStringList{"A", "B"}));
    in.SetValor(0, "B");
    in.Guardar();
  }
  EXPECT_EQ(app.Count("select count(*) from cpdatos where desple001='B'"), 1);
  TklCamposp cp("HIST");
  // Loads the definitions without a name; the drop-down is the only one, so BorraCampo acts on it.
  cp.CargaDefiniciones();
  rec.Answer(mbYes);
  EXPECT_TRUE(cp.BorraCampo());
  // Deleting the drop-down removes its options, its definition and its column, and with the column
  // the stored value 'B'.
  EXPECT_EQ(app.Count("select count(*) from cpm2"), 0);
  EXPECT_EQ(app.Count("select count(*) from cpm1"), 0);
  EXPECT_TRUE(Columns("DESPLE").isEmpty());
}

TEST(Camposp, OwnerValuesRoundTrip) {
  TestApp app;
  MessageRecorder rec;
  PatientWithFields(app);
  {
    TklCamposp cp("HIST");
    // A second Nota is allowed and gets its own column, TEXTO002, so the owner has three fields.
    ASSERT_TRUE(cp.CreaCampo("Nota", TklCamposp::Texto));  // same name: written from the first row
  }
  {
    TklIntrocp in("HIST", 42);
    in.Carga();
    // vId 0 means the owner has no CPDATOS row yet.
    EXPECT_EQ(in.vId, 0);
    ASSERT_EQ(in.Campos.size(), 3u);
    for (const auto& c : in.Campos) EXPECT_TRUE(c.valor.isEmpty());
  }
  // Loading and discarding without Guardar inserts no row.
  EXPECT_EQ(app.Count("select count(*) from cpdatos"), 0);  // cancelling writes nothing
  {
    TklIntrocp in("HIST", 42);
    in.Carga();
    for (int i = 0; i < 3; ++i)
      in.SetValor(i, in.Campos[size_t(i)].tipo == TklCamposp::Numero ? " " : QString("O'Brien %1").arg(i));
    in.Guardar();
  }
  // The row is keyed by tabla HIST, id1 42 and zero id2 and id3, and holds every column in that
  // one row.
  EXPECT_EQ(app.Count("select count(*) from cpdatos where tabla='HIST' and id1=42 and id2=0 and id3=0 "
                      "and numero001=0 and texto001='O''Brien 0' and texto002='O''Brien 0'"),
            1);
  TklIntrocp in("HIST", 42);
  in.Carga();
  // After a save, Carga finds the row and keeps its id.
  EXPECT_NE(in.vId, 0);
  for (const auto& c : in.Campos)
    EXPECT_EQ(c.valor, c.tipo == TklCamposp::Numero ? QString("0") : QString("O'Brien 0")) << c.campo.toStdString();
  // A second save updates the same row.
  for (int i = 0; i < 3; ++i)
    if (in.Campos[size_t(i)].tipo == TklCamposp::Numero) in.SetValor(i, "75");
  in.Guardar();
  // A second Guardar after Carga updates the row in place; the total count stays 1.
  EXPECT_EQ(app.Count("select count(*) from cpdatos where numero001=75"), 1);
  EXPECT_EQ(app.Count("select count(*) from cpdatos"), 1);
}

TEST(Camposp, ForgedColumnNamesNeverReachTheSchemaOrTheUpdate) {
  TestApp app;
  MessageRecorder rec;
  // A definition whose column is ID1, one of CPDATOS's own key columns rather than a column of the
  // valid pattern.
  app.Exec("insert into cpm1 (id,tabla,nombre,tipo,campo) values (1,'HIST','Malo',0,'ID1')");
  {
    TklIntrocp in("HIST", 3);
    in.Carga();
    in.SetValor(0, "99");
    // Saving through that definition throws db::Error, and no row is rewritten with id1 99.
    EXPECT_THROW(in.Guardar(), db::Error);
  }
  EXPECT_EQ(app.Count("select count(*) from cpdatos where id1=99"), 0);
  TklCamposp cp("HIST");
  cp.CargaDefiniciones();
  rec.Answer(mbYes);
  // Deleting it is refused with an error box. The definition stays, and so does the ID1 column in
  // the schema.
  EXPECT_FALSE(cp.BorraCampo());
  EXPECT_TRUE(rec.Contains("Ha ocurrido un error al borrar el campo programado :"));
  EXPECT_EQ(app.Count("select count(*) from cpm1"), 1);
  EXPECT_EQ(app.Count("select count(*) from rdb$relation_fields where rdb$relation_name='CPDATOS' and rdb$field_name='ID1'"), 1);
}

// Two workstations with the values of one patient open: each writes only the fields it changed,
// a field the other one changed meanwhile is refused, and the owner keeps one row.
TEST(Camposp, TwoWorkstationsWriteOnlyTheirChangesAndAConcurrentChangeIsRefused) {
  TestApp app;
  MessageRecorder rec;
  PatientWithFields(app);
  // Position of the field named nombre in in.Campos, or -1 when no field has that name.
  const auto fila = [](TklIntrocp& in, const char* nombre) {
    for (size_t i = 0; i < in.Campos.size(); ++i)
      if (in.Campos[i].nombre == nombre) return int(i);
    return -1;
  };
  // Both load; A saves its Nota, then B one field: "" when stored, else B's refusal.
  const auto ronda = [&](const char* notaA, const char* campoB, const char* valorB) {
    TklIntrocp a("HIST", 42), b("HIST", 42);
    a.Carga();
    b.Carga();
    a.SetValor(fila(a, "Nota"), notaA);
    a.Guardar();
    b.SetValor(fila(b, campoB), valorB);
    try {
      b.Guardar();
    } catch (const db::Error& e) {
      // After the refusal, B's transaction is no longer active.
      EXPECT_FALSE(b.Ibt.Active());
      return e.Message();
    }
    return QString();
  };
  // A changes Nota and B changes Peso. Both are stored in the single row, because each writes only
  // its own changed field.
  EXPECT_EQ(ronda("de A", "Peso", "75"), "");
  EXPECT_EQ(app.Count("select count(*) from cpdatos where tabla='HIST' and id1=42"), 1);
  EXPECT_EQ(app.Count("select count(*) from cpdatos where texto001='de A' and numero001=75"), 1);
  // Both change Nota, so B is refused and A's value stays.
  EXPECT_EQ(ronda("otra de A", "Nota", "de B"), "El registro ha sido modificado o borrado por otro usuario.");
  EXPECT_EQ(app.Count("select count(*) from cpdatos where texto001='otra de A' and numero001=75"), 1);
  // Reloaded, the same change goes through.
  TklIntrocp b("HIST", 42);
  b.Carga();
  EXPECT_EQ(b.Campos[size_t(fila(b, "Nota"))].valor, "otra de A");
  b.SetValor(fila(b, "Nota"), "de B");
  b.Guardar();
  EXPECT_EQ(app.Count("select count(*) from cpdatos where texto001='de B' and numero001=75"), 1);
}

// The patient (or its values' row) went while the window was open: nothing is written for it.
TEST(Camposp, ValuesOfAPatientDeletedOrMergedMeanwhileAreNotStored) {
  TestApp app;
  MessageRecorder rec;
  app.Exec("insert into pacientes (historia,nombre,app1) values (42,'ANA','RUIZ')");
  app.Exec("insert into pacientes (historia,nombre,app1) values (43,'LUIS','SANZ')");
  {
    TklCamposp cp("HIST");
    ASSERT_TRUE(cp.CreaCampo("Nota", TklCamposp::Texto));
  }
  // Patient 43 already has values in row id 7; patient 42 has none.
  app.Exec("insert into cpdatos (id,tabla,id1,id2,id3,texto001) values (7,'HIST',43,0,0,'antes')");
  TklIntrocp sinFila("HIST", 42), conFila("HIST", 43);
  sinFila.Carga();
  conFila.Carga();
  ASSERT_EQ(conFila.vId, 7);
  // Patient 42 is gone, so saving would insert a row for a missing owner and throws.
  app.Exec("delete from pacientes where historia=42");
  // Row 7 is gone, so the update of conFila finds no row and throws instead of inserting one.
  app.Exec("delete from cpdatos where id=7");  // merged into a patient with values of its own
  sinFila.SetValor(0, "tarde");
  conFila.SetValor(0, "tarde");
  EXPECT_THROW(sinFila.Guardar(), db::Error);
  EXPECT_THROW(conFila.Guardar(), db::Error);
  // The failed insert does not leave an id behind.
  EXPECT_EQ(sinFila.vId, 0);
  EXPECT_EQ(app.Count("select count(*) from cpdatos"), 0);
}
