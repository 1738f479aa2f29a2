// The documents data module: filing files in one transaction, permissions, locks, labels, the
// temporary copies and save-as, and large files streamed with bounded memory.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <iostream>
#include <string>

#include "core/dbhelpers.h"
#include "core/filehelpers.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "patients/tdmarchivos.h"
#include "fbserver.h"
#include "testenv.h"

namespace {

// DocText runs the query through TestApp and gives its result as text, and DocCount reads that
// text as an integer; QString::toInt gives 0 for text that is not a number, so an empty result
// reads as a count of zero.
QString DocText(const QString& sql, const std::vector<QVariant>& params = {}) { return TestApp::DocText(sql, params); }
int DocCount(const QString& sql, const std::vector<QVariant>& params = {}) { return DocText(sql, params).toInt(); }

// Returns the full path inside dir. WriteOnly truncates, so writing the same name again replaces
// the earlier content, as the repeated "a.pdf" files of AddOne do.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& data) {
  const QString path = dir.filePath(name);
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(data);
  return path;
}

// Gives the whole file, or an empty array when the file cannot be opened, so a missing file fails
// the comparisons that use it.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

// Peak resident memory of this process in kB, reset first when asked.
qint64 PeakRssKb() {
  // VmHWM is the kernel's peak resident set size. A line such as "VmHWM:     12345 kB" loses its
  // six-character tag to mid(6), is trimmed to "12345 kB", and its first space-separated field
  // gives 12345.
  QFile f(QStringLiteral("/proc/self/status"));
  f.open(QIODevice::ReadOnly);
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  // -1 when no VmHWM line is found, for example where /proc is not available.
  return -1;
}
// On Linux, writing 5 to clear_refs resets the VmHWM peak to the current resident size. If the
// file cannot be opened nothing is reset, and later growth is measured against the older peak.
void ResetPeakRss() {
  QFile f(QStringLiteral("/proc/self/clear_refs"));
  if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// Each test starts from a fresh TestApp with owners registered for the pairs (100, 9) and (200,
// 10). Filing for a pair not registered this way, such as 300 or (100, 11), is refused as deleted
// meanwhile. The data module starts on patient 100, type "PAX".
class TdmArchivosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app = std::make_unique<TestApp>();
    app->AddOwner(100, 9);
    app->AddOwner(200, 10);
    dm = std::make_unique<TdmArchivos>();
    dm->pubTipo = QStringLiteral("PAX");
    dm->pubIdtipo1 = 100;
  }
  void TearDown() override {
    // The data module is released before the TestApp it was created under.
    dm.reset();
    app.reset();
  }
  // Files one file with description "Doc", no label, default permissions and no progress callback.
  // Returns the first new id, or 0 when nothing was filed, because QList::value gives 0 past the
  // end. A failure is recorded without stopping the test.
  int AddOne(const QString& name = QStringLiteral("a.pdf"), const QByteArray& data = "PDF") {
    QList<int> ids;
    QString error;
    EXPECT_TRUE(dm->AnadirArchivos({WriteFile(tmp, name, data)}, "Doc", 0, {}, &error, {}, &ids)) << error.toStdString();
    return ids.value(0);
  }
  // Another workstation's connection to the documents database runs the statement and commits it.
  static void EnOtraEstacion(const QString& sql) {
    db::Database other;
    other.Open(klIni.DocDbPath(), klIni.FbUser, klIni.FbPassword);
    db::Transaction tr(other, db::TxMode::ReadCommitted);
    db::Query(tr, sql).Execute();
    tr.Commit();
  }
  // The document and its permissions as a window shows them.
  void Lee(int id, TDocumento* d, TPermisos* permisos) {
    EXPECT_TRUE(dm->LocalizaDocumento(id, d, nullptr));
    EXPECT_TRUE(TdmArchivos::LeePermisos(id, permisos, nullptr));
  }
  // Declared first, so it is destroyed after app and dm, which still refer to files inside it.
  QTemporaryDir tmp;
  std::unique_ptr<TestApp> app;
  std::unique_ptr<TdmArchivos> dm;
};

// The description "  Analítica " is trimmed, and with three files each one gets "(i/n)" in the
// order given. Permissions poMedicos become one row with idusu -1 for each document.
TEST_F(TdmArchivosTest, SeveralFilesAreNumberedAndEachLogsItsPermissions) {
  const QStringList paths = {WriteFile(tmp, "uno.pdf", "1111"), WriteFile(tmp, "dos.jpg", "22"),
                             WriteFile(tmp, "tres.txt", "3")};
  QString error;
  QList<int> ids;
  ASSERT_TRUE(dm->AnadirArchivos(paths, "  Analítica ", 0, TPermisos{poMedicos, {}}, &error, {}, &ids))
      << error.toStdString();
  ASSERT_EQ(ids.size(), 3);
  const char* expected[] = {"Analítica (1/3)", "Analítica (2/3)", "Analítica (3/3)"};
  const char* names[] = {"uno.pdf", "dos.jpg", "tres.txt"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(DocText("select descripcion from documentos where id=?", {ids[i]}), QString::fromUtf8(expected[i]));
    // Each row keeps its file name, origin "Archivo", the owner PAX/100, and zeros for idtipo2,
    // idtipo3 and indice.
    EXPECT_EQ(DocText("select archivo || '|' || origen || '|' || tipo || '|' || idtipo1 || '|' || idtipo2 || '|' || "
                      "idtipo3 || '|' || indice from documentos where id=?",
                      {ids[i]}),
              QString::fromUtf8(names[i]) + "|Archivo|PAX|100|0|0|0");
    EXPECT_EQ(DocText("select idusu from permisos where iddoc=?", {ids[i]}), "-1");
  }
  // Filing reads the source file and leaves it unchanged.
  EXPECT_TRUE(ReadAll(paths[0]) == "1111");
  // One ACCION=36 entry for each file. The like pattern uses % because the entry's date varies.
  EXPECT_EQ(TestApp::LogCount("ACCION=36"), 3);
  EXPECT_EQ(TestApp::LogCount("ACCION=36 and COMENTARIO like ?", {"HIST=100 FECHA=% ARCH=dos.jpg PERM=Médic DES=Analítica (2/3)"}), 1);

  ids.clear();
  // A single file keeps its description without "(1/1)", and default permissions write no rows.
  ASSERT_TRUE(dm->AnadirArchivos({paths[0]}, "Analítica", 0, {}, &error, {}, &ids));
  EXPECT_EQ(DocText("select descripcion from documentos where id=?", {ids[0]}), QString::fromUtf8("Analítica"));
  EXPECT_EQ(DocCount("select count(*) from permisos where iddoc=?", {ids[0]}), 0);  // "Todos"
}

TEST_F(TdmArchivosTest, AFailedAddStoresNothingAtAll) {
  // Two files of 300000 bytes each. The progress callback below depends on the second file
  // starting its count back at a lower value.
  const QString ok1 = WriteFile(tmp, "uno.pdf", QByteArray(300000, 'x'));
  const QString ok2 = WriteFile(tmp, "dos.pdf", QByteArray(300000, 'y'));
  QString error;
  // Unreadable second path: refused before anything is written.
  EXPECT_FALSE(dm->AnadirArchivos({ok1, tmp.filePath("no-existe.pdf"), ok2}, "A", 0, TPermisos{poNadie, {}}, &error));
  EXPECT_TRUE(error.contains("no-existe.pdf")) << error.toStdString();
  // A failure while the second file is being stored takes back the first one too.
  int calls = 0;
  qint64 last = -1;
  error.clear();
  // done rises through the first file. At the first call whose done is lower than the previous
  // value, that is, once the second file has begun, calls becomes 1 and the callback throws. The
  // first file was already written by then.
  EXPECT_FALSE(dm->AnadirArchivos({ok1, ok2}, "A", 0, TPermisos{poNadie, {}}, &error, [&](qint64 done, qint64) {
    if (done < last) ++calls;  // a new file began
    last = done;
    if (calls >= 1) throw std::runtime_error("disco desconectado");
  }));
  // The expected error is a fixed heading, then "Tipo : " and "Texto : " carrying the exception's
  // message.
  EXPECT_TRUE(error.startsWith("Ha ocurrido un error al intentar guardar este documento.\n\nTipo : ")) << error.toStdString();
  EXPECT_TRUE(error.contains("Texto : disco desconectado"));
  // No document, permission row or ACCION=36 entry remains, not even for the first file that was
  // fully written.
  EXPECT_EQ(DocCount("select count(*) from documentos"), 0);
  EXPECT_EQ(DocCount("select count(*) from permisos"), 0);
  EXPECT_EQ(TestApp::LogCount("ACCION=36"), 0);
  // The transaction is usable afterwards.
  EXPECT_GT(AddOne(), 0);
}

// TIPO, ID1 and ID2 are required in that order. VIS also needs ID2, while EMP and PAX need only
// ID1. CompruebaObjeto returns true exactly when it leaves the error empty.
TEST_F(TdmArchivosTest, OwnerMustBeSetBeforeAdding) {
  struct Case {
    const char* tipo;
    int id1, id2;
    const char* error;
  } cases[] = {{"", 1, 0, "No esta definida el TIPO del objeto."},
               {"PAX", 0, 0, "No esta definido el ID1 del objeto."},
               {"VIS", 5, 0, "No esta definido el ID2 del objeto."},
               {"EMP", 5, 0, ""}};
  for (const Case& c : cases) {
    dm->pubTipo = c.tipo;
    dm->pubIdtipo1 = c.id1;
    dm->pubIdtipo2 = c.id2;
    QString error;
    EXPECT_EQ(dm->CompruebaObjeto(&error), QString(c.error).isEmpty()) << c.tipo;
    EXPECT_EQ(error, QString::fromUtf8(c.error));
  }
}

TEST_F(TdmArchivosTest, PermissionRules) {
  struct Case {
    QList<int> rows;
    int user;
    bool medico;
    bool permitido;
    const char* desc;
  } cases[] = {
      {{}, 5, false, true, "Todos"},
      {{-1}, 5, true, true, "Médicos"},
      {{-1}, 5, false, false, "Médicos"},
      {{-2}, 5, false, true, "Administrativos"},
      {{-2}, 5, true, false, "Administrativos"},
      {{-3}, 5, true, false, "Nadie"},
      {{7}, 5, true, false, "Personalizado"},
      {{7, 5}, 5, false, true, "Personalizado"},
      {{-3}, -1, false, true, "Nadie"},  // the administrator always may
      {{7}, -1, false, true, "Personalizado"},
  };
  for (const Case& c : cases) {
    bool p = false;
    QString d;
    TdmArchivos::CalculaPermiso(c.rows, c.user, c.medico, &p, &d);
    EXPECT_EQ(p, c.permitido) << c.desc << " user " << c.user;
    EXPECT_EQ(d, QString::fromUtf8(c.desc));
  }
}

// Files the patient's document, a document for visit (100, 9), one for visit (200, 10) and an EMP
// document for 100. User 7 is given custom permission on the visit document, and the patient
// document is dated 1 March 23:59.
TEST_F(TdmArchivosTest, ListShowsAPatientsAndItsVisitsDocumentsWithPermissionAndLock) {
  const int pax = AddOne("pax.pdf");
  dm->pubTipo = "VIS";
  dm->pubIdtipo2 = 9;
  const int vis = AddOne("vis.pdf");
  dm->pubIdtipo1 = 200;
  dm->pubIdtipo2 = 10;
  AddOne("otro.pdf");
  dm->pubTipo = "EMP";
  dm->pubIdtipo1 = 100;
  const int emp = AddOne("emp.pdf");
  ExecDocs("insert into permisos (iddoc,idusu) values (?,7)", {vis});
  ExecDocs("update documentos set fecha=? where id=?", {QDateTime(QDate(2024, 3, 1), QTime(23, 59)), pax});
  CommitDocs();
  klConfig->Usuario.Id = 5;
  klConfig->Seguridad.DocBorrar = 30;

  // pubIdtipo2 is still 10 and pubIdtipo1 is 100, yet both types list exactly patient 100's two
  // documents. The list therefore goes by idtipo1 and excludes EMP and the other patient's
  // document.
  for (const char* tipo : {"PAX", "VIS"}) {
    dm->pubTipo = tipo;
    dm->pubIdtipo1 = 100;
    // From 23:59 on 1 March to 00:01 on 31 March is 30 calendar days but only just over 29 days of
    // hours. The document locks here and not at 30 March 23:00, so the rule counts dates rather
    // than elapsed time.
    dm->Ahora = [] { return QDateTime(QDate(2024, 3, 31), QTime(0, 1)); };  // 30 days later
    // With 0 the list sits on its first row, the newest. With an id it sits on that document, and
    // PermitidoActual and BloqueadoActual answer for the current row.
    ASSERT_TRUE(dm->CargaDocumentos(0, nullptr));
    ASSERT_EQ(dm->IbqDocumentos.RecordCount(), 2) << tipo;
    EXPECT_EQ(dm->IbqDocumentos.FieldByName("ID").AsInt(), vis);  // newest first
    // User 5 is not in the custom list of user 7, so the visit document is not permitted.
    EXPECT_FALSE(dm->PermitidoActual());
    EXPECT_EQ(dm->IbqDocumentos.FieldByName("CALCDESCPERMISO").AsString(), "Personalizado");
    ASSERT_TRUE(dm->CargaDocumentos(pax, nullptr));
    EXPECT_TRUE(dm->PermitidoActual());
    EXPECT_TRUE(dm->BloqueadoActual());
    dm->Ahora = [] { return QDateTime(QDate(2024, 3, 30), QTime(23, 0)); };  // 29 days
    ASSERT_TRUE(dm->CargaDocumentos(pax, nullptr));
    EXPECT_FALSE(dm->BloqueadoActual());
  }
  dm->pubTipo = "EMP";
  // EMP lists only its own document, not the patient's or the visit's.
  ASSERT_TRUE(dm->CargaDocumentos(0, nullptr));
  ASSERT_EQ(dm->IbqDocumentos.RecordCount(), 1);
  EXPECT_EQ(dm->IbqDocumentos.FieldByName("ID").AsInt(), emp);

  // The administrator may open the other user's document.
  klConfig->Usuario.Id = -1;
  dm->pubTipo = "PAX";
  ASSERT_TRUE(dm->CargaDocumentos(vis, nullptr));
  EXPECT_TRUE(dm->PermitidoActual());
}

// A document is locked once its date is the given number of days or more before today. 30 days
// locks and 29 does not, and 0 turns locking off whatever the age.
TEST_F(TdmArchivosTest, LockRuleAndWhoMayDelete) {
  const QDate hoy(2024, 5, 10);
  EXPECT_TRUE(TdmArchivos::DocBloqueado(30, hoy.addDays(-30), hoy));
  EXPECT_FALSE(TdmArchivos::DocBloqueado(30, hoy.addDays(-29), hoy));
  EXPECT_FALSE(TdmArchivos::DocBloqueado(0, hoy.addDays(-3000), hoy));
  QString error;
  klConfig->Usuario.Id = 5;
  // A locked document may be deleted only by user -1. An unlocked one may be deleted by anyone,
  // and a null error pointer is accepted.
  EXPECT_FALSE(TdmArchivos::PuedeEliminar(true, &error));
  EXPECT_EQ(error, QString::fromUtf8("Debido a la configuración de seguridad este documento no se puede eliminar."));
  EXPECT_TRUE(TdmArchivos::PuedeEliminar(false, nullptr));
  klConfig->Usuario.Id = -1;
  EXPECT_TRUE(TdmArchivos::PuedeEliminar(true, nullptr));
}

TEST_F(TdmArchivosTest, DeleteKeepsPermissionRowsAndLogsTheHostsAction) {
  const int id = AddOne();
  ExecDocs("insert into permisos (iddoc,idusu) values (?,-3)", {id});
  CommitDocs();
  QString error;
  // The caller's action number and comment go to the log as given.
  ASSERT_TRUE(dm->Eliminar(id, 28, "HIST=100 X", &error));
  EXPECT_EQ(DocCount("select count(*) from documentos where id=?", {id}), 0);
  // The permission row written before the delete is still there after it.
  EXPECT_EQ(DocCount("select count(*) from permisos where iddoc=?", {id}), 1);
  EXPECT_EQ(TestApp::LogCount("ACCION=28 and COMENTARIO='HIST=100 X'"), 1);
  TDocumento d;
  EXPECT_FALSE(dm->LocalizaDocumento(id, &d, &error));
  EXPECT_EQ(error, "No se ha encontrado el documento.");
}

// Editar stores the description as given, trailing space included. When the new permissions equal
// the ones read, no ACCION=36 entry is written.
TEST_F(TdmArchivosTest, EditWritesPermissionsOnlyWhenChanged) {
  const int id = AddOne();
  TDocumento d;
  ASSERT_TRUE(dm->LocalizaDocumento(id, &d, nullptr));
  TPermisos viejos;
  ASSERT_TRUE(TdmArchivos::LeePermisos(id, &viejos, nullptr));
  const int before = TestApp::LogCount("ACCION=36");
  ASSERT_TRUE(dm->Editar(d, "Nueva ", 0, viejos, viejos, nullptr));
  EXPECT_EQ(DocText("select descripcion from documentos where id=?", {id}), "Nueva ");
  EXPECT_EQ(TestApp::LogCount("ACCION=36"), before);
  // A change to custom users 3 and 4 writes their rows and exactly one log entry.
  ASSERT_TRUE(dm->Editar(d, "Nueva", 0, TPermisos{poPersonalizar, {3, 4}}, viejos, nullptr));
  EXPECT_EQ(DocText("select list(idusu) from (select idusu from permisos where iddoc=? order by idusu)", {id}), "3,4");
  EXPECT_EQ(TestApp::LogCount("ACCION=36"), before + 1);
  // Same custom users in another order: unchanged.
  TPermisos ahora;
  ASSERT_TRUE(TdmArchivos::LeePermisos(id, &ahora, nullptr));
  // {4, 3} against the {3, 4} just read counts as no change, so the comparison ignores order.
  ASSERT_TRUE(dm->Editar(d, "Nueva", 0, TPermisos{poPersonalizar, {4, 3}}, ahora, nullptr));
  EXPECT_EQ(TestApp::LogCount("ACCION=36"), before + 1);
}

// Each TEST_P of this fixture runs once for every parameter KL_CONEXIONES registers.
class TdmArchivosPuestos : public ConConexion<TdmArchivosTest> {};
KL_CONEXIONES(TdmArchivosPuestos);

TEST_P(TdmArchivosPuestos, EditWritesOnlyWhatChangedAndRefusesAnotherWorkstationsChange) {
  const int id = AddOne();
  int etiqueta = 0;
  ASSERT_TRUE(TdmArchivos::NuevaEtiqueta("Analíticas", &etiqueta, nullptr));
  TPermisos viejos;
  ASSERT_TRUE(TdmArchivos::LeePermisos(id, &viejos, nullptr));
  // Another workstation labels the document while this one edits its description.
  TDocumento d;
  ASSERT_TRUE(dm->LocalizaDocumento(id, &d, nullptr));
  ExecDocs("update documentos set idetiqueta=? where id=?", {etiqueta, id});
  CommitDocs();
  QString error;
  // The old label id (0) is passed unchanged, yet the other side's label survives. Editar
  // therefore writes only fields that differ from what it read.
  ASSERT_TRUE(dm->Editar(d, "Nueva", d.IdEtiqueta, viejos, viejos, &error)) << error.toStdString();
  EXPECT_EQ(DocText("select descripcion || '|' || idetiqueta from documentos where id=?", {id}),
            QStringLiteral("Nueva|%1").arg(etiqueta));
  // Both change the description: the later save is refused and the other's text stays.
  ASSERT_TRUE(dm->LocalizaDocumento(id, &d, nullptr));
  ExecDocs("update documentos set descripcion='Otra' where id=?", {id});
  CommitDocs();
  // Both sides changed the description, so the save against the stale copy fails and the committed
  // "Otra" is kept.
  EXPECT_FALSE(dm->Editar(d, "Mía", d.IdEtiqueta, viejos, viejos, &error));
  EXPECT_EQ(error, "El registro ha sido modificado o borrado por otro usuario.");
  EXPECT_EQ(DocText("select descripcion from documentos where id=?", {id}), "Otra");
  // A document deleted meanwhile gets no permission rows.
  ASSERT_TRUE(dm->LocalizaDocumento(id, &d, nullptr));
  ExecDocs("delete from documentos where id=?", {id});
  CommitDocs();
  // The permission change is refused too, and no rows are written for the deleted document.
  EXPECT_FALSE(dm->Editar(d, d.Descripcion, d.IdEtiqueta, TPermisos{poNadie, {}}, viejos, &error));
  EXPECT_EQ(error, "El registro ha sido modificado o borrado por otro usuario.");
  EXPECT_EQ(DocCount("select count(*) from permisos where iddoc=?", {id}), 0);
}

// Another workstation holds the row in an open transaction: the edit and the delete say so in Spanish
// and write nothing.
TEST_F(TdmArchivosTest, EditOfARowAnotherWorkstationHoldsIsRefusedWithTheConflictMessage) {
  const int id = AddOne();
  ExecDocs("insert into permisos (iddoc,idusu) values (?,-1)", {id});
  CommitDocs();
  TDocumento d;
  TPermisos viejos;
  Lee(id, &d, &viejos);
  // This connection updates the document and its permission rows without changing them and leaves
  // the transaction open, so both rows stay held until the Rollback below.
  db::Database other;
  other.Open(klIni.DocDbPath());
  db::Transaction tr(other, db::TxMode::ReadCommitted);
  db::Query(tr, QStringLiteral("update documentos set descripcion=descripcion where id=%1").arg(id)).Execute();
  db::Query(tr, QStringLiteral("update permisos set idusu=idusu where iddoc=%1").arg(id)).Execute();
  QString error;
  EXPECT_FALSE(dm->Editar(d, "Mía", d.IdEtiqueta, viejos, viejos, &error));
  EXPECT_EQ(error, "El registro ha sido modificado o borrado por otro usuario.");
  // One edit changes only the description and the other only the permissions; both are refused,
  // and so is the delete.
  EXPECT_FALSE(dm->Editar(d, d.Descripcion, d.IdEtiqueta, TPermisos{poNadie, {}}, viejos, &error));
  EXPECT_EQ(error, "El registro ha sido modificado o borrado por otro usuario.");
  EXPECT_FALSE(dm->Eliminar(id, 28, "HIST=100 X", &error));
  EXPECT_EQ(error, "El registro ha sido modificado o borrado por otro usuario.");
  tr.Rollback();
  // Nothing from the refused calls was written. Once the other transaction ends, the same edit
  // goes through.
  EXPECT_EQ(DocText("select descripcion from documentos where id=?", {id}), d.Descripcion);
  ASSERT_TRUE(dm->Editar(d, "Mía", d.IdEtiqueta, viejos, viejos, &error)) << error.toStdString();
}

// Another workstation changed a document's permissions after this one read them: setting them here,
// from the permissions window or with the document's edit, is refused and the other's choice stays.
TEST_F(TdmArchivosTest, PermissionsChangedMeanwhileAreNotOverwritten) {
  const QString conflicto = QStringLiteral("El registro ha sido modificado o borrado por otro usuario.");
  const int id = AddOne();
  TDocumento d;
  TPermisos viejos;
  Lee(id, &d, &viejos);
  // The other workstation leaves the document to doctors.
  EnOtraEstacion(QStringLiteral("insert into permisos (iddoc,idusu) values (%1,-1)").arg(id));
  bool escrito = true;
  QString error;
  // escrito starts true so the test can see it set to false on refusal.
  EXPECT_FALSE(TdmArchivos::GuardaPermisos(d, TPermisos{poNadie, {}}, viejos, true, &escrito, &error));
  EXPECT_FALSE(escrito);
  EXPECT_EQ(error, conflicto);
  // Editar with stale permissions is refused the same way, and the other side's -1 row stays.
  EXPECT_FALSE(dm->Editar(d, d.Descripcion, d.IdEtiqueta, TPermisos{poPersonalizar, {3}}, viejos, &error));
  EXPECT_EQ(error, conflicto);
  EXPECT_EQ(DocText("select list(idusu) from permisos where iddoc=?", {id}), "-1");
  // Read again, the change goes through.
  ASSERT_TRUE(TdmArchivos::LeePermisos(id, &viejos, nullptr));
  // With permissions read again, poNadie replaces the rows with a single -3.
  ASSERT_TRUE(TdmArchivos::GuardaPermisos(d, TPermisos{poNadie, {}}, viejos, true, &escrito, &error))
      << error.toStdString();
  EXPECT_EQ(DocText("select list(idusu) from permisos where iddoc=?", {id}), "-3");
}

// Another workstation deleted the patient (or the visit) while its documents were open: nothing is
// filed for it, or the next patient given that number would see the files.
TEST_F(TdmArchivosTest, NothingIsFiledForAPatientOrVisitDeletedMeanwhile) {
  const QString path = WriteFile(tmp, "a.pdf", "PDF");
  struct Case {
    const char* tipo;
    int id1, id2;
  } cases[] = {{"PAX", 300, 0}, {"VIS", 100, 11}, {"VIS", 200, 9}};
  for (const Case& c : cases) {
    dm->pubTipo = c.tipo;
    dm->pubIdtipo1 = c.id1;
    dm->pubIdtipo2 = c.id2;
    QString error;
    EXPECT_FALSE(dm->AnadirArchivos({path}, "Doc", 0, {}, &error, {}, nullptr)) << c.tipo << c.id1;
    EXPECT_TRUE(error.endsWith("El registro ha sido modificado o borrado por otro usuario.")) << error.toStdString();
    // GuardarArchivo and GuardarEscaner report failure as id 0.
    EXPECT_EQ(dm->GuardarArchivo(path, "Doc", &error), 0);
    EXPECT_EQ(dm->GuardarEscaner("JPEG", "scan", "Doc", &error), 0);
  }
  EXPECT_EQ(DocCount("select count(*) from documentos"), 0);
  EXPECT_EQ(DocCount("select count(*) from permisos"), 0);
}

TEST_F(TdmArchivosTest, CustomChoicesThatEqualAPlainOption) {
  using L = QList<bool>;
  EXPECT_EQ(TdmArchivos::OpcionEquivalente(L{true, true}, L{true}), poTodos);
  EXPECT_EQ(TdmArchivos::OpcionEquivalente(L{true, true}, L{false}), poMedicos);
  EXPECT_EQ(TdmArchivos::OpcionEquivalente(L{false}, L{true, true}), poAdministrativos);
  EXPECT_EQ(TdmArchivos::OpcionEquivalente(L{false}, L{false}), poNadie);
  EXPECT_EQ(TdmArchivos::OpcionEquivalente(L{true, false}, L{true}), poPersonalizar);
  EXPECT_EQ(TdmArchivos::OpcionEquivalente(L{true}, L{}), poTodos);  // no other users: all doctors is everybody
}

TEST_F(TdmArchivosTest, LabelsAndTheirColours) {
  const int doc = AddOne();
  int blanca = 0, negra = 0;
  // The name is trimmed, and a new label starts with colour 16777215 (0xFFFFFF).
  ASSERT_TRUE(TdmArchivos::NuevaEtiqueta(" Blanca ", &blanca, nullptr));
  ASSERT_TRUE(TdmArchivos::NuevaEtiqueta("Negra", &negra, nullptr));
  ASSERT_TRUE(TdmArchivos::ColorEtiqueta(negra, 0x000000, nullptr));
  EXPECT_EQ(DocText("select nombre || '|' || color from etiquetas where id=?", {blanca}), "Blanca|16777215");
  // Black is stored as 1, not 0.
  EXPECT_EQ(DocText("select color from etiquetas where id=?", {negra}), "1");
  ASSERT_TRUE(TdmArchivos::ColorEtiqueta(negra, 0x0000FF, nullptr));  // blue is the high byte of COLOR
  // COLOR holds the bytes in reverse order: blue 0x0000FF is stored as 0xFF0000, and ColorPintado
  // turns it back.
  EXPECT_EQ(DocText("select color from etiquetas where id=?", {negra}), QString::number(0xFF0000));
  EXPECT_EQ(TdmArchivos::ColorPintado(0xFF0000), 0x0000FFu);

  ASSERT_TRUE(dm->PonEtiqueta(doc, negra, nullptr));
  // FiltroEtiqueta limits the list to documents carrying that label.
  dm->FiltroEtiqueta = negra;
  ASSERT_TRUE(dm->CargaDocumentos(0, nullptr));
  EXPECT_EQ(dm->IbqDocumentos.RecordCount(), 1);
  dm->FiltroEtiqueta = blanca;
  ASSERT_TRUE(dm->CargaDocumentos(0, nullptr));
  EXPECT_EQ(dm->IbqDocumentos.RecordCount(), 0);
  // Label 0 takes the label off the document.
  ASSERT_TRUE(dm->PonEtiqueta(doc, 0, nullptr));
  EXPECT_EQ(DocText("select idetiqueta from documentos where id=?", {doc}), "0");
  // A deleted label leaves its id on the documents.
  ASSERT_TRUE(dm->PonEtiqueta(doc, negra, nullptr));
  ASSERT_TRUE(TdmArchivos::EliminaEtiqueta(negra, nullptr));
  EXPECT_EQ(DocText("select idetiqueta from documentos where id=?", {doc}), QString::number(negra));
}

// NombreGuardarComo appends the stored file's extension unless the chosen name already ends with
// it in the same letter case. When the stored name has no extension, the chosen name is kept as it
// is.
TEST_F(TdmArchivosTest, SaveAsKeepsTheStoredExtension) {
  struct Case {
    const char *elegido, *archivo, *resultado;
  } cases[] = {{"/x/informe.txt", "scan.pdf", "/x/informe.txt.pdf"},
               {"/x/informe.pdf", "scan.pdf", "/x/informe.pdf"},
               {"/x/informe.PDF", "scan.pdf", "/x/informe.PDF.pdf"},  // letter case counts
               {"/x/informe", "scan.pdf", "/x/informe.pdf"},
               {"/x/informe.txt", "sinext", "/x/informe.txt"}};
  for (const Case& c : cases) EXPECT_EQ(TdmArchivos::NombreGuardarComo(c.elegido, c.archivo), c.resultado) << c.elegido;

  const int id = AddOne("scan.pdf", "%PDF-1.4 datos");
  const QString destino = TdmArchivos::NombreGuardarComo(tmp.filePath("informe.txt"), "scan.pdf");
  // The stored bytes are written to the chosen path, with one ACCION=38 entry naming the file and
  // its description.
  ASSERT_TRUE(dm->GuardarComo(id, destino, nullptr));
  EXPECT_TRUE(ReadAll(tmp.filePath("informe.txt.pdf")) == "%PDF-1.4 datos");
  EXPECT_EQ(TestApp::LogCount("ACCION=38 and COMENTARIO like 'HIST=100 FECHA=% ARCH=scan.pdf DES=Doc'"), 1);
}

TEST_F(TdmArchivosTest, TemporaryNamesAreCleaned) {
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"informe.pdf", "informe.pdf"},
      {"../../etc/passwd", "passwd"},
      {"..", "documento"},
      {"...", "documento"},
      {"", "documento"},
      {"C:\\Users\\x\\nota.txt", "nota.txt"},
      {"a\nb\tc\x01.txt", "abc.txt"},
      {".bashrc", "bashrc"},
      {"dir/", "documento"},
      {"ra:ro*?.pdf", "ra_ro__.pdf"},
      {"  espacios.doc  ", "espacios.doc"},
  };
  for (const Case& c : cases) EXPECT_EQ(CleanFileName(QString::fromUtf8(c.in)), c.out) << c.in;
  const QString largo = QString(300, QLatin1Char('a')) + ".pdf";
  // A 304-character name is cut to at most 200 UTF-8 bytes but keeps its ".pdf".
  EXPECT_LE(CleanFileName(largo).toUtf8().size(), 200);
  EXPECT_TRUE(CleanFileName(largo).endsWith(".pdf"));
}

TEST_F(TdmArchivosTest, OpenedDocumentsGoToThePrivateFolderAndShareANameReplacing) {
  // TEMP points into this test's folder, so the private folder is created under it.
  qputenv("TEMP", QFile::encodeName(tmp.path()));
  const int a = AddOne("resultado.pdf", "PRIMERO");
  const int b = AddOne("resultado.pdf", "SEGUNDO");
  // A stored name that climbs out with "../" still lands inside the process's own folder as
  // "resultado.pdf".
  ExecDocs("update documentos set archivo='../resultado.pdf' where id=?", {a});
  CommitDocs();
  QString error;
  const QString pa = dm->AbreDocumento(a, &error);
  ASSERT_FALSE(pa.isEmpty()) << error.toStdString();
  // In this process's own folder of the private one, for this user's eyes only.
  const QString folder = PrivateTempFolder();
  const QString propia = QDir(folder).filePath(QString::number(QCoreApplication::applicationPid()));
  EXPECT_EQ(pa, QDir(propia).filePath("resultado.pdf"));
  EXPECT_TRUE(folder.startsWith(tmp.path()));
  // Gives the permission bits, or 0 when stat fails, so a missing path fails every mode check.
  const auto modo = [](const QString& path) {
    struct stat sb {};
    return ::stat(QFile::encodeName(path).constData(), &sb) == 0 ? sb.st_mode & 0777 : 0u;
  };
  EXPECT_EQ(modo(folder), 0700u);
  EXPECT_EQ(modo(propia), 0700u);
  EXPECT_EQ(modo(pa), 0600u);
  EXPECT_TRUE(ReadAll(pa) == "PRIMERO");
  // A second document with the same name gets the same path and replaces the first copy's content.
  // Each open writes an ACCION=37 entry.
  const QString pb = dm->AbreDocumento(b, &error);
  EXPECT_EQ(pb, pa);
  EXPECT_TRUE(ReadAll(pa) == "SEGUNDO");
  EXPECT_EQ(TestApp::LogCount("ACCION=37"), 2);
  EXPECT_EQ(modo(pb), 0600u);
  // The program's end takes the copies with it.
  RemoveProcessTempFolder();
  EXPECT_FALSE(QFileInfo::exists(propia));
  EXPECT_TRUE(QFileInfo::exists(folder));
  // A link in place of the folder is refused.
  QDir(folder).removeRecursively();
  // With a symbolic link where the private folder should be, PrivateTempFolder returns empty with
  // its error.
  ASSERT_TRUE(QFile::link(tmp.path(), folder));
  EXPECT_TRUE(PrivateTempFolder(&error).isEmpty());
  EXPECT_EQ(error, "No se ha encontrado un directorio temporal.");
  QFile::remove(folder);
  qunsetenv("TEMP");
}

// A program with a document open: files one, opens it, says "KLCHILD <path>" and stays until its
// stdin closes (or it is killed).
const TestChild kConDocumentoAbierto("document_open", [](int, char**) {
  // Runs in a fresh process as patient 5, files and opens one document, and reports the copy's
  // path or the error on stdout.
  TestApp app;
  app.AddOwner(5);
  QTemporaryDir dir;
  TdmArchivos dm;
  dm.pubTipo = "PAX";
  dm.pubIdtipo1 = 5;
  QString error;
  const int id = dm.GuardarArchivo(WriteFile(dir, "analitica.pdf", "%PDF"), "x", &error);
  const QString ruta = id ? dm.AbreDocumento(id, &error) : QString();
  if (ruta.isEmpty()) {
    std::printf("KLCHILD error %s\n", qPrintable(error));
    return 1;
  }
  std::printf("KLCHILD %s\n", qPrintable(ruta));
  std::fflush(stdout);
  std::string line;
  // Blocks until stdin reaches end of file, keeping the process and its copy alive until the
  // parent closes the channel or kills it.
  while (std::getline(std::cin, line)) {
  }
  return 0;
});

// The copies of a program killed are removed at the next start; those of a program still running stay.
TEST(DocumentCopies, AKilledProgramsCopiesGoAtTheNextStartARunningOnesStay) {
  QTemporaryDir tmp;
  qputenv("TEMP", QFile::encodeName(tmp.path()));
  // Starts this test binary with KL_TEST_CHILD set and reads until a newline arrives or 60 seconds
  // pass without output. It returns the path after "KLCHILD "; an error line is not a path, so the
  // exists checks below fail on it.
  const auto abre = [](QProcess& p) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KL_TEST_CHILD", "document_open");
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationFilePath(), QStringList());
    QByteArray out;
    while (!out.contains("\n") && p.waitForReadyRead(60000)) out += p.readAllStandardOutput();
    return QString::fromLocal8Bit(out.trimmed()).remove(QStringLiteral("KLCHILD "));
  };
  QProcess muerto, vivo;
  const QString copiaMuerto = abre(muerto), copiaVivo = abre(vivo);
  ASSERT_TRUE(QFileInfo::exists(copiaMuerto)) << copiaMuerto.toStdString();
  ASSERT_TRUE(QFileInfo::exists(copiaVivo)) << copiaVivo.toStdString();
  // Each running program has its own folder.
  ASSERT_NE(QFileInfo(copiaMuerto).absolutePath(), QFileInfo(copiaVivo).absolutePath());
  muerto.kill();  // SIGKILL: nothing of the program's own end runs
  muerto.waitForFinished();
  // A killed program leaves its copy behind.
  EXPECT_TRUE(QFileInfo::exists(copiaMuerto));

  // Only the folder of the process that has ended is removed; the running one keeps its copy.
  RemoveDeadProcessTempFolders();
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(copiaMuerto).absolutePath()));
  EXPECT_TRUE(QFileInfo::exists(copiaVivo));
  // Closing stdin lets the child leave its read loop and exit normally.
  vivo.closeWriteChannel();
  EXPECT_TRUE(vivo.waitForFinished(30000));
  qunsetenv("TEMP");
}

TEST_F(TdmArchivosTest, ScanIsFiledAsAJpeg) {
  QString error;
  // The name is trimmed and given ".jpg", the description is trimmed, and the origin is "Escaner".
  const int id = dm->GuardarEscaner(QByteArray("\xFF\xD8\xFF jpeg"), "  receta ", " Receta firmada ", &error);
  ASSERT_GT(id, 0) << error.toStdString();
  EXPECT_EQ(DocText("select origen || '|' || archivo || '|' || descripcion from documentos where id=?", {id}),
            "Escaner|receta.jpg|Receta firmada");
  // Empty scan data files nothing, returns 0 and sets the message.
  EXPECT_EQ(dm->GuardarEscaner({}, "x", "y", &error), 0);
  EXPECT_EQ(error, QString::fromUtf8("No hay ningún documento para guardar."));
}

TEST_F(TdmArchivosTest, AFileBeyondTheBlobLimitIsRefusedWithoutReadingIt) {
  const QString path = tmp.filePath("enorme.iso");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The size is one byte over the largest blob the documents database allows for its page size.
    ASSERT_TRUE(f.resize(db::MaxBlobSize(db::PageSize(Tdm->IbtDoc)) + 1));  // sparse
  }
  QString error;
  // The refusal names the oversized file and reports that nothing was saved, so the small file
  // listed before it is not stored either.
  EXPECT_FALSE(dm->AnadirArchivos({WriteFile(tmp, "bien.pdf", "x"), path}, "X", 0, {}, &error));
  EXPECT_TRUE(error.contains("enorme.iso")) << error.toStdString();
  EXPECT_TRUE(error.contains("No se ha guardado ningún documento.")) << error.toStdString();
  EXPECT_EQ(DocCount("select count(*) from documentos"), 0);
}

TEST_F(TdmArchivosTest, A200MbDocumentGoesInAndOutWithBoundedMemory) {
  constexpr qint64 kSize = 200LL * 1024 * 1024;
  const QString path = tmp.filePath("grande.bin");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 200 blocks of 1 MiB, each filled with the low byte of its index and starting with the index
    // itself, so a block copied to the wrong place shows in the final comparison.
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    for (int i = 0; i < 200; ++i) {
      block.fill(char(i));
      std::memcpy(block.data(), &i, sizeof i);
      f.write(block);
    }
  }
  qputenv("TEMP", QFile::encodeName(tmp.path()));
  // Synchronous page writes would make this test take minutes; the memory bound does not depend on them.
  QProcess::execute(QStringLiteral("gfix"), {QStringLiteral("-write"), QStringLiteral("async"), Tdm->IbdbDoc.Path()});
  // The peak is reset just before storing, so the growth measured covers only this add and open.
  ResetPeakRss();
  const qint64 before = PeakRssKb();
  QString error;
  QList<int> ids;
  qint64 seen = 0;
  // Every progress call reports the full size as total, and the last done seen must equal it.
  ASSERT_TRUE(dm->AnadirArchivos({path}, "Grande", 0, {}, &error, [&](qint64 d, qint64 t) {
    seen = d;
    EXPECT_EQ(t, kSize);
  }, &ids)) << error.toStdString();
  EXPECT_EQ(seen, kSize);
  const QString out = dm->AbreDocumento(ids[0], &error);
  ASSERT_FALSE(out.isEmpty()) << error.toStdString();
  const qint64 growthMb = (PeakRssKb() - before) / 1024;
  // A 200 MiB file held in memory even once would exceed 64 MB of growth.
  EXPECT_LT(growthMb, 64) << "peak RSS grew " << growthMb << " MB";
  qunsetenv("TEMP");
  QFile a(path), b(out);
  ASSERT_TRUE(a.open(QIODevice::ReadOnly));
  ASSERT_TRUE(b.open(QIODevice::ReadOnly));
  ASSERT_EQ(b.size(), kSize);
  while (!a.atEnd()) ASSERT_TRUE(a.read(1 << 20) == b.read(1 << 20));
}

// A document larger than the pieces it travels in goes into the documents database and comes back
// the same, byte for byte.
TEST_P(TdmArchivosPuestos, ADocumentIsStreamedInAndOutInPieces) {
  // An odd length, 17 bytes past 3 MiB, and a byte pattern that changes with position, so a
  // missing tail or reordered piece would show.
  QByteArray data(3 * 1024 * 1024 + 17, Qt::Uninitialized);
  for (int i = 0; i < data.size(); ++i) data[i] = char((i * 7) ^ (i >> 12));
  const int id = AddOne("grande.bin", data);
  ASSERT_GT(id, 0);
  QString error;
  const QString out = dm->AbreDocumento(id, &error);
  ASSERT_FALSE(out.isEmpty()) << error.toStdString();
  QFile b(out);
  ASSERT_TRUE(b.open(QIODevice::ReadOnly));
  // The copy opened from the database must match the original byte for byte.
  EXPECT_TRUE(b.readAll() == data);
}

}  // namespace

// Each save whose commit the database refuses after the write says why and leaves nothing in the
// shared transaction for a later commit to store; the list shown stays open where the save did not
// start a transaction of its own, and the same change goes through once commits do.
TEST_F(TdmArchivosTest, ChangesWhoseCommitIsRefusedAreNotStoredLater) {
  const int id = AddOne();
  int etiqueta = 0;
  ASSERT_TRUE(TdmArchivos::NuevaEtiqueta("Blanca", &etiqueta, nullptr));
  // While armed, commits touching DOCUMENTOS, ETIQUETAS or PERMISOS are refused after the write,
  // with the message checked below.
  RefusedAfterWrite refused(*app, {"DOCUMENTOS", "ETIQUETAS", "PERMISOS"}, true);
  const QString fichero = WriteFile(tmp, "b.pdf", "PDF2");
  // One text snapshot of documents, labels and permission rows, compared before and after each
  // refused change.
  const auto estado = [] {
    return DocText(
               "select list(id || ':' || coalesce(descripcion,'') || ':' || coalesce(idetiqueta,0), '|') "
               "from documentos") +
           "#" + DocText("select list(id || ':' || nombre || ':' || color, '|') from etiquetas") + "#" +
           DocText("select list(iddoc || ':' || idusu, '|') from permisos");
  };
  TDocumento d;
  TPermisos viejos;
  Lee(id, &d, &viejos);
  bool escrito = false;
  struct Cambio {
    const char* nombre;
    bool listaAbierta;
    std::function<bool(QString*)> f;
  };
  const std::vector<Cambio> cambios{
      {"add", false, [&](QString* e) { return dm->AnadirArchivos({fichero}, "Nuevo", 0, {}, e); }},
      {"file", true, [&](QString* e) { return dm->GuardarArchivo(fichero, "Nuevo", e) != 0; }},
      {"scan", true, [&](QString* e) { return dm->GuardarEscaner("JPG", "escaneo", "Nuevo", e) != 0; }},
      {"edit", true, [&](QString* e) { return dm->Editar(d, "Otra", etiqueta, viejos, viejos, e); }},
      {"label", true, [&](QString* e) { return dm->PonEtiqueta(id, etiqueta, e); }},
      {"delete", true, [&](QString* e) { return dm->Eliminar(id, 28, "X", e); }},
      {"permissions", false,
       [&](QString* e) {
         return TdmArchivos::GuardaPermisos(d, {poNadie, {}}, viejos, true, &escrito, e);
       }},
      {"new label", true, [&](QString* e) { return TdmArchivos::NuevaEtiqueta("Negra", nullptr, e); }},
      {"rename label", true, [&](QString* e) { return TdmArchivos::RenombraEtiqueta(etiqueta, "Gris", e); }},
      {"label colour", true, [&](QString* e) { return TdmArchivos::ColorEtiqueta(etiqueta, 0x0000FF, e); }},
      {"delete label", true, [&](QString* e) { return TdmArchivos::EliminaEtiqueta(etiqueta, e); }},
  };
  // For each change, the list is loaded on the document, the change fails under an armed refusal,
  // and the error must carry the refusal. Where listaAbierta is set, the list must still have a
  // current row.
  for (const Cambio& c : cambios) {
    SCOPED_TRACE(c.nombre);
    const QString antes = estado();
    ASSERT_TRUE(dm->CargaDocumentos(id, nullptr));
    QString error;
    refused.Arm();
    EXPECT_FALSE(c.f(&error));
    refused.Release();
    EXPECT_TRUE(error.contains("Confirmacion rechazada por la prueba")) << error.toStdString();
    if (c.listaAbierta) {
      EXPECT_TRUE(dm->HayFila());
    }
    // If a refused change had left its writes pending in the shared transaction, this commit would
    // store them and the snapshot would differ.
    CommitDocs();  // whatever commits the documents transaction next
    EXPECT_EQ(estado(), antes);
  }
  // The refused delete wrote no ACCION=28 entry.
  EXPECT_EQ(TestApp::LogCount("ACCION=28"), 0);
  QString error;
  // With commits allowed again, the same label change goes through.
  EXPECT_TRUE(dm->PonEtiqueta(id, etiqueta, &error)) << error.toStdString();
  EXPECT_EQ(DocText("select idetiqueta from documentos where id=?", {id}), QString::number(etiqueta));
}
