// A damaged per-user layout file does not hold up the patient list.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>

#include "core/filehelpers.h"
#include "core/msgbox.h"
#include "core/widgets/tkldbgrid.h"
#include "patients/tfpacientes.h"
#include "testenv.h"

// The grid's chunk count is 2147483647, the largest 32-bit int, but only one chunk line follows
// it.
TEST(TfPacientesLayout, AHugeChunkCountInTheLayoutFileOpensAtOnce) {
  TestApp app;
  {
    QFile f(FormsIniPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[TfPacientes]\r\nVer=0\r\nDBGrid1_Ver=1\r\nDBGrid1_Num=2147483647\r\nDBGrid1_1=4142\r\n");
  }
  MessageRecorder rec;
  QElapsedTimer t;
  t.start();
  TfPacientes w;
  // Building the window must take under five seconds, and the grid must still have columns
  // afterwards.
  EXPECT_LT(t.elapsed(), 5000);
  EXPECT_GT(w.findChild<TklDBGrid*>("DBGrid1")->model()->columnCount(), 0);
}
