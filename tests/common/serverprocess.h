#pragma once
// A server program the test process starts for itself (the Firebird server, the CUPS scheduler): a
// plain child that never outlives the test process, its output appended to a log file.
#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

// Starts argv[0] with argv; env replaces the environment when given. The child's id, or -1 with the
// reason in error.
int StartServerProcess(const std::vector<QByteArray>& argv, const std::vector<QByteArray>* env, const QString& log,
                       QString* error);
// Waits up to 20 s for answers(); false with the reason in error (the log, when the child ended),
// and the child ended.
bool WaitForServer(int& pid, const QString& log, const std::function<bool()>& answers, QString* error);
// Ends the child at once, as a crash would; pid becomes -1.
void EndServerProcess(int& pid);
// Starts a server of the test process when it is not running: a failure fails the test that needs it.
void KeepRunning(bool running, const std::function<bool(QString*)>& start, const char* what);
