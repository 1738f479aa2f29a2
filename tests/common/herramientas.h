#pragma once
// Running the system's tools from a test (poppler's PDF tools, unzip, 7-Zip, lpstat), and writing a file.
#include <QByteArray>
#include <QString>
#include <QStringList>

// Runs a tool; its standard output, or "<failed>" when it did not end well (with codigo: when it
// did not end at all; *codigo then gets its exit code).
QString Ejecuta(const QString& programa, const QStringList& args, int* codigo = nullptr);

// Extracts an archive ("unzip" or "7z") with a password given as bytes (read by the shell from a
// file, since a program's arguments pass through the locale's encoding); the tool's exit code.
int Extrae(const QString& herramienta, const QString& archivo, const QByteArray& clave, const QString& destino);

// Writes the whole file anew; false when it could not.
bool EscribeFichero(const QString& nombre, const QByteArray& bytes);
