#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <thread>

#include "core/comms/transfer.h"

namespace {

// The program asked to quit while a transfer of the user-interface thread runs: the transfer still
// ends before its caller goes on, and its outcome is the transfer's own.
TEST(Transfer, AQuitAskedMeanwhileStillWaitsForTheTransfer) {
  for (int vez = 0; vez < 2; ++vez) {  // the second one on the same worker
    QTimer::singleShot(50, [] { QCoreApplication::exit(0); });
    QElapsedTimer t;
    t.start();
    const int rc = comms::RunTransfer([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      return 7;
    });
    EXPECT_EQ(rc, 7) << vez;
    EXPECT_GE(t.elapsed(), 290) << vez;
  }
}

}  // namespace
