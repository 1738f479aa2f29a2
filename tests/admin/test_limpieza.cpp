/*
 * Tests the purge of old records: the cut-off date worked out from an age picked in a combo box,
 * the immediate purge after the user confirms, and the saving of the automatic purge setting for
 * each kind of record. TfLimpieza holds one page per kind in Paginas, and each page has a manual
 * age combo, an automatic on/off check, an automatic age combo and a summary label. The saved
 * setting is one config2 row per kind, and it is read again when a new window opens.
 * MessageRecorder gives the answers to the confirmation questions and records the messages shown.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "admin/tdmlimpieza.h"
#include "admin/tflimpieza.h"
#include "core/msgbox.h"
#include "core/tdm.h"
#include "testenv.h"

using limpieza::Tipo;

TEST(Limpieza, CutOffIsTodayMinusTheAgeWithTheEndOfMonthRule) {
  const struct {
    Tipo tipo;
    int indice;
    QDate hoy, corte;
  } cases[] = {
      {Tipo::Agenda, 0, QDate(2025, 6, 15), QDate(2024, 6, 15)},
      {Tipo::Sms, 4, QDate(2025, 6, 15), QDate(2020, 6, 15)},
      {Tipo::Netcita, 11, QDate(2025, 3, 31), QDate(2024, 3, 31)},
      {Tipo::Netcita, 0, QDate(2025, 3, 31), QDate(2025, 2, 28)},
  };
  // For Agenda and Sms the index counts years starting at 1, so index 4 is 5 years; for Netcita it
  // counts months, so index 11 is 12 months; one month back from a month's 31st day goes to the
  // last day of the shorter month before it.
  for (const auto& c : cases) EXPECT_EQ(limpieza::Corte(c.tipo, c.indice, c.hoy), c.corte) << c.indice;
}

TEST(TfLimpieza, BorrarAhoraDeletesRowsBeforeTheCutOffDayAfterAYes) {
  TestApp app;
  const QDate corte = QDate::currentDate().addYears(-1);
  // These rows are a minute before the cut-off day, its very first minute, and today, so only the
  // first row is older than the cut-off.
  const QDateTime fechas[] = {QDateTime(corte.addDays(-1), QTime(23, 59)), QDateTime(corte, QTime(0, 0)),
                              QDateTime(QDate::currentDate(), QTime(9, 0))};
  for (int i = 0; i < 3; ++i) {
    app.Exec("insert into apuntes (id, idagenda, fecha) values (?, 1, ?)", {9000 + i, fechas[i]});
    app.Exec("insert into smslog (id, fecha) values (?, ?)", {9000 + i, fechas[i]});
  }
  const int apuntes = app.Count("select count(*) from apuntes"), sms = app.Count("select count(*) from smslog");
  TfLimpieza w;
  w.Paginas[0].CbManual->setCurrentIndex(0);  // "1 año"
  MessageRecorder rec;
  rec.Answer(mbNo);
  // When the answer is No, nothing is deleted; with Yes the same call asks again and then deletes.
  w.BorrarAhora(Tipo::Agenda);
  EXPECT_EQ(app.Count("select count(*) from apuntes"), apuntes);
  rec.Answer(mbYes);
  w.BorrarAhora(Tipo::Agenda);
  // The messages are the refused question, the accepted question and the success notice.
  ASSERT_EQ(rec.messages.size(), 3u);
  EXPECT_EQ(rec.messages[0].text, "¿ Seguro que quiere eliminar las citas de agenda con una antigüedad superior a 1 año ?");
  EXPECT_EQ(rec.messages[2].text, "Apuntes de agendas borrados correctamente.");
  EXPECT_EQ(app.Count("select count(*) from apuntes where id >= 9000"), 2);
  // Only id 9000, stamped the day before the cut-off, is deleted; a row at midnight of the cut-off
  // day is kept.
  EXPECT_EQ(app.Count("select count(*) from apuntes where id = 9000"), 0);
  EXPECT_EQ(app.Count("select count(*) from smslog"), sms);  // only the chosen kind
  // The purge writes one log row with that action, user -1 and the chosen age text.
  EXPECT_EQ(TestApp::LogCount("accion=44 and usuario=-1 and comentario=?", {"1 año"}), 1);
}

TEST(TfLimpieza, SavingSwitchesTheAutomaticPurgeOnForTheNextStartAndOff) {
  TestApp app;
  {
    TfLimpieza w;
    for (int i = 0; i < 4; ++i) {
      EXPECT_FALSE(w.Paginas[size_t(i)].ChkAuto->isChecked());
      EXPECT_EQ(w.Paginas[size_t(i)].LbResumen->text(), "El borrado automático está desactivado");
      // Page 1 has a different default for the automatic age than the other three pages.
      EXPECT_EQ(w.Paginas[size_t(i)].CbAuto->currentText(), i == 1 ? "1 mes" : "5 años");
    }
    MessageRecorder rec;
    w.Paginas[3].ChkAuto->setChecked(true);
    w.Paginas[3].CbAuto->setCurrentIndex(2);
    w.GuardarConfiguracion(Tipo::Sms);
    EXPECT_TRUE(rec.Contains("Configuración guardada correctamente."));
    EXPECT_EQ(w.Paginas[3].LbResumen->text(),
              "El borrado automático está activado para los SMS con una antigüedad superior a 3 años");
  }
  EXPECT_EQ(TestApp::Text("select valorc from config2 where opcion='BorrarAutoSms' and usu=0"), "S");
  EXPECT_EQ(TestApp::Text("select valori from config2 where opcion='BorrarAutoSms' and usu=0"), "2");  // the index: 3 years
  // The date stored is the day before today, which the test name ties to the purge running at the
  // next start.
  EXPECT_EQ(app.Count("select count(*) from config2 where opcion='BorrarAutoSms' and cast(valord as date) = ?",
                      {QDate::currentDate().addDays(-1)}),
            1);
  TfLimpieza w;  // the stored state shows again
  EXPECT_TRUE(w.Paginas[3].ChkAuto->isChecked());
  EXPECT_EQ(w.Paginas[3].CbAuto->currentIndex(), 2);
  MessageRecorder rec;
  w.Paginas[3].ChkAuto->setChecked(false);
  w.GuardarConfiguracion(Tipo::Sms);
  // Turning the automatic purge off deletes the kind's config2 row instead of marking it off.
  EXPECT_EQ(app.Count("select count(*) from config2 where opcion='BorrarAutoSms'"), 0);
  EXPECT_EQ(w.Paginas[3].LbResumen->text(), "El borrado automático está desactivado");
}

// A save the database refuses says so and leaves nothing pending that a later commit would store:
// the automatic purge stays off.
TEST(TfLimpieza, ARefusedSaveLeavesTheAutomaticPurgeOff) {
  TestApp app;
  TfLimpieza w;
  {
    // While refused is in scope, every commit fails with the test's own message.
    CommitsRefused refused(app);
    refused.Refuse(true);
    MessageRecorder rec;
    w.Paginas[0].ChkAuto->setChecked(true);
    w.GuardarConfiguracion(Tipo::Agenda);
    EXPECT_TRUE(rec.Contains("Confirmacion rechazada por la prueba")) << rec.Texts().join(" | ").toStdString();
    EXPECT_FALSE(rec.Contains("Configuración guardada correctamente."));
    EXPECT_EQ(w.Paginas[0].LbResumen->text(), "El borrado automático está desactivado");
  }
  // A later commit of the main transaction must not store a row from the refused save.
  CommitMain();  // whatever else commits the main transaction later
  EXPECT_EQ(app.Count("select count(*) from config2 where opcion='BorrarAutoAgenda'"), 0);
}

// The list of kinds shows each name whole ("Correo electrónico" was cut).
TEST(TfLimpieza, TheListOfKindsShowsEveryNameWhole) {
  TestApp app;
  TfLimpieza w;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  for (int i = 0; i < w.TreeView1->topLevelItemCount(); ++i) {
    QTreeWidgetItem* it = w.TreeView1->topLevelItem(i);
    const QRect r = w.TreeView1->visualItemRect(it);
    // Each name must fit: its left edge plus the text's pixel width must not go past the
    // viewport's width.
    EXPECT_GE(w.TreeView1->viewport()->width(), r.left() + w.TreeView1->fontMetrics().horizontalAdvance(it->text(0)))
        << it->text(0).toStdString();
  }
}
