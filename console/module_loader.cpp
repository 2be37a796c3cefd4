#include "console/module_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace hollowmerle {
namespace {

// Where a module is looked for, from the executable's folder.
constexpr const char* moduleFolders[] = {"", HOLLOWMERLE_MODULES_FROM_BINDIR "/"};

}  // namespace

void* LoadModuleFunction(const char* name, const char* symbol, std::string& failure) {
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) {
    failure = "cannot read /proc/self/exe";
    return nullptr;
  }
  const std::string executable(self, static_cast<std::size_t>(length));
  const std::string folder = executable.substr(0, executable.rfind('/') + 1);
  for (const char* under : moduleFolders) {
    const std::string path = folder + under + name;
    if (void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      if (void* function = dlsym(module, symbol)) return function;
      failure = dlerror();
      return nullptr;
    }
    failure = dlerror();
    if (access(path.c_str(), F_OK) == 0) break;  // it is there, but does not load: that is the reason
  }
  return nullptr;
}

}  // namespace hollowmerle
