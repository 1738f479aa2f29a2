// The document frame and its windows under test: permissions choices, refusals without
// permission, save-as and open, the patient editor's delete with its lock, labels.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>

#include "core/dbhelpers.h"
#include "core/filedialogs.h"
#include "core/filehelpers.h"
#include "core/msgbox.h"
#include "core/syshelpers.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/widgets/tklchecklistbox.h"
#include "core/widgets/tklcombobox.h"
#include "core/widgets/tkldbgrid.h"
#include "patients/tdmarchivos.h"
#include "patients/tdmpax.h"
#include "patients/tfanadirarchivo.h"
#include "patients/tfdocumentosetiquetas.h"
#include "patients/tfdocumentospermisos.h"
#include "patients/tfpacientes.h"
#include "patients/tfpacientes2.h"
#include "patients/tfrarchivos.h"
#include "testenv.h"
#include "widgettools.h"

namespace {

// Tests compare against this text form of a query result; list() joins the rows with commas, so
// "11,99" means two rows.
QString DocText(const QString& sql, const std::vector<QVariant>& params = {}) { return TestApp::DocText(sql, params); }

// Each test gets a fresh TestApp; SetUp deactivates every medicos row and then adds two doctors
// (11, 12) and one user of tipo 'A' (21). The permissions test relies on those being the only
// active users.
class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app = std::make_unique<TestApp>();
    // Deactivating every row first keeps the lists down to the users added below, whatever the
    // base database holds.
    app->Exec("update medicos set activo='N'");
    app->AddUser(11, "DRA. UNO", "x");
    app->AddUser(12, "DR. DOS", "x");
    app->Exec("insert into medicos (id,nombre,activo,tipo) values (21,'RECEPCION','S','A')");
  }
  void TearDown() override { app.reset(); }
  // Writes data to a file in tmp and files it through dm under dm's current pubTipo/pubIdtipo1
  // owner, with the description "Doc". It returns the new document's id, or 0 when AnadirArchivos
  // gave back no id.
  int AddDoc(TdmArchivos& dm, const QString& name, const QByteArray& data) {
    const QString path = tmp.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
    f.close();
    QList<int> ids;
    EXPECT_TRUE(dm.AnadirArchivos({path}, "Doc", 0, {}, nullptr, {}, &ids));
    return ids.value(0);
  }
  QTemporaryDir tmp;
  std::unique_ptr<TestApp> app;
};

TEST_F(FrameTest, CustomPermissionsThatEqualAPlainOptionAreStoredAsIt) {
  TdmArchivos dm;
  dm.pubTipo = "PAX";
  dm.pubIdtipo1 = 5;
  app->AddOwner(5);
  const int id = AddDoc(dm, "a.pdf", "x");
  // For each case, the test checks the listed indexes under poPersonalizar and saves. box names
  // the plain option the choice should collapse to, or is empty when the choice stays custom; rows
  // is the expected list of stored idusu values.
  struct Case {
    std::vector<int> doctorsChecked, othersChecked;
    const char* box;   // "" when none
    const char* rows;  // PERMISOS of the document
  } cases[] = {
      {{0, 1}, {0}, "Todos", ""},
      {{0, 1}, {}, "Médicos", "-1"},
      {{0}, {}, "", "12"},  // "DR. DOS" sorts first
      {{}, {}, "Nadie", "-3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    MessageRecorder rec;
    TfDocumentosPermisos w;
    w.Situacion = "MENU";
    w.Documento.id = id;
    w.Documento.Tipo = "PAX";
    w.Documento.IdTipo1 = 5;
    w.FormShow();
    // Two doctors and one other user, as set up in SetUp; the indexes in cases refer to this
    // order.
    ASSERT_EQ(w.ClbMedicos->count(), 2);
    ASSERT_EQ(w.ClbAdministrativos->count(), 1);
    w.RbOpciones[poPersonalizar]->click();
    // Every box is cleared after choosing poPersonalizar, so only the case's indexes are checked,
    // whatever the previous case stored.
    w.ClbMedicos->CheckNone();
    w.ClbAdministrativos->CheckNone();
    for (int i : c.doctorsChecked) w.ClbMedicos->SetChecked(i, true);
    for (int i : c.othersChecked) w.ClbAdministrativos->SetChecked(i, true);
    w.BbGuardarClick();
    if (*c.box)
      EXPECT_TRUE(rec.Contains(QStringLiteral("Su selección coincide con la opción \"%1\". Se guardará esa opción.")
                                   .arg(QString::fromUtf8(c.box))))
          << rec.Texts().join("|").toStdString();
    else
      EXPECT_TRUE(rec.messages.empty());
    EXPECT_EQ(DocText("select list(idusu) from permisos where iddoc=?", {id}), c.rows);
  }
}

TEST_F(FrameTest, CustomPermissionsOfUsersNotListedSurviveAnEdit) {
  TdmArchivos dm;
  dm.pubTipo = "PAX";
  dm.pubIdtipo1 = 5;
  app->AddOwner(5);
  struct Case {
    std::vector<int> usuarios;  // 99: a user no longer active, not in the lists
    const char* rows;
  } cases[] = {{{11, 99}, "11,99"}, {{99}, "99"}};
  // With {11, 99}, the window can show 11 but cannot show 99, and the edit must still keep 99.
  // With only 99, nothing visible is checked, yet row 99 still survives the edit.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    // Each case gets a new document, so rows from one case don't carry into the next.
    const int id = AddDoc(dm, "a.pdf", "x");
    for (int u : c.usuarios) ExecDocs("insert into permisos (iddoc,idusu) values (?,?)", {id, u});
    CommitDocs();
    TDocumento d;
    ASSERT_TRUE(dm.LocalizaDocumento(id, &d, nullptr));
    TfDocumentosPermisos w;
    w.Situacion = "EDITAR";
    w.Documento = d;
    // CargaPermisos fills PermisosOldTipo and PermisosOldUsuarios from the stored rows; these go
    // to Editar as the permissions before the edit.
    ASSERT_TRUE(w.CargaPermisos(nullptr));
    const TPermisos viejos{w.PermisosOldTipo, w.PermisosOldUsuarios};
    ASSERT_TRUE(dm.Editar(d, "Otra", d.IdEtiqueta, w.Elegidos(), viejos, nullptr));
    // The inner order by fixes the row order that list() joins, so the comparison is stable.
    EXPECT_EQ(DocText("select list(idusu) from (select idusu from permisos where iddoc=? order by idusu)", {id}), c.rows);
  }
}

TEST_F(FrameTest, ARowOfAnotherUsersCustomPermissionIsRefusedEverywhere) {
  TfrArchivos fr;
  TdmArchivos& dm = fr.Dm();
  dm.pubTipo = "PAX";
  dm.pubIdtipo1 = 5;
  app->AddOwner(5);
  const int id = AddDoc(dm, "ajeno.pdf", "x");
  // A custom permission for user 12 only.
  ExecDocs("insert into permisos (iddoc,idusu) values (?,12)", {id});
  CommitDocs();
  // Acting as user 11, who is not in that permission, so the current row is not permitted.
  klConfig->Usuario.Id = 11;
  fr.CargaDocumentos(0);
  ASSERT_FALSE(dm.PermitidoActual());
  bool opened = false;
  auto saved = UrlOpener();
  // UrlOpener is replaced so that any attempt to open the file is recorded instead of launching a
  // program; it is restored at the end.
  UrlOpener() = [&](const QUrl&) { return opened = true; };
  FileDialogRecorder dialogs;
  MessageRecorder rec;
  fr.DbGridDocDblClick();
  fr.SbGuardarComoClick();
  fr.SbEditarClick();
  fr.SbDelDocClick();
  fr.SbPermisosClick();
  fr.AsignaEtiqueta(3);
  // Each of the six actions stops at the same refusal, one message per call.
  EXPECT_EQ(rec.messages.size(), 6u);
  for (const RecordedMessage& m : rec.messages)
    EXPECT_EQ(m.text, QString::fromUtf8("No tiene permisos para acceder a este documento.\n"
                                        "Si cree que esto es incorrecto, contacte con el administrador."));
  EXPECT_FALSE(opened);
  EXPECT_TRUE(dialogs.requests.empty());
  // The document still exists and still has label 0, so neither the delete nor AsignaEtiqueta(3)
  // went through.
  EXPECT_EQ(DocText("select count(*) from documentos where id=? and idetiqueta=0", {id}), "1");
  UrlOpener() = saved;
}

// With no program for the file (no desktop launcher on the path) the desktop's refusal is told,
// with the copy's path, instead of a line on standard error.
TEST_F(FrameTest, OpeningADocumentNoProgramTakesSaysSoWithItsPath) {
  // TEMP points at tmp, so the copy made for opening is written there.
  qputenv("TEMP", QFile::encodeName(tmp.path()));
  const QByteArray path = qgetenv("PATH");
  // With PATH holding only tmp, no desktop launcher can be found, so opening the file fails.
  qputenv("PATH", QFile::encodeName(tmp.path()));
  TfrArchivos fr;
  fr.Dm().pubTipo = "PAX";
  fr.Dm().pubIdtipo1 = 5;
  app->AddOwner(5);
  AddDoc(fr.Dm(), "informe.pdf", "%PDF bytes");
  fr.CargaDocumentos(0);
  MessageRecorder rec;
  fr.DbGridDocDblClick();
  // PATH is restored right after the call. ProcessTempFolder is read before TEMP is unset, because
  // the copy's folder is under it.
  qputenv("PATH", path);
  const QString copia = QDir(ProcessTempFolder()).filePath("informe.pdf");
  qunsetenv("TEMP");
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].text, QString::fromUtf8("No hay ningún programa para abrir el documento:\n") + copia);
  EXPECT_TRUE(QFileInfo::exists(copia));
}

// A patient's own documents show the patient's sex in the "Visita" column, as the patient list does.
TEST_F(FrameTest, APatientsOwnDocumentsShowThePatientsSex) {
  // Adds owner historia with the given sex, files one document for that owner, and returns the
  // image of the first cell once the grid has been shown.
  const auto celda = [&](int historia, const char* sexo) {
    app->AddOwner(historia);
    app->Exec("update pacientes set sexo=? where historia=?", {QString::fromLatin1(sexo), historia});
    TfrArchivos fr;
    fr.ColumnasVisita();
    fr.Dm().pubTipo = "PAX";
    fr.Dm().pubIdtipo1 = historia;
    AddDoc(fr.Dm(), "a.pdf", "x");
    fr.CargaDocumentos(0);
    fr.resize(600, 300);
    fr.show();
    // Lets the shown grid lay out and paint before visualRect and grab read it.
    QCoreApplication::processEvents();
    const QRect r = fr.DbGridDoc->visualRect(fr.DbGridDoc->model()->index(0, 0));
    // With no selection highlight, the cell shows only the colour that depends on sex.
    fr.DbGridDoc->clearSelection();
    return fr.DbGridDoc->viewport()->grab(r).toImage();
  };
  // Two 'M' patients with different history numbers must paint alike, and 'H' must paint
  // differently, so the cell depends only on the sex.
  const QImage mujer = celda(5, "M"), hombre = celda(6, "H"), otra = celda(7, "M");
  EXPECT_NE(mujer, hombre);
  EXPECT_EQ(mujer, otra);
}

TEST_F(FrameTest, AFileTheAddDialogRefusesIsLeftOutAndTheOthersAreFiled) {
  TfrArchivos fr;
  fr.Dm().pubTipo = "PAX";
  fr.Dm().pubIdtipo1 = 5;
  app->AddOwner(5);
  const QString bueno = tmp.filePath("bueno.pdf");
  QFile f(bueno);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("x");
  f.close();
  // falta is never created, so the add dialog refuses it.
  const QString falta = tmp.filePath("falta.pdf");
  MessageRecorder rec;
  WhenModal<TfAnadirArchivo>([](TfAnadirArchivo* d) { d->BbGuardar->click(); });
  fr.SbAddArchClick({bueno, falta});
  // Only the missing file's notice appears; the good file is still filed, and swLastActionOk stays
  // true.
  EXPECT_EQ(rec.Texts().join('|'), QStringLiteral("El fichero \"%1\" no existe.").arg(falta));
  EXPECT_EQ(DocText("select list(archivo) from documentos"), "bueno.pdf");
  EXPECT_TRUE(fr.swLastActionOk);
}

TEST_F(FrameTest, SaveAsAndOpenWriteTheStoredBytes) {
  // Opening copies the document under TEMP, which is pointed at tmp here.
  qputenv("TEMP", QFile::encodeName(tmp.path()));
  TfrArchivos fr;
  fr.Dm().pubTipo = "PAX";
  fr.Dm().pubIdtipo1 = 5;
  app->AddOwner(5);
  AddDoc(fr.Dm(), "scan.pdf", "%PDF bytes");
  fr.CargaDocumentos(0);
  FileDialogRecorder dialogs;
  // The dialog is answered with a .txt name; the window adds .pdf, so the file written is
  // informe.txt.pdf.
  dialogs.onDialog = [&](const FileDialogRequest&) { return FileDialogAnswer{{tmp.filePath("informe.txt")}, {}}; };
  MessageRecorder rec;
  fr.SbGuardarComoClick();
  ASSERT_EQ(dialogs.requests.size(), 1u);
  EXPECT_EQ(dialogs.requests[0].fileName, "scan.pdf");
  EXPECT_EQ(dialogs.requests[0].filters, QStringList({"Fichero .pdf (*.pdf)", "Todos los ficheros (*.*)"}));
  EXPECT_FALSE(dialogs.requests[0].confirmOverwrite);  // asked by the window, once the suffix is settled
  QFile out(tmp.filePath("informe.txt.pdf"));
  ASSERT_TRUE(out.open(QIODevice::ReadOnly));
  EXPECT_TRUE(out.readAll() == "%PDF bytes");
  // Again: the existing file is not replaced when the answer is No.
  rec.Answer(mbNo);
  // The target is recreated so that the second save meets an existing file and has to ask before
  // replacing it.
  QFile::remove(out.fileName());
  QFile::copy(tmp.filePath("scan.pdf"), out.fileName());
  fr.SbGuardarComoClick();
  EXPECT_TRUE(rec.Contains(QStringLiteral("ya existe.\n\n¿ Desea reemplazarlo ?")));

  QUrl opened;
  auto saved = UrlOpener();
  UrlOpener() = [&](const QUrl& u) {
    opened = u;
    return true;
  };
  fr.DbGridDocDblClick();
  UrlOpener() = saved;
  EXPECT_TRUE(opened.isLocalFile());
  // Opening writes a copy into a kalvendra- folder under TEMP, keeping the stored file name.
  EXPECT_TRUE(opened.toLocalFile().startsWith(tmp.path() + "/kalvendra-"));
  EXPECT_TRUE(opened.toLocalFile().endsWith("/scan.pdf"));
  qunsetenv("TEMP");
}

TEST_F(FrameTest, PatientEditorDeleteHonoursTheLockAndLogs28) {
  app->Exec("insert into pacientes (historia,nombre,app1,apellidos,appnom) values (300,'ANA','RUIZ','RUIZ','RUIZ, ANA')");
  TfPacientes list;
  // The editor works on the list's current patient, so the list is placed on history 300 first.
  ASSERT_TRUE(list.dmpax->IbdPac.Locate("HISTORIA", 300));
  TfPacientes2 w(*list.dmpax, &list);
  w.FormShow();
  TdmArchivos& dm = w.FrArchivos->Dm();
  w.PageControl1->setCurrentWidget(w.TsDocumentos);
  // The frame's owner is the patient being edited.
  ASSERT_EQ(dm.pubIdtipo1, 300);
  const int id = AddDoc(dm, "viejo.pdf", "x");
  // Dated 30 days back, with DocBorrar set to 30 below, the document is locked for user 11.
  ExecDocs("update documentos set fecha=? where id=?", {QDateTime::currentDateTime().addDays(-30), id});
  CommitDocs();
  klConfig->Seguridad.DocBorrar = 30;
  klConfig->Usuario.Id = 11;
  w.FrArchivos->CargaDocumentos(0);
  ASSERT_TRUE(dm.BloqueadoActual());
  {
    MessageRecorder rec;
    w.FrArchivos->SbDelDoc->click();
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].text,
              QString::fromUtf8("Debido a la configuración de seguridad este documento no se puede eliminar."));
    EXPECT_EQ(DocText("select count(*) from documentos where id=?", {id}), "1");
  }
  // With Usuario.Id set to -1, the same locked document can be deleted.
  klConfig->Usuario.Id = -1;
  {
    MessageRecorder rec;
    rec.Answer(mbYes);
    w.FrArchivos->SbDelDoc->click();
    EXPECT_TRUE(rec.Contains(QStringLiteral("¿ Seguro que quiere eliminar este documento ?")));
  }
  EXPECT_EQ(DocText("select count(*) from documentos where id=?", {id}), "0");
  // The delete writes exactly one log entry with action 28, carrying the history, date, file name
  // and description.
  EXPECT_EQ(TestApp::LogCount("ACCION=28 and COMENTARIO like 'HIST=300 FECHA=% ARCH=viejo.pdf DES=Doc'"), 1);
}

TEST_F(FrameTest, LabelMenuAndWindow) {
  int azul = 0, blanca = 0;
  ASSERT_TRUE(TdmArchivos::NuevaEtiqueta("Azul", &azul, nullptr));
  ASSERT_TRUE(TdmArchivos::NuevaEtiqueta("Blanca", &blanca, nullptr));
  {
    TfDocumentosEtiquetas w;
    ASSERT_TRUE(w.IbqEtiquetas.Locate("NOMBRE", "Azul"));
    // PideColor and PideNombre are replaced with stubs, so no dialog opens; their results are
    // checked in the database after the window closes.
    TfDocumentosEtiquetas::PideColor() = [](QWidget*, const QColor&) { return QColor(0, 0, 0); };
    w.SbColorClick();
    // Only the "Nueva etiqueta" prompt gets a name, padded with spaces that SbNuevoClick trims to
    // "Roja".
    TfDocumentosEtiquetas::PideNombre() = [](QWidget*, const QString& caption, const QString&) {
      return caption == "Nueva etiqueta" ? QStringLiteral("  Roja ") : QString();
    };
    w.SbNuevoClick();
    EXPECT_EQ(w.IbqEtiquetas.FieldByName("NOMBRE").AsString(), "Roja");
  }
  EXPECT_EQ(DocText("select color from etiquetas where id=?", {azul}), "1");
  EXPECT_EQ(DocText("select color from etiquetas where nombre='Roja'"), "16777215");

  TfrArchivos fr;
  fr.resize(900, 400);
  fr.Dm().pubTipo = "PAX";
  fr.Dm().pubIdtipo1 = 5;
  app->AddOwner(5);
  const int id = AddDoc(fr.Dm(), "a.pdf", "x");
  AddDoc(fr.Dm(), "b.pdf", "y");  // the selected row (newest first)
  fr.CargaEtiquetas();
  EXPECT_EQ(fr.CbEtiquetas->itemText(0), " TODOS");
  EXPECT_EQ(fr.CbEtiquetas->count(), 4);
  // 0x0000FF for Azul paints as QColor(0, 0, 255) in the check below.
  ASSERT_TRUE(TdmArchivos::ColorEtiqueta(azul, 0x0000FF, nullptr));
  // The label cell of the unselected row takes the label's colour, except white.
  auto labelPixel = [&](int label) {
    ExecDocs("update documentos set idetiqueta=? where id=?", {label, id});
    CommitDocs();
    fr.CargaDocumentos(0);
    // Row 1 is a.pdf, the older document, because b.pdf is listed first and selected; column 5
    // shows the label's name.
    const QModelIndex idx = fr.DbGridDoc->model()->index(1, 5);
    EXPECT_EQ(idx.data().toString(), label == azul ? "Azul" : "Blanca");
    const QRect r = fr.DbGridDoc->visualRect(idx);
    // Samples a pixel 3 px inside the cell's right edge, at mid height.
    return fr.DbGridDoc->viewport()->grab().toImage().pixelColor(r.right() - 3, r.center().y());
  };
  EXPECT_EQ(labelPixel(azul), QColor(0, 0, 255));
  EXPECT_EQ(labelPixel(blanca), fr.DbGridDoc->palette().color(QPalette::Base));
  fr.Dm().IbqDocumentos.Locate("ID", id);
  // Label 0 removes a.pdf's label.
  fr.AsignaEtiqueta(0);
  EXPECT_EQ(DocText("select idetiqueta from documentos where id=?", {id}), "0");
}

}  // namespace
