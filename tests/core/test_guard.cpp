/*
 * Tests error handling around exceptions. Guarded runs a function, shows whatever it throws as a
 * single error box and returns whether it finished cleanly. The application object does the same
 * for exceptions thrown from slots that events run. Try only reports the error text and shows
 * nothing. MessageRecorder captures the boxes instead of showing them.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <stdexcept>

#include "core/db/database.h"
#include "core/guard.h"
#include "core/msgbox.h"

TEST(Guarded, AnErrorShowsItsClassAndMessageAndIsSwallowed) {
  // Each case pairs a function with the box text it must produce; a null text means the function
  // throws nothing and no box is expected.
  struct Case {
    std::function<void()> f;
    const char* box;  // null: no box
  } cases[] = {
      {[] {}, nullptr},
      {[] { throw db::Error("lock conflict on no wait transaction", db::kServerError); },
       "Ha ocurrido un error :\n\nTipo : EDatabaseServerError\nError : lock conflict on no wait transaction"},
      {[] { throw db::Error("Campo desconocido: NOMBRE", db::kClientError); },
       "Ha ocurrido un error :\n\nTipo : EDatabaseClientError\nError : Campo desconocido: NOMBRE"},
      {[] { throw std::runtime_error("sin memoria"); },
       "Ha ocurrido un error :\n\nTipo : std::runtime_error\nError : sin memoria"},
  };
  for (const Case& c : cases) {
    MessageRecorder rec;
    // Guarded returns true only when the function threw nothing.
    EXPECT_EQ(Guarded(c.f), c.box == nullptr);
    if (!c.box) {
      EXPECT_TRUE(rec.messages.empty());
      continue;
    }
    ASSERT_EQ(rec.messages.size(), 1u) << c.box;
    EXPECT_EQ(rec.messages[0].text, QString::fromUtf8(c.box));
    EXPECT_EQ(rec.messages[0].title, "Error");
    EXPECT_EQ(rec.messages[0].icon, MsgIcon::Error);
  }
}

// The application object catches what a slot run from an event raises: the click's error shows its
// box and the dialog's event loop goes on to its end.
TEST(KlApplication, AnErrorRaisedInAClickedSlotLeavesTheWindowRunning) {
  MessageRecorder rec;
  QDialog dlg;
  auto* b = new QPushButton("Buscar", &dlg);
  QObject::connect(b, &QPushButton::clicked, [] { throw db::Error("connection lost to database", db::kServerError); });
  bool openAfter = false;
  // The click happens inside exec's loop. At 10 ms the dialog's visibility is recorded and it is
  // accepted, so Accepted from exec shows the loop survived the exception.
  QTimer::singleShot(0, &dlg, [&] { QTest::mouseClick(b, Qt::LeftButton); });
  QTimer::singleShot(10, &dlg, [&] {
    openAfter = dlg.isVisible();
    dlg.accept();
  });
  EXPECT_EQ(dlg.exec(), QDialog::Accepted);
  EXPECT_TRUE(openAfter);
  EXPECT_EQ(rec.Texts(), QStringList({"Ha ocurrido un error :\n\nTipo : EDatabaseServerError\n"
                                      "Error : connection lost to database"}));
}

// Try tells what was raised and shows nothing; the caller decides.
TEST(Try, GivesTheErrorTextAndShowsNoBox) {
  MessageRecorder rec;
  QString error = "sin tocar";
  // On success the error string is left untouched.
  EXPECT_TRUE(Try(&error, [] {}));
  EXPECT_EQ(error, "sin tocar");
  EXPECT_FALSE(Try(&error, [] { throw db::Error("lock conflict on no wait transaction", db::kServerError); }));
  EXPECT_EQ(error, "lock conflict on no wait transaction");
  // A null error pointer is accepted; the failure is still reported by the return value.
  EXPECT_FALSE(Try(nullptr, [] { throw std::runtime_error("sin memoria"); }));
  EXPECT_TRUE(rec.messages.empty());
}
