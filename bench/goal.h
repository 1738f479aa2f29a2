#pragma once
// A benchmark's goal: met or missed is printed, and a miss does not fail the program, since a
// loaded machine misses goals too. Errors still end a benchmark with a code of their own.
#include <cstdio>
#include <cstring>

inline void ReportGoal(bool met, const char* goal) {
  std::printf("%s: %s\n", met ? "goal met" : "GOAL MISSED (the machine may be loaded)", goal);
}

// Prints the figure, then whether it stayed under `limit`; returns that.
inline bool ReportUnder(const char* what, double value, double limit, const char* unit) {
  std::printf("%s: %.1f %s\n", what, value, unit);
  const bool met = value < limit;
  char goal[256];
  std::snprintf(goal, sizeof goal, "%s under %g %s", what, limit, unit);
  ReportGoal(met, goal);
  return met;
}

// "--smoke" among the arguments: a short run on small data that only shows the benchmark still
// works (its figures mean nothing); it is taken out of the arguments, which keep their order.
inline bool SmokeRun(int& argc, char** argv) {
  bool smoke = false;
  int out = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--smoke") == 0)
      smoke = true;
    else
      argv[out++] = argv[i];
  }
  argc = out;
  argv[argc] = nullptr;
  return smoke;
}
