#include <gtest/gtest.h>

#include "common/olderdb.h"
#include "common/testenv.h"
#include "core/db/query.h"
#include "core/msgbox.h"
#include "core/upgrade.h"

TEST(UpgradeSteps, Smoke) {
  TestProgramFolder folder(false);
  CreateFirstReleaseDatabase(folder.File("clinora.db"), false);
  CreateFirstReleaseDatabase(folder.File("clinoradoc.db"), true);
  db::Database d;
  d.Open(folder.File("clinora.db"));
  EXPECT_FALSE(d.TableExists("SMSPLAN"));
  EXPECT_TRUE(d.TableExists("HISTCLI"));
  MessageRecorder rec;
  int starts = UpgradeUntilCurrent(d, false);
  for (auto& t : rec.Texts()) qDebug().noquote() << t;
  EXPECT_EQ(starts, 2);
  db::Database dd;
  dd.Open(folder.File("clinoradoc.db"));
  EXPECT_EQ(UpgradeUntilCurrent(dd, true), 2);
}
