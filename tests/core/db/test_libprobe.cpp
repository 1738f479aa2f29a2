#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

// The engine's ICU search goes through the program's own dlopen: names that exist still load,
// names that exist nowhere fail at once and say so through dlerror().
TEST(LibraryProbe, MissingIcuNamesFailWithAReasonAndInstalledOnesLoad) {
  // The engine's libraries reach the executable's dlopen only when the executable exports it.
  Dl_info info{};
  ASSERT_NE(dladdr(dlsym(RTLD_DEFAULT, "dlopen"), &info), 0);
  EXPECT_EQ(QFileInfo(QString::fromLocal8Bit(info.dli_fname)).canonicalFilePath(),
            QFileInfo("/proc/self/exe").canonicalFilePath());

  dlerror();
  EXPECT_EQ(dlopen("libicuuc.so.5_2", RTLD_LAZY), nullptr);
  const char* why = dlerror();
  ASSERT_NE(why, nullptr);
  EXPECT_NE(std::string(why).find("libicuuc.so.5_2"), std::string::npos) << why;

  const QStringList installed =
      QDir("/usr/lib/x86_64-linux-gnu").entryList({"libicuuc.so.[0-9]*"}, QDir::Files | QDir::System);
  ASSERT_FALSE(installed.isEmpty());
  void* h = dlopen(installed.first().toLocal8Bit().constData(), RTLD_LAZY);
  EXPECT_NE(h, nullptr) << dlerror();
  if (h) dlclose(h);

  void* other = dlopen("libz.so.1", RTLD_LAZY);  // not ICU: the system's search as always
  EXPECT_NE(other, nullptr);
  if (other) dlclose(other);
}
