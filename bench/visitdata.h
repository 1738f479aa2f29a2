#pragma once
// The data the visit benchmarks run on: a program folder whose databases the program's own start-up
// created, holding 200,000 patients, 10 doctors (users 1 to 10, type 'M') and 1,000,000 visits
// spread evenly over five years and the doctors, one patient with 700 visits and 3,000 report
// paragraphs. Made once under a cache folder and reused from there. A larger set adds newer
// patients, without visits, to a copy of it.
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <vector>

namespace visitdata {

constexpr int kPatients = 200000;
constexpr int kVisits = 1000000;
constexpr int kDoctors = 10;
constexpr int kBigPatient = 4711;  // the patient with many visits
constexpr int kBigVisits = 700;
constexpr int kBigParagraphs = 3000;
constexpr int kParagraphTypes = 5;  // paragraphs 1 to 5 of the seeded PARRAFOS
inline const QDate kFirstDay{2020, 1, 1};
inline const QDate kLastDay{2024, 12, 31};  // the last year is 2024; every doctor has visits on each day

// Makes the program folder "<cacheFolder>/visitas-<version>/" (with more patients than kPatients,
// "visitas-<version>-<patients>/") unless it is already complete there, and points the program folder
// at it, as "clinora". Returns it (with a trailing "/"), or "" and the reason in *error. *msMade: how
// long making it took, 0 when it was reused.
QString MakeVisitData(const QString& cacheFolder, QString* error, double* msMade = nullptr, int patients = kPatients);

// Creates and upgrades the databases of the current program folder, then seeds them: the
// program's first two starts.
void CreateDatabases();

// A new program folder with freshly created databases (made as CreateDatabases does), connected
// as ConnectProgram does; for benchmarks that bring their own data.
bool MakeEmptyProgram(const QString& folder, int usuarioId, QString* error);

// TklConfig, the ini values and Tdm for the current program folder, as the start-up leaves them,
// for user usuarioId; and freeing them again.
bool ConnectProgram(int usuarioId, QString* error);
void DisconnectProgram();

// The program folder "<cacheFolder>/<name>/": made once on freshly created databases by `fill`
// (which prints what it makes and throws on a failure), marked complete, and reused by later runs;
// then connected for user usuarioId. Returns it (with a trailing "/"), or "" and the reason.
QString MakeCachedProgram(const QString& cacheFolder, const QString& name, int usuarioId,
                          const std::function<void(const QString& folder)>& fill, QString* error);

// The program folder "<cacheFolder>/<name>/": a copy of the visit data (MakeVisitData) to which
// `fill` adds its rows (it prints what it makes and throws on a failure), made once, marked complete
// and reused by later runs; then connected for user usuarioId. Returns it (with a trailing "/"), or ""
// and the reason.
QString MakeOnVisitData(const QString& cacheFolder, const QString& name, int usuarioId, const std::function<void()>& fill,
                        QString* error);

// Runs fill, which makes large data in the connected program's main database, with that database
// writing without waiting for the disk and keeping a large page cache; then sets both back to what a
// new database has and connects the program again.
void InFillMode(const std::function<void()>& fill);
// The statistics of the tables' indices as a database in use has them, not those of empty tables.
void RecomputeStatistics(const QStringList& tables);

// Runs a statement on the program's transaction and commits it.
void RunSql(const QString& sql);
// The median of five runs of f in milliseconds, the program's transaction committed before each;
// *rows is what f returned.
double MedianRows(const std::function<int()>& f, int* rows);

// The median of five runs of f in milliseconds, prepara run untimed before each.
double MedianOf5(const std::function<void()>& prepara, const std::function<void()>& f);
double MedianOf(int runs, const std::function<void()>& prepara, const std::function<void()>& f);

// Reads every row of the select on Tdm's main transaction and commits it; returns the rows read.
// With blob, also reads that column's contents and, with blobBytes, says how many bytes they held.
int ReadAll(const QString& sql, const std::vector<QVariant>& params = {}, const QString& blob = {},
            qint64* blobBytes = nullptr);

}  // namespace visitdata
