// Hollowmerle Cave: a text adventure in a window that behaves as an 80x25 text screen.
//
// The signal handlers come first, before the window and the game are loaded with SDL and X from
// the program's module (console/module_loader.h says where it is found).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/standard_output.h"
#include "console/module_loader.h"
#include "console/termination.h"
#include "window/options.h"

namespace {

// Loads the window's module and plays the game in it; its exit status, or 1 when it cannot be loaded.
int RunInWindowModule(const hollowmerle::WindowOptions& options) {
  using Run = int (*)(const hollowmerle::WindowOptions*);
  std::string failure;
  if (const auto run = reinterpret_cast<Run>(
          hollowmerle::LoadModuleFunction("hollowmerle-window.so", "HollowmerleRunInWindow", failure))) {
    return run(&options);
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
