#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <optional>

#include "apps/features.h"
#include "core/db/database.h"
#include "core/klapplication.h"
#include "core/shellregistry.h"
#include "shell/tfmenu.h"
#include "testenv.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QString error;
  if (!db::SetupFirebirdRoot({}, &error)) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 1;
  }
  // Settings files of our own go to a folder of this test process (its children inherit it), so
  // tests that run at the same time never share one. So do the temporary files and folders of the
  // tests and their children (whatever a killed child leaves goes with this folder) and the program's
  // private temporary folder. Children make none of their own: a killed one would leave it behind.
  std::optional<QTemporaryDir> config;
  if (qEnvironmentVariableIsEmpty("KL_TEST_CHILD")) {
    config.emplace();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config->path() + "/config"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(config->path() + "/data"));
    QDir().mkpath(config->path() + "/tmp");
    // Others may pass through (not list): tests that drop to another user reach their own folders.
    const auto pasan = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    QFile::setPermissions(config->path(), pasan);
    QFile::setPermissions(config->path() + "/tmp", pasan);
    qputenv("TMPDIR", QFile::encodeName(config->path() + "/tmp"));
    qputenv("TEMP", QFile::encodeName(config->path() + "/tmp"));
  }
  // The tests run as root in containers; Chromium starts there only without its sandbox.
  if (!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  KlApplication app(argc, argv);
  TfMenu::swAbrirNovedades = false;  // no test reaches the vendor's news server
  // The doors and visit-window pages the feature folders provide, as in the program.
  ShellRegistry features;
  RegisterAllFeatures(features);
  const QString child = qEnvironmentVariable("KL_TEST_CHILD");
  if (!child.isEmpty()) return RunRegisteredChild(child, argc, argv);
  if (argc == 3 && qstrcmp(argv[1], "--make-templates") == 0) return MakeTestTemplates(QString::fromLocal8Bit(argv[2]));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
