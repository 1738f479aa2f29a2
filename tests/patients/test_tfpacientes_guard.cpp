#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "core/msgbox.h"
#include "core/tdm.h"
#include "patients/tfpacientes.h"
#include "testenv.h"

// The patient list's search with its database connection gone: the error shows its box and the
// window stays open with its event loop running.
TEST(TfPacientes, ASearchOnALostConnectionShowsTheErrorAndTheWindowGoesOn) {
  TestApp app;
  MessageRecorder rec;
  TfPacientes w;
  auto* buscar = w.findChild<QToolButton*>("SbBuscar");
  ASSERT_TRUE(buscar);
  bool openAfter = false;
  QTimer::singleShot(0, &w, [&] {
    Tdm->Ibdb.Close();
    QTest::mouseClick(buscar, Qt::LeftButton);
  });
  QTimer::singleShot(10, &w, [&] {
    openAfter = w.isVisible();
    w.reject();
  });
  EXPECT_EQ(w.exec(), QDialog::Rejected);
  EXPECT_TRUE(openAfter);
  // (The empty list also says how to start.)
  const RecordedMessage* error = nullptr;
  for (const RecordedMessage& m : rec.messages)
    if (m.title == "Error") error = &m;
  ASSERT_TRUE(error) << rec.Texts().join("|").toStdString();
  EXPECT_EQ(error->text, "Ha ocurrido un error :\n\nTipo : EDatabaseClientError\nError : La base de datos no está conectada.");
  EXPECT_EQ(error->icon, MsgIcon::Error);
}
