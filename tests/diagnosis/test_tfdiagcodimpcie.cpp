// "Importar CIE": the collision check against the personal catalogue, the import in one unit, and
// "Eliminar CIE10". The catalogue files are written by the tests.
#include <gtest/gtest.h>

#include <QFile>
#include <QPushButton>
#include <QTreeWidget>

#include "catalogo.h"
#include "core/db/cp1252.h"
#include "core/filedialogs.h"
#include "core/msgbox.h"
#include "core/progfolder.h"
#include "core/widgets/tfrgridinfo.h"
#include "diagnosis/tfdiagcodimpcie.h"
#include "testenv.h"

namespace {

// Writes the text in the code page the reader expects; on an open failure the ASSERT ends only
// this helper, and the test then goes on without the file.
void Escribe(const QString& fichero, const QString& texto) {
  QFile f(fichero);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(db::ToCp1252(texto));
}

// Chapter 4 with section 2 and `n` diagnoses E00.0, E00.1, ...; chapter 10 with J45.
QString Fichero(int n = 3) {
  // Five fixed records plus `n` diagnoses: with n = 250 that is 255 records, 251 of them diagnoses
  // (E0000 to E0249 and J45).
  QString t = QStringLiteral("C;4;;;ENFERMEDADES ENDOCRINAS NUEVAS\nS;4;2;;DIABETES\nC;10;;;RESPIRATORIO\n"
                             "S;10;6;;CRÓNICAS\nD;10;6;J45;Asma bronquial\n");
  // The code is padded to four digits, so i = 7 gives "E0007" with "Diabetes número 7".
  for (int i = 0; i < n; ++i) t += QStringLiteral("D;4;2;E%1;Diabetes número %2\n").arg(i, 4, 10, QLatin1Char('0')).arg(i);
  return t;
}

// The progress grid's lines in the order shown, for comparing whole lists.
QStringList Lineas(TfrGridInfo* g) {
  QStringList out;
  for (int i = 0; i < g->Count(); ++i) out << g->Text(i);
  return out;
}

class Importar : public ::testing::Test {
 protected:
  // Each test starts from the rows Catalogo writes; the tests below count on them: CIE diagnoses
  // E10, K30 and T31 among five of kind 'C', two personal diagnoses, personal chapter/section 30/1
  // "DOLOR" with diagnosis X05, and three visit diagnoses.
  Importar() { Catalogo(app_); }
  // The row counts of the four tables as "cap/sec/dia/pax", so one before-and-after comparison
  // catches a change in any of them.
  QString Filas() {
    return TestApp::Text("select (select count(*) from ciecap)||'/'||(select count(*) from ciesec)||'/'||"
                         "(select count(*) from ciedia)||'/'||(select count(*) from ciepax) from rdb$database");
  }
  TestApp app_;
  // Records each message box and hands out the answers queued with Answer, in order; dialogos_
  // does the same for the file dialog.
  MessageRecorder rec_;
  FileDialogRecorder dialogos_;
};

}  // namespace

TEST_F(Importar, CollisionsWithPersonalRowsRefuseTheWholeFile) {
  app_.Exec("insert into ciecap (id,tipo,capitulo,\"DESC\") values (40,'P',5,'MIS TRASTORNOS')");
  // The file's chapter 5, chapter/section 30/1 and code X05 each meet a personal row; the check
  // lists all three instead of stopping at the first.
  Escribe(ProgramFolder() + "CIE10.DAT",
          "C;5;;;TRASTORNOS MENTALES\nS;30;1;;OTRA\nS;5;1;;DEMENCIAS\nD;5;1;X05;Otra cefalea\nD;5;1;F00;Demencia\n");
  const QString antes = Filas();
  TfDiagcodimpcie w;
  EXPECT_EQ(w.windowTitle(), "Importar CIE");
  rec_.Answer(mbYes);
  w.BbImportarCIE10->click();
  EXPECT_EQ(Lineas(w.GridInfo),
            QStringList({"Comprobando duplicados ...", "Su capítulo nº 5 (MIS TRASTORNOS) coincide con un capítulo del CIE.",
                         "Su capítulo/sección nº 30/1 (DOLOR) coincide con un capítulo/sección del CIE.",
                         "Su diagnóstico X05 (CEFALEA TENSIONAL) coincide con un diagnóstico del CIE.", "",
                         "Algunos de sus capítulos/secciones/diagnósticos coinciden con los del CIE.",
                         "Mientras no subsane esta situación no podrá importar el CIE."}));
  EXPECT_EQ(w.GridInfo->ImageIndex(1), TfrGridInfo::IMG_WARNING);
  EXPECT_EQ(w.GridInfo->ImageIndex(6), TfrGridInfo::IMG_ERROR);
  ASSERT_EQ(rec_.messages.size(), 2u);
  EXPECT_EQ(rec_.messages[0].text, "Este proceso carga los diagnósticos del CIE10.\n\n¿ Desea continuar ?");
  EXPECT_EQ(rec_.messages[1].text, "No se puede realizar la importación del CIE.");
  EXPECT_EQ(rec_.messages[1].title, "¡ Atención !");
  // The refusal comes before anything is deleted or written.
  EXPECT_EQ(Filas(), antes);
}

TEST_F(Importar, AnImportReplacesTheCieAndKeepsTheVisitDiagnoses) {
  Escribe(ProgramFolder() + "CIE10.DAT", Fichero(250));
  TfDiagcodimpcie w;
  EXPECT_TRUE(w.BbBorrarCie10->isEnabled());
  rec_.Answer(mbYes);
  w.BbImportarCIE10->click();
  EXPECT_EQ(rec_.Texts().size(), 1);  // the question only
  const QStringList l = Lineas(w.GridInfo);
  EXPECT_EQ(l.mid(0, 3), QStringList({"Comprobando duplicados ...", "Borrando CIE anterior si lo hay ...", "Importando CIE ..."}));
  // Progress is shown every 100 records, so 255 records give two lines and no "300 registros".
  EXPECT_EQ(l.mid(3, 2), QStringList({"100 registros", "200 registros"}));
  EXPECT_EQ(l.mid(5), QStringList({"Importados 255 registros", "Importación terminada."}));
  EXPECT_EQ(w.GridInfo->ImageIndex(6), TfrGridInfo::IMG_OK);
  EXPECT_EQ(app_.Count("select count(*) from ciedia where tipo='C'"), 251);
  EXPECT_EQ(app_.Count("select count(*) from ciecap where tipo='C'"), 2);
  EXPECT_EQ(TestApp::Text("select \"DESC\" from ciecap where tipo='C' and capitulo=4"), "ENFERMEDADES ENDOCRINAS NUEVAS");
  // DESCLIMPIO is the description lowered and without accents ("número" becomes "numero"), and the
  // file gives no NUM.
  EXPECT_EQ(TestApp::Text("select desclimpio||'|'||coalesce(num,'-') from ciedia where codigo='E0007'"), "diabetes numero 7|-");
  EXPECT_EQ(app_.Count("select count(*) from ciedia where codigo in ('E10','K30','T31')"), 0);  // the old CIE is gone
  // Only kind 'C' is replaced; personal diagnoses and the visits' diagnoses stay as they were.
  EXPECT_EQ(app_.Count("select count(*) from ciedia where tipo='P'"), 2);
  EXPECT_EQ(app_.Count("select count(*) from ciepax"), 3);
  EXPECT_TRUE(w.BbBorrarCie10->isEnabled());
}

// A file that cannot be read, a commit refused halfway, or no file chosen: the old catalogue stays.
TEST_F(Importar, AFailedImportKeepsTheOldCatalogue) {
  const QString antes = Filas();
  TfDiagcodimpcie w;
  // No file in the program folder: the dialog asks for one; cancelling stops.
  rec_.Answer(mbYes);
  dialogos_.Cancel();
  w.BbImportarCIE10->click();
  ASSERT_EQ(dialogos_.requests.size(), 1u);
  EXPECT_EQ(dialogos_.requests[0].filters, QStringList{"CIE10.DAT (CIE10.DAT)"});
  // Cancelling stops before the check, so nothing reaches the grid.
  EXPECT_EQ(w.GridInfo->Count(), 0);

  const QString otro = app_.folder.File("otro/CIE10.DAT");
  QDir().mkpath(app_.folder.File("otro"));
  // Fichero() holds eight records, so the two added are records 9 and 10; E0001 repeats an earlier
  // code.
  Escribe(otro, Fichero() + "D;4;2;E0001;Repetido\nD;4;2;;Sin código\n");
  rec_.messages.clear();
  rec_.Answer(mbYes);
  dialogos_.Answer(otro);
  w.BbImportarCIE10->click();
  ASSERT_EQ(rec_.messages.size(), 2u);
  EXPECT_EQ(rec_.messages[1].text,
            "Ha ocurrido un error al importar el CIE10.\nProbablemente el fichero seleccionado no es el correcto.\n\n"
            "Hay registros no válidos: vea la lista.");
  // Every faulty record is listed and none is imported.
  EXPECT_EQ(Lineas(w.GridInfo), QStringList({"Registro 9: el código E0001 está repetido.",
                                             "Registro 10: falta el código del diagnóstico."}));
  EXPECT_EQ(Filas(), antes);

  Escribe(otro, Fichero());
  CommitsRefused refused(app_);
  // Commits fail while this is on; it is turned off before the checks so they can read the
  // database.
  refused.Refuse(true);
  rec_.messages.clear();
  rec_.Answer(mbYes);
  dialogos_.Answer(otro);
  w.BbImportarCIE10->click();
  refused.Refuse(false);
  ASSERT_EQ(rec_.messages.size(), 2u);
  EXPECT_EQ(rec_.messages[1].title, "Error");
  EXPECT_EQ(Filas(), antes);
  // The old CIE's codes are still there, so the delete that came before the failed commit was
  // undone too.
  EXPECT_EQ(app_.Count("select count(*) from ciedia where codigo in ('E10','K30','T31')"), 3);

  // The database refuses one row halfway through the new catalogue.
  app_.Exec("create exception kl_rechazo 'Fila rechazada por la prueba'");
  // E0002 is the third diagnosis, so rows before it are already inserted when the database raises
  // the exception.
  app_.Exec("create trigger kl_rechazo for ciedia before insert as begin "
            "if (new.codigo = 'E0002') then exception kl_rechazo; end");
  rec_.messages.clear();
  rec_.Answer(mbYes);
  dialogos_.Answer(otro);
  w.BbImportarCIE10->click();
  ASSERT_EQ(rec_.messages.size(), 2u);
  // The message carries the database's own exception text.
  EXPECT_TRUE(rec_.messages[1].text.contains("Fila rechazada por la prueba")) << rec_.messages[1].text.toStdString();
  EXPECT_EQ(Filas(), antes);
  EXPECT_EQ(app_.Count("select count(*) from ciedia where codigo in ('E10','K30','T31')"), 3);
}

TEST_F(Importar, EliminarTakesTheCieAndItsVisitDiagnosesOnly) {
  TfDiagcodimpcie w;
  rec_.Answer(mbYes);
  // Yes to the first question, No to the "last chance" one.
  rec_.Answer(mbNo);
  w.BbBorrarCie10->click();
  EXPECT_EQ(app_.Count("select count(*) from ciedia where tipo='C'"), 5);  // No at the last chance
  ASSERT_EQ(rec_.messages.size(), 2u);
  EXPECT_EQ(rec_.messages[1].text, "¿ Desea eliminar los diagnósticos del CIE10 ?");
  EXPECT_EQ(rec_.messages[1].title, "¡ Última oportunidad !");
  rec_.Answer(mbYes);
  rec_.Answer(mbYes);
  w.BbBorrarCie10->click();
  EXPECT_EQ(Lineas(w.GridInfo),
            QStringList({"Borrando CIE ...", "Borrando diagnósticos CIE de pacientes ...", "Borrado terminado."}));
  EXPECT_EQ(app_.Count("select count(*) from ciedia where tipo='C'"), 0);
  EXPECT_EQ(app_.Count("select count(*) from ciecap where tipo='C'"), 0);
  EXPECT_EQ(app_.Count("select count(*) from ciesec where tipo='C'"), 0);
  // Only the visit diagnoses with a personal code (X01) remain.
  EXPECT_EQ(TestApp::Text("select list(coddiag) from ciepax"), "X01,X01");
  EXPECT_FALSE(w.BbBorrarCie10->isEnabled());
  EXPECT_TRUE(w.BbImportarCIE10->isEnabled());
  TfDiagcodimpcie otra;
  // A new form enables the button only while CIE rows exist.
  EXPECT_FALSE(otra.BbBorrarCie10->isEnabled());
}
