/*
 * Gives Google Test PrintTo overloads, so failed expectations show a QString in quotes, a
 * QStringList joined by '|', and a QDate or QDateTime as ISO text, the latter with milliseconds.
 */
#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <ostream>

// Readable failure messages for Qt values.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '{' << l.join(u'|').toStdString() << '}'; }
inline void PrintTo(const QDate& d, std::ostream* os) { *os << d.toString(Qt::ISODate).toStdString(); }
inline void PrintTo(const QDateTime& d, std::ostream* os) { *os << d.toString(Qt::ISODateWithMs).toStdString(); }
