#pragma once
// A benchmark's goal: met or missed is printed, and a miss does not fail the program, since a
// loaded machine misses goals too. Errors still end a benchmark with a code of their own.
#include <cstdio>

inline void ReportGoal(bool met, const char* goal) {
  std::printf("%s: %s\n", met ? "goal met" : "GOAL MISSED (the machine may be loaded)", goal);
}
