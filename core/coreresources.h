#pragma once
#include <QByteArray>
#include <QString>

// A file of core/core.qrc, e.g. "sql/clinora.sql", as its bytes; empty when there is none.
QByteArray CoreResource(const QString& name);
