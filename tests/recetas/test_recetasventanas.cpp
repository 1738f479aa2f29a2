/*
 * GUI tests for the prescription windows: the prescription entry dialog, the medicine picker and
 * medicine list, the settings dialog, the yearly listing, saved window layout and the dimming
 * shadow. The Ventanas fixture fills in doctor 7's record and has helpers that insert medicines
 * and prescriptions. Each test drives real widgets with QTest. Modal dialogs and input boxes are
 * answered by a handler that is registered before the click that opens them. Results are checked
 * through the recorded messages (mensajes), the widgets' contents and row counts in the database.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateEdit>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include "core/msgbox.h"
#include "core/progfolder.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/widgets/tfinputbox.h"
#include "core/widgets/tfrfechas.h"
#include "core/widgets/tfsombra.h"
#include "core/widgets/tklcombobox.h"
#include "recetas/tdmrecetas.h"
#include "recetas/tfmedicamentos.h"
#include "recetas/tfrecetasconfig.h"
#include "recetas/tfrecetasintrooficial.h"
#include "recetas/tfrecetaslistado.h"
#include "recetas/tfrecetasof.h"
#include "recetas/tfwinmedicamentos.h"
#include "recetasfixture.h"
#include "testenv.h"
#include "widgettools.h"

namespace {

struct Ventanas : ConMedico {
  void SetUp() override {
    ConMedico::SetUp();
    // These fields feed the prescriber block for own numbering; the first test expects exactly
    // these values in that block.
    app.Exec(
        "update medicos set colegiado='2828', especialidad='ALERGOLOGIA', direccion='C/ MAYOR 1', cp='28001', "
        "poblacion='MADRID', email='luna@x.es', telefono='910' where id=7");
  }
  // idmed is the owning doctor; the windows show only the current doctor's rows.
  void Medicamento(int id, int idmed, const char* nombre) {
    app.Exec("insert into medicamentos (id,idmed,nombre) values (?,?,?)", {id, idmed, nombre});
  }
  // The default visita of 1234 matches the visit the windows are opened with.
  void Receta(int id, int medico, const QDate& fecins, const QString& numero, const QString& texto = "X",
              int visita = 1234) {
    // fecha is set equal to fecins, so both date columns of the listing show the same day. numero
    // is also stored as cve, idimp is 0, and the prescription text is stored as UTF-8 bytes.
    app.Exec(
        "insert into recetas (id,idvisita,idmedico,codigo,envases,fecins,fecha,idimp,numero,cve,prescripcion) "
        "values (?,?,?,' ',1,?,?,0,?,?,?)",
        {id, visita, medico, fecins, fecins, numero, numero, texto.toUtf8()});
  }
};

// The prescriber block comes from the doctor's record for an own number and from the batch that
// will give the number for an official one.
TEST_F(Ventanas, BloqueDelPrescriptorSegunLaNumeracion) {
  // Batch 2 carries a full prescriber identity that differs from doctor 7's record, so the
  // expected block shows which source was used.
  app.Exec(
      "insert into recetas_imp (id,lote,nombre,apellido1,apellido2,sexo,numerocolegiado,nombreespecialidad,"
      "tipovia,direccionpostal,codigopostal,municipio,correoelectronico,telefono) values "
      "(2,'L2','LUIS','LUNA','PAZ','V','282800','PEDIATRIA','CALLE','SOL 2','08001','BARCELONA','l@b.es','93')");
  // A pool number of doctor 7 in batch 2 is the number an official prescription would take, which
  // ties the block to that batch.
  app.Exec("insert into recetas_imp2 (idimp,idmed,numero,cve) values (2,7,'0001','C1')");
  const struct {
    bool oficial;
    const char* bloque;
  } casos[] = {
      {false, "DR. LUNA\nNúm. Colegiado 2828\nALERGOLOGIA\nC/ MAYOR 1\n28001 MADRID\nEmail : luna@x.es\nTel. 910"},
      {true,
       "Dr. LUIS LUNA PAZ\nNúm. Colegiado 282800\nPEDIATRIA\nCALLE SOL 2\n08001 BARCELONA\nEmail : l@b.es\nTel. 93"},
  };
  for (const auto& c : casos) {
    TfRecetasIntroOficial d(nullptr, TdmRecetas::Nueva(1234, 7, QDate(2024, 3, 5)), c.oficial, false, QString());
    EXPECT_EQ(d.MePrescriptor->toPlainText(), c.bloque);
    // The postal code comes from the same source as the block: 08001 from the batch, 28001 from
    // the doctor.
    EXPECT_EQ(d.DatosPrescriptor.Cp, c.oficial ? "08001" : "28001");
  }
  // Building the dialog must raise no message in either case.
  EXPECT_TRUE(mensajes.messages.empty()) << mensajes.Texts().join('|').toStdString();
}

// F4 offers the user's own medicines; the chosen one goes in at the caret over the selection, and
// the clipboard keeps what it held. Esc inserts nothing.
TEST_F(Ventanas, F4InsertaElMedicamentoEnElCursorSinTocarElPortapapeles) {
  Medicamento(1, 7, "IBUPROFENO 600");
  Medicamento(2, 7, "AMOXICILINA 500");
  // Doctor 8's medicine must not appear in doctor 7's picker.
  Medicamento(3, 8, "DE OTRO MEDICO");
  // Preset so the last check can show that inserting does not go through the clipboard.
  QApplication::clipboard()->setText("LO QUE HABIA");
  TfRecetasIntroOficial d(nullptr, TdmRecetas::Nueva(1234, 7, QDate(2024, 3, 5)), false, false, QString());
  d.show();
  // Position 6 falls between the two spaces, just after "TOMAR ".
  d.DBMemo1->setPlainText("TOMAR  CADA 8 H");
  QTextCursor c = d.DBMemo1->textCursor();
  c.setPosition(6);
  d.DBMemo1->setTextCursor(c);
  QStringList vistos;
  WhenModal<TfWinmedicamentos>([&](TfWinmedicamentos* p) {
    EXPECT_EQ(p->windowTitle(), "Seleccione un medicamento");
    EXPECT_EQ(p->StatusBar1->text(), "ENTER o doble clic para seleccionar. ESC para salir.");
    for (int i = 0; i < p->DBGrid1->count(); ++i) vistos << p->DBGrid1->item(i)->text();
    // The list is sorted by name and opens on the first row. Down and then Return pick IBUPROFENO
    // 600.
    EXPECT_EQ(p->DBGrid1->currentRow(), 0);
    QTest::keyClick(p->DBGrid1, Qt::Key_Down);
    QTest::keyClick(p->DBGrid1, Qt::Key_Return);
  });
  QTest::keyClick(d.DBMemo1, Qt::Key_F4);
  EXPECT_EQ(vistos, QStringList({"AMOXICILINA 500", "IBUPROFENO 600"}));
  // The name is inserted followed by a space: "IBUPROFENO 600 " is 15 characters, so the caret
  // ends at 6 + 15 = 21.
  EXPECT_EQ(d.DBMemo1->toPlainText(), "TOMAR IBUPROFENO 600  CADA 8 H");
  EXPECT_EQ(d.DBMemo1->textCursor().position(), 21);
  // Over a selection, and Esc.
  c.setPosition(0);
  // This selects "TOMAR". Return on the default first row replaces it with "AMOXICILINA 500 ", and
  // its trailing space gives the double space.
  c.setPosition(5, QTextCursor::KeepAnchor);
  d.DBMemo1->setTextCursor(c);
  WhenModal<TfWinmedicamentos>([](TfWinmedicamentos* p) { QTest::keyClick(p->DBGrid1, Qt::Key_Return); });
  QTest::keyClick(d.DBMemo1, Qt::Key_F4);
  EXPECT_EQ(d.DBMemo1->toPlainText(), "AMOXICILINA 500  IBUPROFENO 600  CADA 8 H");
  // Escape closes the picker without inserting, so the text is unchanged.
  WhenModal<TfWinmedicamentos>([](TfWinmedicamentos* p) { QTest::keyClick(p, Qt::Key_Escape); });
  QTest::keyClick(d.DBMemo1, Qt::Key_F4);
  EXPECT_EQ(d.DBMemo1->toPlainText(), "AMOXICILINA 500  IBUPROFENO 600  CADA 8 H");
  EXPECT_EQ(QApplication::clipboard()->text(), "LO QUE HABIA");
  // The help button.
  d.SbAyuda->click();
  ASSERT_EQ(mensajes.messages.size(), 1u);
  EXPECT_EQ(mensajes.messages[0].text,
            "Cuando el cursor está situado en el cuadro de introducción de la medicación puede utilizar las siguientes "
            "teclas:\r\n\r\nF4 : Ventana de medicamentos\r\n");
  EXPECT_EQ(mensajes.messages[0].title, "Info");
}

// A save the database refuses shows its message and leaves the dialog open with the input.
TEST_F(Ventanas, GuardadoRechazadoDejaElDialogoAbierto) {
  // With tiporeceta 'O' the window saves with numbers taken from the recetas_imp2 pool.
  app.Exec("update medicos set tiporeceta='O' where id=7");
  app.Exec("insert into recetas_imp2 (idimp,idmed,numero,cve) values (1,7,'500','C500')");
  TfRecetasOf w(nullptr, 1234, 100);
  // While armed, the write to RECETAS is refused, so the first save fails. Release lets the second
  // save through.
  RefusedAfterWrite fallo(app, {"RECETAS"});
  fallo.Arm();
  bool abierto = false;
  WhenModal<TfRecetasIntroOficial>([&](TfRecetasIntroOficial* d) {
    d->DBMemo1->setPlainText("IBUPROFENO");
    // These four fields must be filled, along with the prescription, for the save to reach the
    // database.
    for (QLineEdit* e : {d->EdDuracion, d->EdPosologia, d->EdUnidades, d->EdPauta}) e->setText("1");
    d->BbGuardar->click();
    // Visibility is read inside the handler because the dialog is modal and is gone once the click
    // returns.
    abierto = d->isVisible();
    EXPECT_EQ(d->DBMemo1->toPlainText(), "IBUPROFENO");
    fallo.Release();
    d->BbGuardar->click();
    EXPECT_FALSE(d->isVisible());
  });
  w.SbNuevo->click();
  EXPECT_TRUE(abierto);
  ASSERT_EQ(mensajes.messages.size(), 1u);
  EXPECT_EQ(mensajes.messages[0].icon, MsgIcon::Error);
  // Only the successful second save remains, with pool number 500 from batch 1. The failed attempt
  // left no row and did not consume the number.
  EXPECT_EQ(app.Count("select count(*) from recetas where numero='500' and idimp=1"), 1);
  EXPECT_EQ(app.Count("select count(*) from recetas_imp2"), 0);
  // The count of available numbers is recomputed after the dialog closes.
  EXPECT_EQ(w.StatusBar->text(), "Le quedan 0 recetas disponibles.");
}

// The last number goes to another workstation while the dialog is open: the save says so and the
// dialog stays.
TEST_F(Ventanas, ElPoolSeVaciaMientrasSeEscribe) {
  app.Exec("update medicos set tiporeceta='O' where id=7");
  app.Exec("insert into recetas_imp2 (idimp,idmed,numero,cve) values (1,7,'500','C500')");
  TfRecetasOf w(nullptr, 1234, 100);
  // The status bar reflects the single pool number before the dialog opens.
  EXPECT_EQ(w.StatusBar->text(), "Le quedan 1 recetas disponibles.");
  bool abierto = false;
  WhenModal<TfRecetasIntroOficial>([&](TfRecetasIntroOficial* d) {
    OtroPuesto otro;
    // The other workstation removes the only number after the dialog opened, so the save finds the
    // pool empty.
    otro.Exec("delete from recetas_imp2 where numero='500'");
    d->DBMemo1->setPlainText("IBUPROFENO");
    for (QLineEdit* e : {d->EdDuracion, d->EdPosologia, d->EdUnidades, d->EdPauta}) e->setText("1");
    d->BbGuardar->click();
    abierto = d->isVisible();
    // The dialog has to be closed here because the failed save leaves it open.
    d->reject();
  });
  w.SbNuevo->click();
  EXPECT_TRUE(abierto);
  ASSERT_EQ(mensajes.messages.size(), 1u);
  EXPECT_EQ(mensajes.messages[0].text, "No le queda ninguna receta disponible.");
  EXPECT_EQ(mensajes.messages[0].title, "¡ Atención !");
  // Nothing was saved.
  EXPECT_EQ(app.Count("select count(*) from recetas"), 0);
  EXPECT_EQ(w.StatusBar->text(), "Le quedan 0 recetas disponibles.");
}

// Whose settings the dialog shows, and what "Guardar" stores.
TEST_F(Ventanas, ConfiguracionDelMedicoDeLaRecetaOLaPropia) {
  TfRecetasOf vacia(nullptr, 1234, 100);
  // Id 0 without the doctor flag is treated as the administrator, as the message shows.
  klConfig->Usuario.Id = 0;
  klConfig->Usuario.MedicoSw = false;
  // Activa recomputes which buttons are enabled for the current user.
  vacia.Activa();
  EXPECT_TRUE(vacia.SbConfig->isEnabled());
  // With no prescription rows, the administrator gets this explanatory message.
  vacia.SbConfig->click();
  ASSERT_EQ(mensajes.messages.size(), 1u);
  EXPECT_TRUE(
      mensajes.messages[0].text.startsWith("Como administrador, esta opción muestra la configuración del médico"));

  // Doctor 8's prescription, dated today, is the row the administrator's settings dialog follows.
  Receta(1, 8, QDate::currentDate(), "R1");
  Tdm->SaveCfgStr("RecetasTestPauta", "N", 8);
  // Stored value 2 shows as RbPreguntar in the dialog; choosing RbSiempre below stores 1.
  Tdm->SaveCfgInt("RecetasImpFirma", 2, 8);
  CommitMain();
  TfRecetasOf w(nullptr, 1234, 100);
  // The administrator sees the row's doctor's settings.
  WhenModal<TfRecetasConfig>([](TfRecetasConfig* d) {
    EXPECT_EQ(d->idMedico, 8);
    EXPECT_EQ(d->GbMedico->title(), "DRA. SOL");
    EXPECT_TRUE(d->LbNota->text().startsWith("Como administrador, la configuración que se muestra"));
    EXPECT_TRUE(d->CbImpPax->isChecked());
    EXPECT_TRUE(d->CbDuracion->isChecked());
    EXPECT_FALSE(d->CbPauta->isChecked());
    EXPECT_TRUE(d->RbPreguntar->isChecked());
    d->CbImpPrescriptor->setChecked(false);
    d->RbSiempre->setChecked(true);
    d->CbPauta->setChecked(true);
    d->CbUnidades->setChecked(false);
    d->BbGuardar->click();
  });
  w.SbConfig->click();
  const TRecetaConfig c = TdmRecetas::Config(8);
  EXPECT_TRUE(c.impPax);
  EXPECT_FALSE(c.impPrescriptor);
  EXPECT_EQ(c.impFirma, 1);
  EXPECT_TRUE(c.test.pauta);
  EXPECT_FALSE(c.test.unidades);
  // An unchecked box is stored as 'N' in config2 under the row's doctor, 8, not under the user.
  EXPECT_EQ(TestApp::Text("select valorc from config2 where opcion='RecetasTestUnidades' and usu=8"), "N");
  // A doctor sees his own, whatever the row; other staff nothing.
  klConfig->Usuario.Id = 7;
  klConfig->Usuario.MedicoSw = true;
  WhenModal<TfRecetasConfig>([](TfRecetasConfig* d) {
    EXPECT_EQ(d->idMedico, 7);
    EXPECT_EQ(d->GbMedico->title(), "DR. LUNA");
    EXPECT_TRUE(d->LbNota->text().startsWith("Esta configuración es específica para usted."));
    EXPECT_TRUE(d->RbNunca->isChecked());
    d->BbSalir->click();
  });
  w.SbConfig->click();
  klConfig->Usuario.Id = 9;
  klConfig->Usuario.MedicoSw = false;
  // User 9 is neither administrator nor doctor, so the settings button is disabled.
  w.Activa();
  EXPECT_FALSE(w.SbConfig->isEnabled());
  // A dialog for doctor 0 has no doctor name and cannot save.
  TfRecetasConfig otro(nullptr, 0, QString(), QString());
  EXPECT_FALSE(otro.BbGuardar->isEnabled());
  EXPECT_EQ(otro.GbMedico->title(), "");
}

TEST_F(Ventanas, MedicamentosPropiosNuevoRenombrarYEliminar) {
  Medicamento(900, 8, "DE OTRO MEDICO");  // above what the generator gives
  TfMedicamentos w(nullptr);
  EXPECT_EQ(w.windowTitle(), "Medicamentos de DR. LUNA");
  // Only the current doctor's medicines are listed, so doctor 8's row is not shown.
  EXPECT_EQ(w.DBGrid1->count(), 0);
  // Blank answers store nothing.
  AnswerInputBox("   ", false, [](TfInputbox* b) {
    EXPECT_EQ(b->windowTitle(), "Nuevo medicamento");
    EXPECT_EQ(b->Label1->text(), "Introduzca el nombre");
    EXPECT_EQ(b->Edit1->maxLength(), 100);
  });
  w.SbNuevo->click();
  EXPECT_EQ(app.Count("select count(*) from medicamentos"), 1);
  // Names are trimmed, so "  Paracetamol 1g " is stored as "Paracetamol 1g". Sorted, the list
  // reads AMOXICILINA, Paracetamol 1g, ZINC.
  for (const char* n : {"  Paracetamol 1g ", "AMOXICILINA", "ZINC"}) {
    AnswerInputBox(n);
    w.SbNuevo->click();
  }
  ASSERT_EQ(w.DBGrid1->count(), 3) << TestApp::Text("select list(nombre, ',') from medicamentos").toStdString()
                                   << mensajes.Texts().join('|').toStdString();
  EXPECT_EQ(w.DBGrid1->item(1)->text(), "Paracetamol 1g");
  EXPECT_EQ(w.DBGrid1->currentRow(), 2);  // on the new one
  // Renaming to the same name writes nothing: a refused commit would show.
  w.DBGrid1->setCurrentRow(1);
  {
    // While commits are refused, any write would raise an error message. The empty message list
    // afterwards shows that nothing was written.
    CommitsRefused refusa(app);
    refusa.Refuse(true);
    AnswerInputBox(" Paracetamol 1g", false, [](TfInputbox* b) {
      EXPECT_EQ(b->windowTitle(), "Renombrar medicamento");
      // The editor opens with the current name.
      EXPECT_EQ(b->Edit1->text(), "Paracetamol 1g");
    });
    w.SbEdit->click();
    refusa.Refuse(false);
  }
  EXPECT_TRUE(mensajes.messages.empty()) << mensajes.Texts().join('|').toStdString();
  AnswerInputBox("BETADINE");
  w.SbEdit->click();
  EXPECT_EQ(w.DBGrid1->item(w.DBGrid1->currentRow())->text(), "BETADINE");
  // The selection follows the renamed row to its new sorted place.
  EXPECT_EQ(w.DBGrid1->currentRow(), 1);  // AMOXICILINA, BETADINE, ZINC
  // Delete asks, No by default.
  mensajes.Answer(mbNo);
  w.SbBorrar->click();
  EXPECT_EQ(mensajes.messages.back().text, "¿ Seguro que quiere eliminar el medicamento BETADINE ?");
  EXPECT_EQ(mensajes.messages.back().title, "¿ ?");
  EXPECT_EQ(w.DBGrid1->count(), 3);
  mensajes.Answer(mbYes);
  // The Delete key deletes just like the button, here confirmed with Yes.
  QTest::keyClick(&w, Qt::Key_Delete);
  EXPECT_EQ(w.DBGrid1->count(), 2);
  EXPECT_EQ(
      TestApp::Text("select list(nombre, ',') from (select nombre from medicamentos where idmed=7 order by nombre)"),
      "AMOXICILINA,ZINC");
  // Doctor 8's medicine is untouched.
  EXPECT_EQ(app.Count("select count(*) from medicamentos where idmed=8"), 1);
}

TEST(RecetasResumen, CienCaracteresEnterosYMasConPuntos) {
  const QString cien = QString("A").repeated(100);
  // Up to 100 characters the text is returned whole. 101 characters become 97 characters plus
  // "...", which is 100 in total. An empty string stays empty.
  EXPECT_EQ(TdmRecetas::Resumen(cien), cien);
  EXPECT_EQ(TdmRecetas::Resumen(cien + "B"), QString("A").repeated(97) + "...");
  EXPECT_EQ(TdmRecetas::Resumen(""), "");
}

// A doctor lists his own of the year; staff and the administrator everyone's; the search finds any.
TEST_F(Ventanas, ListadoDelAnoSegunElUsuarioYBusquedaPorNumero) {
  // Visit 2000 is linked to history 200, so prescription 2's row shows that patient's name.
  app.AddOwner(200, 2000);
  app.Exec("update pacientes set appnom='PEREZ LUIS' where historia=200");
  app.Exec("insert into recetas_imp (id,lote) values (4,'LOTE-4')");
  // The dates straddle 2024: January 1 and December 31 fall inside the year, the 2023 and 2025
  // dates outside it. The 101-character text checks the summary column.
  Receta(1, 7, QDate(2024, 1, 1), "N-ENERO", QString("B").repeated(101));
  Receta(2, 7, QDate(2024, 12, 31), "N-DICIEMBRE", "C", 2000);
  Receta(3, 7, QDate(2025, 1, 1), "N-SIGUIENTE");
  Receta(4, 7, QDate(2023, 12, 31), "N-ANTERIOR");
  Receta(5, 8, QDate(2024, 6, 1), "N-SOL");
  app.Exec("update recetas set idimp=4 where id=2");
  // Staff user 9, of type 'A', has no doctor flag.
  app.Exec("insert into medicos (id,nombre,activo,tipo) values (9,'ADMINISTRATIVA','S','A')");
  auto numeros = [](const TfRecetasListado& w) {
    QStringList n;
    for (int i = 0; i < w.DBGrid1->rowCount(); ++i) n << w.DBGrid1->item(i, 2)->text();
    return n;
  };
  // A fixed "today" of June 15, 2024 makes the range the whole of 2024.
  const QDate hoy(2024, 6, 15);
  {
    TfRecetasListado w(nullptr, hoy);
    EXPECT_EQ(w.FrFechas->Dtp1->date(), QDate(2024, 1, 1));
    EXPECT_EQ(w.FrFechas->Dtp2->date(), QDate(2024, 12, 31));
    // A doctor cannot change the doctor filter, which is fixed on his own id.
    EXPECT_FALSE(w.CbMedicos->isEnabled());
    EXPECT_EQ(w.CbMedicos->GetKeyInt(), 7);
    // The list is newest first, with December before January.
    EXPECT_EQ(numeros(w), QStringList({"N-DICIEMBRE", "N-ENERO"}));
    QStringList fila;
    // The eight columns are two dates, number, doctor, visit, patient, summary and batch lot.
    for (int c = 0; c < 8; ++c) fila << w.DBGrid1->item(0, c)->text();
    EXPECT_EQ(fila, QStringList(
                        {"31/12/2024", "31/12/2024", "N-DICIEMBRE", "DR. LUNA", "2000", "PEREZ LUIS", "C", "LOTE-4"}));
    EXPECT_EQ(w.DBGrid1->item(1, 6)->text(), QString("B").repeated(97) + "...");
    // The search: in the list, outside it, nowhere.
    w.EdReceta->setText("N-ENERO");
    w.SbBuscar->click();
    // A number that is in the list selects its row.
    EXPECT_EQ(w.DBGrid1->currentRow(), 1);
    w.EdReceta->setText("N-SOL");
    QTest::keyClick(w.EdReceta, Qt::Key_Return);
    // N-SOL belongs to doctor 8, outside doctor 7's list. It yields the "outside the selection"
    // message and the current row stays where it was.
    EXPECT_EQ(w.DBGrid1->currentRow(), 1);
    w.EdReceta->setText("NO-EXISTE");
    w.SbBuscar->click();
    // A blank search does nothing, so only two messages are recorded.
    w.EdReceta->setText("  ");
    w.SbBuscar->click();
    EXPECT_EQ(mensajes.Texts(),
              QStringList({"Se ha encontrado la receta N-SOL pero no está dentro de la selección actual.\r\n\r\n"
                           "Fecha : 01/06/2024\r\nMédico : DRA. SOL\r\nVisita : 1234",
                           "No se ha encontrado ninguna receta con ese número."}));
    // The next year.
    w.FrFechas->Dtp2->setDate(QDate(2025, 12, 31));
    EXPECT_EQ(numeros(w), QStringList({"N-SIGUIENTE", "N-DICIEMBRE", "N-ENERO"}));
  }
  for (int usuario : {0, 9}) {
    klConfig->Usuario.Id = usuario;
    TfRecetasListado w(nullptr, hoy);
    EXPECT_EQ(numeros(w), QStringList({"N-SOL", "N-DICIEMBRE", "N-ENERO"})) << usuario;
    EXPECT_EQ(w.CbMedicos->isEnabled(), usuario == 0);
    EXPECT_EQ(w.CbMedicos->currentIndex(), usuario == 0 ? 0 : -1);
    if (usuario == 0) {
      EXPECT_EQ(w.CbMedicos->currentText(), " TODOS");
      w.CbMedicos->SetKeyInt(8);
      EXPECT_EQ(numeros(w), QStringList({"N-SOL"}));
    }
  }
}

// Sizes and columns come back: the list's in the user's own layout file, the medicine list's in the
// shared "forms.ini".
TEST_F(Ventanas, LaDisposicionSeGuardaAlCerrar) {
  {
    TfRecetasListado w(nullptr);
    w.resize(777, 444);
    w.DBGrid1->setColumnWidth(3, 211);
    // Closing the window stores its size and column widths.
    w.reject();
  }
  TfMedicamentos m(nullptr);
  m.resize(555, 333);
  m.reject();
  // The listing's file carries user 7's id in its name; the medicine list uses the shared file.
  EXPECT_TRUE(QFile::exists(ProgramFolder() + "forms7.ini"));
  EXPECT_TRUE(QFile::exists(ProgramFolder() + "forms.ini"));
  klConfig->Usuario.Id = 8;
  TfRecetasListado otro(nullptr);
  // Another user's listing does not pick up user 7's layout.
  EXPECT_NE(otro.DBGrid1->columnWidth(3), 211);
  klConfig->Usuario.Id = 7;
  TfRecetasListado w(nullptr);
  EXPECT_EQ(w.size(), QSize(777, 444));
  EXPECT_EQ(w.DBGrid1->columnWidth(3), 211);
  klConfig->Usuario.Id = 8;
  TfMedicamentos n(nullptr);
  // The medicine list layout saved by user 7 is restored for user 8 because its file is shared.
  EXPECT_EQ(n.size(), QSize(555, 333));
}

// With the shadow on in the settings, a dialog over the prescriptions dims them, and only then.
TEST_F(Ventanas, LaSombraCubreLaVentanaBajoUnDialogo) {
  klConfig->Sombra.Activo = true;
  klConfig->Sombra.Alpha = 120;
  TfRecetasOf w(nullptr, 1234, 100);
  w.show();
  int alfa = -1;
  WhenModal<TfRecetasConfig>([&](TfRecetasConfig* d) {
    // The shadow exists only while the modal dialog is open over w, and it uses the configured
    // alpha.
    if (TfSombra* s = TfSombra::Of(&w)) alfa = s->AlphaBlendValue();
    d->reject();
  });
  w.SbConfig->click();
  EXPECT_EQ(alfa, 120);
  EXPECT_EQ(TfSombra::Of(&w), nullptr);
  // klConfig settings outlive this window, so the shadow setting is turned back off.
  klConfig->Sombra.Activo = false;
}

}  // namespace
