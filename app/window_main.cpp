// Hollowmerle Cave: a text adventure in a window that behaves as an 80x25 text screen.
#include <cstdio>
#include <string_view>
#include <vector>

#include "app/standard_output.h"
#include "console/termination.h"
#include "game/game.h"
#include "window/game_window.h"
#include "window/options.h"

int main(int argc, char** argv) {
  hollowmerle::InstallTerminationHandlers();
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
  return hollowmerle::RunInWindow(hollowmerle::RunGame, parsed.options);
}
