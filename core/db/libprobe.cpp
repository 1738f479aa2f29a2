// At its first use the engine looks for the ICU library under some five hundred version-numbered
// file names before it reaches the one installed. Each miss costs the dynamic loader a mapping of
// its cache, and every unmapping stops all the process's threads on every processor, which makes a
// start under load several times slower. The program defines dlopen itself (the executables
// export it, so the engine's calls arrive here) and answers a versioned ICU name that is in none
// of the library folders without the search; every other name goes to the system's loader.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "database.h"

namespace {

using DlopenFn = void* (*)(const char*, int);

DlopenFn SystemDlopen() {
  static const DlopenFn fn = reinterpret_cast<DlopenFn>(dlsym(RTLD_NEXT, "dlopen"));
  return fn;
}

const char* const kLibraryFolders[] = {"/usr/lib/x86_64-linux-gnu", "/lib/x86_64-linux-gnu", "/usr/local/lib",
                                       "/usr/lib", "/lib"};

bool InSomeFolder(const char* name, char* missing, size_t size) {
  char path[512];
  if (const char* env = getenv("LD_LIBRARY_PATH"); env && *env) return true;  // its folders are searched too
  for (const char* folder : kLibraryFolders) {
    std::snprintf(path, sizeof path, "%s/%s", folder, name);
    if (::access(path, F_OK) == 0) return true;
  }
  std::snprintf(missing, size, "%s/%s", kLibraryFolders[0], name);
  return false;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void* dlopen(const char* name, int flags) {
  const DlopenFn system = SystemDlopen();
  if (name && !std::strchr(name, '/') && std::strncmp(name, "libicu", 6) == 0) {
    char missing[512];
    // A full path the loader fails on at once, so that dlerror() still says what was missing.
    if (!InSomeFolder(name, missing, sizeof missing)) return system(missing, flags);
  }
  return system(name, flags);
}

namespace db {
// Referenced by SetupFirebirdRoot so the linker keeps this file in every executable.
bool LibraryProbeInstalled() { return SystemDlopen() != nullptr; }
}  // namespace db
