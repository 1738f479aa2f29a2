/*
 * Thin QProcess and QFile wrappers: run a tool and collect its output, extract an archive through
 * a shell script, and write a whole file.
 */
#include "herramientas.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

QString Ejecuta(const QString& programa, const QStringList& args, int* codigo) {
  QProcess p;
  p.start(programa, args);
  // A tool that does not end within 60 s yields "<failed>" even when codigo is given, and *codigo
  // is left untouched.
  if (!p.waitForFinished(60000)) return QStringLiteral("<failed>");
  if (codigo) *codigo = p.exitCode();
  // With codigo, the output is returned whatever the exit code; without it, a crash or a nonzero
  // exit yields "<failed>".
  if (!codigo && (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)) return QStringLiteral("<failed>");
  return QString::fromUtf8(p.readAllStandardOutput());
}

int Extrae(const QString& herramienta, const QString& archivo, const QByteArray& clave, const QString& destino) {
  QTemporaryDir d;
  QFile f(d.filePath(QStringLiteral("clave")));
  f.open(QIODevice::WriteOnly);
  f.write(clave);
  f.close();
  const QString script = herramienta == QLatin1String("7z")
                             ? QStringLiteral(R"sh(7z x -y -p"$(cat "$1")" -o"$2" "$3" >/dev/null)sh")
                             : QStringLiteral(R"sh(unzip -o -P "$(cat "$1")" -d "$2" "$3" >/dev/null 2>&1)sh");
  QProcess p;
  // The extra "sh" becomes $0, so $1 is the key file, $2 the destination and $3 the archive. The
  // key file goes away with d when the function returns.
  p.start(QStringLiteral("sh"), {QStringLiteral("-c"), script, QStringLiteral("sh"), f.fileName(), destino, archivo});
  // -1 means the tool timed out or crashed, as distinct from the tool's own exit codes.
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) return -1;
  return p.exitCode();
}

bool EscribeFichero(const QString& nombre, const QByteArray& bytes) {
  QFile f(nombre);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}
