// Hollowmerle Cave: a text adventure in a window that behaves as an 80x25 text screen.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "access/screen_reader_link.h"
#include "app/standard_output.h"
#include "console/termination.h"
#include "game/game.h"
#include "window/game_window.h"
#include "window/options.h"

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
  hollowmerle::ScreenReaderLink screenReaders;
  return hollowmerle::RunInWindow(hollowmerle::RunGame, parsed.options, &screenReaders);
}
