// Login password hashes at the iteration count new hashes get: times hashing and verifying and
// prints the median of 9 runs each; fails when a verification takes 500 ms or more. --smoke: one
// run, only a failed verification fails.
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/goal.h"
#include "core/tklpassword.h"

int main(int argc, char** argv) {
  const bool smoke = SmokeRun(argc, argv);
  const int runs = smoke ? 1 : 9;
  const QString pwd = PadPassword(QStringLiteral("clave7"));
  std::vector<double> hash, verify;
  QString stored;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer t;
    t.start();
    stored = HashPassword(pwd);
    hash.push_back(t.nsecsElapsed() / 1e6);
    t.restart();
    if (!VerifyPassword(pwd, stored)) return 2;
    verify.push_back(t.nsecsElapsed() / 1e6);
  }
  std::sort(hash.begin(), hash.end());
  std::sort(verify.begin(), verify.end());
  std::printf("PBKDF2-SHA256, %d iterations: hash %.1f ms, verify %.1f ms (median of %d)\n", kPasswordIterations,
              hash[hash.size() / 2], verify[verify.size() / 2], runs);
  return smoke || verify[verify.size() / 2] < 500 ? 0 : 1;
}
