#include "testenv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <map>

#include "core/dbcreate.h"
#include "core/msgbox.h"
#include "core/progfolder.h"
#include "core/tklconfig.h"

namespace {

const char* kDbFiles[] = {"clinora.db", "clinoradoc.db", "logs.db"};

QString TemplateFolder() {
  static std::unique_ptr<QTemporaryDir> dir;
  if (!dir) {
    dir = std::make_unique<QTemporaryDir>();
    SetProgramFolder(dir->path());
    klIni = TklIniValues();
    MessageRecorder rec;
    if (!CreateMissingDatabases()) {
      ADD_FAILURE() << "database creation failed: " << rec.Texts().join("\n").toStdString();
    }
  }
  return dir->path() + "/";
}

std::map<QString, std::function<int(int, char**)>>& Children() {
  static std::map<QString, std::function<int(int, char**)>> m;
  return m;
}

}  // namespace

TestProgramFolder::TestProgramFolder(bool withDatabases) {
  const QString tmpl = withDatabases ? TemplateFolder() : QString();
  dir_ = std::make_unique<QTemporaryDir>();
  if (withDatabases)
    for (const char* f : kDbFiles) QFile::copy(tmpl + f, Path() + f);
  SetProgramFolder(dir_->path());
  klIni = TklIniValues();
}

TestProgramFolder::~TestProgramFolder() = default;

QString TestProgramFolder::Path() const { return dir_->path() + "/"; }

TestChild::TestChild(const char* name, std::function<int(int, char**)> fn) { Children()[name] = std::move(fn); }

int RunRegisteredChild(const QString& name, int argc, char** argv) {
  auto it = Children().find(name);
  if (it == Children().end()) return 99;
  return it->second(argc, argv);
}

int RunChild(const char* name, const QStringList& args, int timeoutMs, QByteArray* output) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("KL_TEST_CHILD", name);
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QCoreApplication::applicationFilePath(), args);
  if (!p.waitForStarted() || !p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished();
    return -1;
  }
  if (output) *output = p.readAll();
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}
