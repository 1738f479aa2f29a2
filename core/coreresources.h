#pragma once
#include <QByteArray>
#include <QString>

// Registers core/core.qrc (":/sql/…", ":/fr3/…", ":/icons/…"); call before naming one of its files.
void InitCoreResources();

// A file of core/core.qrc, e.g. "sql/clinora.sql", as its bytes; empty when there is none.
QByteArray CoreResource(const QString& name);
