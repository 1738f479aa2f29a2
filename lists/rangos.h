#pragma once
// Date ranges of the lists: a day from its first instant to its last.
#include <QDateTime>

inline QDateTime InicioDeDia(const QDate& d) { return QDateTime(d, QTime(0, 0)); }
inline QDateTime FinDeDia(const QDate& d) { return QDateTime(d, QTime(23, 59, 59, 999)); }
