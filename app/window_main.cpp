// Hollowmerle Cave: a text adventure in a window that behaves as an 80x25 text screen.
//
// The signal handlers come first, before the window and the game are loaded with SDL and X from
// the module beside the executable (its own folder in a build, ../lib/games/hollowmerle installed).
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/standard_output.h"
#include "console/termination.h"
#include "window/options.h"

namespace {

constexpr const char* moduleName = "hollowmerle-window.so";
// Where the module is looked for, from the executable's folder.
constexpr const char* moduleFolders[] = {"", "../lib/games/hollowmerle/"};

// Loads the window's module and plays the game in it; its exit status, or 1 when it cannot be loaded.
int RunInWindowModule(const hollowmerle::WindowOptions& options) {
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  const std::string executable(self, length > 0 ? static_cast<std::size_t>(length) : 0);
  const std::string folder = executable.substr(0, executable.rfind('/') + 1);
  std::string failure = "cannot read /proc/self/exe";
  for (const char* under : moduleFolders) {
    const std::string path = folder + under + moduleName;
    if (void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      using Run = int (*)(const hollowmerle::WindowOptions*);
      if (const auto run = reinterpret_cast<Run>(dlsym(module, "HollowmerleRunInWindow"))) return run(&options);
      failure = dlerror();
      break;
    }
    failure = dlerror();
    if (access(path.c_str(), F_OK) == 0) break;  // it is there, but does not load: that is the reason
  }
  std::fprintf(stderr, "hollowmerle: cannot start: cannot load the window: %s\n", failure.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (!hollowmerle::InstallTerminationHandlers()) {
    // Without the pipe a signal could not wake the window: the game would not end on SIGTERM.
    std::fprintf(stderr, "hollowmerle: cannot start: cannot make a pipe: %s\n", std::strerror(errno));
    return 1;
  }
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const hollowmerle::ParsedCommandLine parsed = hollowmerle::ParseWindowOptions(arguments);
  switch (parsed.action) {
    case hollowmerle::ParsedCommandLine::Action::help:
      std::fputs(hollowmerle::windowUsage, stdout);
      return hollowmerle::FinishStandardOutput("hollowmerle");
    case hollowmerle::ParsedCommandLine::Action::version:
      std::fputs(hollowmerle::windowVersion, stdout);
      return hollowmerle::FinishStandardOutput("hollowmerle");
    case hollowmerle::ParsedCommandLine::Action::fail:
      std::fprintf(stderr, "%s\n%s", parsed.error.c_str(), hollowmerle::windowUsage);
      return 2;
    case hollowmerle::ParsedCommandLine::Action::run: break;
  }
  return RunInWindowModule(parsed.options);
}
