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

// A figure next to one bare query of the same rows: met when within 1.5 times it and, with
// underMs, under that too.
struct BesideBare {
  const char* what;
  double ms = 0, bare = 0;
  int rows = 0;
};
inline void ReportBesideBare(const BesideBare& f, double underMs = 0) {
  std::printf("%s: %.1f ms (%d rows); bare query %.1f ms\n", f.what, f.ms, f.rows, f.bare);
  char goal[256];
  if (underMs > 0) {
    std::snprintf(goal, sizeof goal, "%s under %g s", f.what, underMs / 1000);
    ReportGoal(f.ms < underMs, goal);
  }
  std::snprintf(goal, sizeof goal, "%s within 1.5x its bare query", f.what);
  ReportGoal(f.ms <= 1.5 * f.bare, goal);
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
