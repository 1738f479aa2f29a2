#pragma once
// The appointment-book benchmarks' data: 20 agendas consulting Monday to Friday 08:00-13:00 every 5
// minutes and their appointments spread over ten years, with one busy day; made once under a cache
// folder and reused. And the timing helpers they share.
#include <QDate>
#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

namespace agendadata {

constexpr int kAgendas = 20;
constexpr int kCitas = 1000000;
inline const QDate kPrimerDia(2017, 1, 2);
inline const QDate kUltimoDia(2026, 12, 31);
inline const QDate kDiaLleno(2026, 3, 11);  // a Wednesday: agenda 1 holds 45 appointments in its 60 slots

// The program folder with `total` appointments under `cache` (made when missing), connected as the
// administrator; empty with *error on failure.
QString MakeData(const QString& cache, int total, QString* error);
// The program folder of a benchmark's run: the cache folder of the first argument (else
// "kalvendra-bench" in the temporary folder), or a new one for a smoke run; made and connected.
// Empty when it could not be made (said on stderr).
QString AbreDatos(int argc, char** argv, bool smoke, const QString& smokeDir);
// The median of 5 runs of f, each after prepara, in ms.
double Median(const std::function<void()>& prepara, const std::function<void()>& f);
// Reads every row of the statement on the main transaction and commits; the row count.
int ReadAll(const QString& sql, const std::vector<QVariant>& params);
// Prints the figure and its bare statements' and whether it met both goals.
bool Compare(const char* what, double ms, double bare, double goalMs);

}  // namespace agendadata
