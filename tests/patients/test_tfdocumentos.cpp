// The documents search: word modes, file-name and date criteria, owner kinds and labels, and the
// result window's delete, label and permission rules with their " ORI=DOC" log comments.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QUrl>

#include "core/db/query.h"
#include "core/dbhelpers.h"
#include "core/filedialogs.h"
#include "core/msgbox.h"
#include "core/syshelpers.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "patients/tdmarchivos.h"
#include "patients/tfdocumentos.h"
#include "patients/tfdocumentos2.h"
#include "patients/tfrarchivos.h"
#include "testenv.h"

namespace {

// Each test gets its own TestApp holding patient 300, company 50 and insurer 60; tmp holds the
// scratch file that Doc stores.
class DocumentosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app = std::make_unique<TestApp>();
    app->Exec("insert into pacientes (historia,nombre,app1,apellidos,appnom) values (300,'ANA','RUIZ','RUIZ','RUIZ, ANA')");
    app->Exec("insert into empresas (id,nombre) values (50,'ACME')");
    app->Exec("insert into seguros (id,nombre) values (60,'MUTUA')");
  }
  void TearDown() override { app.reset(); }

  // Stores a real blob through GuardarArchivo, then overwrites archivo, descripcion, fecha and
  // origen directly. Tests thereby set names and dates freely while every document's content is
  // "contenido". Returns the new id.
  int Doc(const QString& tipo, int id1, int id2, const QString& archivo, const QString& desc,
          const QDateTime& fecha = QDateTime::currentDateTime(), const QString& origen = "Archivo") {
    const QString path = tmp.filePath("f.bin");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("contenido");
    f.close();
    // Only PAX and VIS documents need an owner row; a VIS owner also carries the visit number id2.
    if (tipo == "PAX" || tipo == "VIS") app->AddOwner(id1, tipo == "VIS" ? id2 : 0);
    TdmArchivos dm;
    dm.pubTipo = tipo;
    dm.pubIdtipo1 = id1;
    dm.pubIdtipo2 = id2;
    QString error;
    const int id = dm.GuardarArchivo(path, desc, &error);
    // EXPECT, so a failed store is reported but the update below then matches no row.
    EXPECT_GT(id, 0) << error.toStdString();
    ExecDocs("update documentos set archivo=?, descripcion=?, fecha=?, origen=? where id=?",
             {archivo, desc, fecha, origen, id});
    // Committed so that the search sees these edits as stored.
    CommitDocs();
    return id;
  }
  // Returns 0 if the label could not be created.
  int Label(const QString& nombre) {
    int id = 0;
    EXPECT_TRUE(TdmArchivos::NuevaEtiqueta(nombre, &id, nullptr));
    return id;
  }
  // Sorted so that comparisons do not depend on result order.
  static QStringList Files(const QList<TDocBuscado>& filas) {
    QStringList r;
    for (const TDocBuscado& f : filas) r << f.Doc.Archivo;
    r.sort();
    return r;
  }
  static QStringList Search(const TCriterioDocs& c) {
    QList<TDocBuscado> filas;
    QString error;
    EXPECT_TRUE(TdmDocumentos::Buscar(c, &filas, &error)) << error.toStdString();
    return Files(filas);
  }
  QTemporaryDir tmp;
  std::unique_ptr<TestApp> app;
};

TEST_F(DocumentosTest, DescriptionWordsAndFileNameAreSubstringTestsOnAsciiUpperCase) {
  Doc("PAX", 300, 0, "a.pdf", "Cefalea con DOLOR de cabeza");
  Doc("PAX", 300, 0, "b.pdf", "dolor");
  Doc("PAX", 300, 0, "mi doc.txt", QString::fromUtf8("ANALÍTICA"));
  Doc("PAX", 300, 0, "c_1.jpg", "ANALITICA de sangre");
  Doc("PAX", 300, 0, "d%.doc", "O'Brien");
  // found is a sorted comma list. The cases show several rules. Words are split on any run of
  // spaces. todas means all words, otherwise any word. Only ASCII letters match case-blind, so
  // "analítica" finds nothing and "analitica" finds only the unaccented one. '%' and '_' are plain
  // characters, not wildcards. A blank description matches everything. A one-space file name is
  // not trimmed and finds only "mi doc.txt". File-name and description tests must both hold: "a."
  // with "sangre dolor" finds only a.pdf.
  struct Case {
    const char* archivo;
    const char* desc;
    bool todas;
    const char* found;
  } cases[] = {
      {"", "dolor cabeza", true, "a.pdf"},
      {"", "  dolor    CABEZA ", true, "a.pdf"},
      {"", "dolor cabeza", false, "a.pdf,b.pdf"},
      {"", "cabeza inexistente", true, ""},
      {"", "analítica", false, ""},
      {"", "analitica", false, "c_1.jpg"},
      {"", "o'brien", true, "d%.doc"},
      {"", "   ", true, "a.pdf,b.pdf,c_1.jpg,d%.doc,mi doc.txt"},
      {" ", "", true, "mi doc.txt"},
      {"PDF", "", true, "a.pdf,b.pdf"},
      {"%", "", true, "d%.doc"},
      {"_", "", true, "c_1.jpg"},
      {".pdf", "dolor", true, "a.pdf,b.pdf"},
      {"a.", "sangre dolor", false, "a.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.archivo) + "|" + c.desc);
    TCriterioDocs k;
    k.Archivo = QString::fromUtf8(c.archivo);
    k.Descripcion = QString::fromUtf8(c.desc);
    k.TodasPalabras = c.todas;
    EXPECT_EQ(Search(k).join(","), QString::fromUtf8(c.found));
  }
}

TEST_F(DocumentosTest, DateRangeIncludesBothWholeDaysAndOriginFilters) {
  const QDate hoy = QDate::currentDate();
  // The bounds sit one second and one minute outside today.
  Doc("PAX", 300, 0, "ayer.pdf", "x", QDateTime(hoy.addDays(-1), QTime(23, 59, 59)));
  Doc("PAX", 300, 0, "hoy0.pdf", "x", QDateTime(hoy, QTime(0, 0)));
  Doc("PAX", 300, 0, "hoy2359.jpg", "x", QDateTime(hoy, QTime(23, 59)), "Escaner");
  Doc("PAX", 300, 0, "manana.pdf", "x", QDateTime(hoy.addDays(1), QTime(0, 0)));
  TCriterioDocs c;
  c.PorFecha = true;
  c.Desde = c.Hasta = hoy;
  // Desde = Hasta = today takes today's 00:00 and 23:59 rows but not yesterday's 23:59:59 or
  // tomorrow's 00:00.
  EXPECT_EQ(Search(c).join(","), "hoy0.pdf,hoy2359.jpg");
  c.Desde = hoy.addDays(-1);
  EXPECT_EQ(Search(c).join(","), "ayer.pdf,hoy0.pdf,hoy2359.jpg");
  c.Origen = "Escaner";
  EXPECT_EQ(Search(c).join(","), "hoy2359.jpg");
  c.Origen = "Archivo";
  c.PorFecha = false;
  // Origen is an exact match, and PorFecha false drops the date test, so manana.pdf returns.
  EXPECT_EQ(Search(c).join(","), "ayer.pdf,hoy0.pdf,manana.pdf");
}

TEST_F(DocumentosTest, OwnerKindsNameTheOwnerAndOnlyPatientDocumentsLock) {
  // 100 days is past DocBorrar's 30 days.
  const QDateTime viejo = QDateTime::currentDateTime().addDays(-100);
  Doc("PAX", 300, 0, "pax.pdf", "x", viejo);
  Doc("VIS", 300, 7, "vis.pdf", "x", viejo);
  Doc("EMP", 50, 0, "emp.pdf", "x", viejo);
  Doc("SEG", 60, 0, "seg.pdf", "x", viejo);
  Doc("SEG", 61, 0, "sinseg.pdf", "x", viejo);
  klConfig->Seguridad.DocBorrar = 30;
  QList<TDocBuscado> filas;
  // Empty criteria search every owner kind.
  ASSERT_TRUE(TdmDocumentos::Buscar({}, &filas, nullptr));
  QStringList seen;
  for (const TDocBuscado& f : filas)
    seen << QStringLiteral("%1:%2:%3:%4").arg(f.Doc.Archivo, f.CalcTipo, f.CalcNombre).arg(f.Bloqueado);
  seen.sort();
  // The VIS kind text carries the visit and the historia, and both PAX and VIS take the patient's
  // appnom. Insurer 61 has no row and shows "?". Only the PAX and VIS rows are locked.
  EXPECT_EQ(seen, QStringList({"emp.pdf:Empresa:ACME:0", "pax.pdf:Paciente.  Historia 300:RUIZ, ANA:1",
                               "seg.pdf:Seguro:MUTUA:0", "sinseg.pdf:Seguro:?:0",
                               "vis.pdf:Visita 7  Historia 300:RUIZ, ANA:1"}));

  struct Case {
    bool pac, vis, seg, emp;
    const char* found;
  } cases[] = {
      {false, false, false, true, "emp.pdf"},
      {true, false, true, false, "pax.pdf,seg.pdf,sinseg.pdf"},
      {false, true, false, false, "vis.pdf"},
  };
  // Each flag adds its owner kind; Pacientes with Seguros returns both kinds.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.found);
    TCriterioDocs c;
    c.Pacientes = k.pac;
    c.Visitas = k.vis;
    c.Seguros = k.seg;
    c.Empresas = k.emp;
    EXPECT_EQ(Search(c).join(","), k.found);
  }
}

// The permission rows of all the documents found are one statement and the owner names a batch of
// ids at a time: the statements run do not grow with the rows found (a search of 100,000 documents
// ran 200,000 statements, then one per 500 rows).
TEST_F(DocumentosTest, OwnerNamesAndPermissionsOfManyRowsTakeAFewStatements) {
  constexpr int kDocs = 1200;  // more than two batches, the last one partial
  // Patients 1001 to 2200, each named "PACIENTE i".
  app->Exec(QStringLiteral("execute block as declare i integer = 1; begin while (i <= %1) do begin "
                           "insert into pacientes (historia,nombre,app1,appnom) values (1000 + :i,'P','X','PACIENTE ' || :i); "
                           "i = i + 1; end end").arg(kDocs));
  // Even i gives a PAX document, odd i a VIS one with visit i; both have owner 1000+i. Multiples
  // of 7 that are not multiples of 11 get one row for user -3. Multiples of 11 get a row for user
  // 5, and multiples of 22 another for user 11.
  ExecDocs(QStringLiteral("execute block as declare i integer = 1; begin while (i <= %1) do begin "
                          "insert into documentos (id,archivo,fecha,tipo,idtipo1,idtipo2,idtipo3,origen,indice) values "
                          "(:i, 'd' || :i || '.pdf', current_timestamp, iif(mod(:i, 2) = 0, 'PAX', 'VIS'), 1000 + :i, "
                          "iif(mod(:i, 2) = 0, 0, :i), 0, 'Archivo', 0); "
                          "if (mod(:i, 7) = 0 and mod(:i, 11) <> 0) then insert into permisos (iddoc,idusu) values (:i, -3); "
                          "if (mod(:i, 11) = 0) then insert into permisos (iddoc,idusu) values (:i, 5); "
                          "if (mod(:i, 22) = 0) then insert into permisos (iddoc,idusu) values (:i, 11); "
                          "i = i + 1; end end").arg(kDocs));
  // Owner 99999 has no patient row; it adds a 1,201st distinct owner id.
  ExecDocs("insert into documentos (id,archivo,tipo,idtipo1,idtipo2,idtipo3) values (9999,'huerfano.pdf','PAX',99999,0,0)");
  CommitDocs();
  klConfig->Usuario.Id = 11;
  const qint64 antes = db::StatementsRun();
  QList<TDocBuscado> filas;
  QString error;
  ASSERT_TRUE(TdmDocumentos::Buscar({}, &filas, &error)) << error.toStdString();
  // 1,201 ids in batches of 500 make 500, 500 and 201, so three name statements.
  EXPECT_EQ(db::StatementsRun() - antes, 1 + 1 + 3);  // documents, permissions, 1,201 patients by 500
  ASSERT_EQ(filas.size(), kDocs + 1);
  for (const TDocBuscado& f : filas) {
    const int i = f.Doc.id;
    if (i == 9999) {
      EXPECT_EQ(f.CalcNombre, "?");
      continue;
    }
    SCOPED_TRACE(i);
    EXPECT_EQ(f.CalcNombre, QStringLiteral("PACIENTE %1").arg(i));
    const char* desc = i % 11 == 0 ? "Personalizado" : i % 7 == 0 ? "Nadie" : "Todos";
    const bool permitido = i % 22 == 0 || (i % 7 != 0 && i % 11 != 0);
    EXPECT_EQ(f.DescPermiso, desc);
    EXPECT_EQ(f.Permitido, permitido);
  }
}

// Owner kind, origin and lock are pictures, not words; columns are as wide as what they show.
TEST_F(DocumentosTest, ResultsShowKindOriginAndLockAsPicturesAndColumnsFitTheirTexts) {
  const QString largo = "informe de resultados de la analitica completa.pdf";
  Doc("PAX", 300, 0, largo, "x", QDateTime::currentDateTime().addDays(-100));
  Doc("EMP", 50, 0, "b.jpg", "y", QDateTime::currentDateTime(), "Escaner");
  klConfig->Seguridad.DocBorrar = 30;
  TfDocumentos crit;
  ASSERT_TRUE(crit.Busca(nullptr));
  // The result window works on the rows that crit's search filled.
  TfDocumentos2 w(&crit);
  w.show();
  // Pending events run before the column widths are read.
  QCoreApplication::processEvents();
  QTableWidget* g = w.DbGrid1;
  ASSERT_EQ(g->rowCount(), 2);
  for (int r = 0; r < 2; ++r) {
    SCOPED_TRACE(r);
    // Columns 0, 2 and 4 show only a picture; column 3 shows the file name and an icon.
    for (int c : {0, 2, 4}) EXPECT_TRUE(g->item(r, c)->text().isEmpty()) << c;
    EXPECT_FALSE(g->item(r, 0)->icon().isNull());
    EXPECT_FALSE(g->item(r, 2)->icon().isNull());
    EXPECT_FALSE(g->item(r, 3)->icon().isNull());
    const QFontMetrics fm(g->font());
    EXPECT_GE(g->columnWidth(1), fm.horizontalAdvance(g->item(r, 1)->text()));
    EXPECT_GE(g->columnWidth(3), fm.horizontalAdvance(g->item(r, 3)->text()));
  }
  // Row order is not assumed: the row showing the long name is the patient's.
  const int pax = g->item(0, 3)->text() == largo ? 0 : 1;
  EXPECT_FALSE(g->item(pax, 4)->icon().isNull());      // locked
  EXPECT_TRUE(g->item(1 - pax, 4)->icon().isNull());   // a company's: never
  // The kind and origin words move to tooltips.
  EXPECT_EQ(g->item(pax, 0)->toolTip(), "Paciente");
  EXPECT_EQ(g->item(1 - pax, 2)->toolTip(), "Escaner");
}

TEST_F(DocumentosTest, NoOwnerKindCheckedSearchesNothing) {
  Doc("PAX", 300, 0, "pax.pdf", "x");
  TfDocumentos w;
  for (QCheckBox* c : {w.CbPacientes, w.CbVisitas, w.CbSeguros, w.CbEmpresas}) c->setChecked(false);
  MessageRecorder rec;
  // Filas stays empty, so no search ran after the message.
  w.BbVerClick();
  EXPECT_EQ(rec.Texts(), QStringList({"Debe seleccionar por lo menos una categoria donde buscar."}));
  EXPECT_TRUE(w.Filas.isEmpty());
}

TEST_F(DocumentosTest, DeleteLogsByOwnerKindWithOriDocAndDropsTheRowWithoutRefetch) {
  // A fixed time makes the logged dates exact; each document is one minute later.
  const QDateTime fecha(QDate(2024, 3, 5), QTime(9, 7));
  Doc("PAX", 300, 0, "pax.pdf", "Uno", fecha);
  Doc("VIS", 300, 7, "vis.pdf", "Dos", fecha.addSecs(60));
  Doc("EMP", 50, 0, "emp.pdf", "Tres", fecha.addSecs(120));
  Doc("SEG", 60, 0, "seg.pdf", "Cuatro", fecha.addSecs(180));
  TfDocumentos crit;
  ASSERT_TRUE(crit.Busca(nullptr));
  TfDocumentos2 w(&crit);
  ASSERT_EQ(w.DbGrid1->rowCount(), 4);
  // Filed after the search; a refetch would add it and break the decreasing counts.
  Doc("PAX", 300, 0, "nuevo.pdf", "Nuevo");  // filed after the search: no refetch shows it
  struct Case {
    const char* archivo;
    int accion;
    const char* comentario;
  } cases[] = {
      {"pax.pdf", 28, "HIST=300 FECHA=05/03/24 09:07 ARCH=pax.pdf DES=Uno ORI=DOC"},
      {"vis.pdf", 29, "HIST=300 VISITA=7 FECHA=05/03/24 09:08 ARCH=vis.pdf DES=Dos ORI=DOC"},
      {"emp.pdf", 30, "EP=ACME EP=50 FECHA=05/03/24 09:09 ARCH=emp.pdf DES=Tres ORI=DOC"},
      {"seg.pdf", 31, "SEG=MUTUA SEG=60 FECHA=05/03/24 09:10 ARCH=seg.pdf DES=Cuatro ORI=DOC"},
  };
  int left = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archivo);
    // After each delete the current row must be the next case's document.
    ASSERT_EQ(w.DbGrid1->item(w.DbGrid1->currentRow(), 3)->text(), c.archivo);
    const int id = w.Actual()->Doc.id;
    MessageRecorder rec;
    rec.Answer(mbNo);
    // No leaves the document stored.
    w.SbEliminarClick();
    EXPECT_EQ(TestApp::DocText("select count(*) from documentos where id=?", {id}), "1");
    rec.Answer(mbYes);
    w.SbEliminarClick();
    EXPECT_EQ(rec.Texts().value(0), QString::fromUtf8("¿ Seguro que quiere eliminar este documento ?"));
    EXPECT_EQ(TestApp::DocText("select count(*) from documentos where id=?", {id}), "0");
    // Each owner kind logs its own action code, 28 to 31, and its own comment fields, all ending
    // in ORI=DOC.
    EXPECT_EQ(TestApp::LogCount("ACCION=? and COMENTARIO=?", {c.accion, QString::fromUtf8(c.comentario)}), 1);
    EXPECT_EQ(w.DbGrid1->rowCount(), --left);
    // Both the grid and crit.Filas lose the row.
    EXPECT_EQ(crit.Filas.size(), left);
  }
}

TEST_F(DocumentosTest, ALockedPatientDocumentIsKeptForAnyoneButTheAdministrator) {
  app->AddUser(11, "DRA. UNO", "x");
  // 40 days is past the 30-day limit, so this patient document is locked.
  Doc("PAX", 300, 0, "viejo.pdf", "x", QDateTime::currentDateTime().addDays(-40));
  klConfig->Seguridad.DocBorrar = 30;
  klConfig->Usuario.Id = 11;
  TfDocumentos crit;
  ASSERT_TRUE(crit.Busca(nullptr));
  TfDocumentos2 w(&crit);
  MessageRecorder rec;
  w.SbEliminarClick();
  // User 11 gets the lock message and no confirmation; the document remains.
  EXPECT_EQ(rec.Texts(), QStringList({TdmArchivos::MensajeBloqueado()}));
  EXPECT_EQ(TestApp::DocText("select count(*) from documentos"), "1");
  // With id -1 the same delete is asked and goes through.
  klConfig->Usuario.Id = -1;
  rec.Answer(mbYes);
  w.SbEliminarClick();
  EXPECT_EQ(TestApp::DocText("select count(*) from documentos"), "0");
}

TEST_F(DocumentosTest, LabelFilterAndChoosingAnotherLabelMakesTheRowLeave) {
  const int rojo = Label("ROJO"), azul = Label("AZUL");
  // 0x0000FF shows later as the cell colour QColor(0, 0, 255).
  ASSERT_TRUE(TdmArchivos::ColorEtiqueta(azul, 0x0000FF, nullptr));
  const int a = Doc("PAX", 300, 0, "a.pdf", "x");
  Doc("PAX", 300, 0, "b.pdf", "x");
  ExecDocs("update documentos set idetiqueta=? where id=?", {rojo, a});
  CommitDocs();
  TfDocumentos crit;
  ASSERT_TRUE(crit.Busca(nullptr));
  TfDocumentos2 w(&crit);
  EXPECT_EQ(w.DbGrid1->rowCount(), 2);
  // Only rojo rows stay; column 7 shows the label name.
  w.FiltraEtiqueta(rojo);
  ASSERT_EQ(w.DbGrid1->rowCount(), 1);
  EXPECT_EQ(w.DbGrid1->item(0, 7)->text(), "ROJO");
  w.PreparaMenu();
  // The delete-label item shows only for a row that has a label.
  EXPECT_TRUE(w.miEliminarEtiqueta->isVisible());
  w.AsignaEtiqueta(azul);
  // Under the rojo filter the row leaves as soon as it gets azul.
  EXPECT_EQ(w.DbGrid1->rowCount(), 0);
  EXPECT_EQ(TestApp::DocText("select idetiqueta from documentos where id=?", {a}), QString::number(azul));
  // 0 clears the filter, so the row can be selected again.
  w.FiltraEtiqueta(0);
  ASSERT_TRUE(w.SeleccionaId(a));
  EXPECT_EQ(w.Actual()->NombreEtiqueta, "AZUL");
  EXPECT_EQ(w.DbGrid1->item(w.DbGrid1->currentRow(), 7)->background().color(), QColor(0, 0, 255));
  w.AsignaEtiqueta(0);
  // Assigning 0 stores 0, clears the name and hides the menu item.
  EXPECT_EQ(TestApp::DocText("select idetiqueta from documentos where id=?", {a}), "0");
  EXPECT_EQ(w.Actual()->NombreEtiqueta, "");
  w.PreparaMenu();
  EXPECT_FALSE(w.miEliminarEtiqueta->isVisible());
}

TEST_F(DocumentosTest, ADocumentWithoutPermissionIsRefusedForEveryAction) {
  app->AddUser(11, "DRA. UNO", "x");
  const int rojo = Label("ROJO");
  const int id = Doc("EMP", 50, 0, "secreto.pdf", "x");
  // A -3 row gives the Nadie permission, as in the many-rows test.
  ExecDocs("insert into permisos (iddoc,idusu) values (?,-3)", {id});
  CommitDocs();
  klConfig->Usuario.Id = 11;
  TfDocumentos crit;
  ASSERT_TRUE(crit.Busca(nullptr));
  ASSERT_EQ(crit.Filas.size(), 1);
  EXPECT_FALSE(crit.Filas[0].Permitido);
  EXPECT_EQ(crit.Filas[0].DescPermiso, "Nadie");
  TfDocumentos2 w(&crit);
  bool opened = false;
  auto savedOpener = UrlOpener();
  // Opening files is redirected and restored below; the recorder captures file dialogs.
  UrlOpener() = [&](const QUrl&) { return opened = true; };
  FileDialogRecorder dialogs;
  MessageRecorder rec;
  w.SbVerClick();
  w.SbGuardarComoClick();
  w.SbEliminarClick();
  w.SbPermisosClick();
  w.AsignaEtiqueta(rojo);
  UrlOpener() = savedOpener;
  // All five actions give the same refusal: nothing opened, no dialog, label still 0 and no
  // ORI=DOC log.
  EXPECT_EQ(rec.Texts(), QStringList(5, TdmArchivos::MensajeSinPermiso()));
  EXPECT_FALSE(opened);
  EXPECT_TRUE(dialogs.requests.empty());
  EXPECT_EQ(TestApp::DocText("select idetiqueta from documentos where id=?", {id}), "0");
  EXPECT_EQ(TestApp::LogCount("COMENTARIO containing 'ORI=DOC'"), 0);
}

TEST_F(DocumentosTest, ViewAndSaveAsWriteTheBlobAndLogWithOriDoc) {
  Doc("SEG", 60, 0, "informe.pdf", "Poliza", QDateTime(QDate(2024, 1, 2), QTime(10, 0)));
  TfDocumentos crit;
  ASSERT_TRUE(crit.Busca(nullptr));
  TfDocumentos2 w(&crit);
  QString opened;
  auto savedOpener = UrlOpener();
  // Captures the path that viewing writes the blob to.
  UrlOpener() = [&](const QUrl& u) {
    opened = u.toLocalFile();
    return true;
  };
  w.SbVerClick();
  UrlOpener() = savedOpener;
  QFile f(opened);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << opened.toStdString();
  EXPECT_EQ(f.readAll(), "contenido");
  const QString comentario = "SEG=MUTUA SEG=60 FECHA=02/01/24 10:00 ARCH=informe.pdf DES=Poliza ORI=DOC";
  // Viewing logs action 37 and saving as logs 38, with the same comment.
  EXPECT_EQ(TestApp::LogCount("ACCION=37 and COMENTARIO=?", {comentario}), 1);

  const QString destino = tmp.filePath("copia");  // no extension is added
  FileDialogRecorder dialogs;
  dialogs.onDialog = [&](const FileDialogRequest&) { return FileDialogAnswer{{destino}, {}}; };
  // The first save writes the file without asking.
  w.SbGuardarComoClick();
  {
    MessageRecorder rec;
    rec.Answer(mbNo);
    w.SbGuardarComoClick();  // exists now: asked, kept
    EXPECT_EQ(rec.messages.size(), 1u);
  }
  EXPECT_TRUE(QFile::exists(destino));
  // The refused overwrite logged nothing more, so only one save entry exists.
  EXPECT_EQ(TestApp::LogCount("ACCION=38 and COMENTARIO=?", {comentario}), 1);
}

}  // namespace
