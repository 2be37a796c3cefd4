// Hollowmerle Cave in a terminal: a stream of lines by default, the 80x25 screen with --screen.
#include <cstdio>
#include <exception>
#include <string_view>

#include "console/termination.h"
#include "game/game.h"
#include "terminal/terminal.h"

namespace {

constexpr const char* usage =
    "Usage: hollowmerle-term [--screen]\n"
    "Plays Hollowmerle Cave in the terminal.\n"
    "\n"
    "  (no option)  print the game as a stream of lines: for screen readers, pipes and SSH;\n"
    "               with piped input, each line is typed and then Enter pressed\n"
    "  --screen     show the 80x25 screen, as the window does (needs a terminal of 80x25)\n"
    "  --help       show this help and exit\n"
    "  --version    show the version and exit\n";

}  // namespace

int main(int argc, char** argv) {
  hollowmerle::InstallTerminationHandlers();
  hollowmerle::TerminalOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--screen") {
      options.fullScreen = true;
    } else if (argument == "--help") {
      std::fputs(usage, stdout);
      return 0;
    } else if (argument == "--version") {
      std::puts("hollowmerle-term 1.0");
      return 0;
    } else {
      std::fprintf(stderr, "hollowmerle-term: unknown option '%s'\n%s", argv[i], usage);
      return 2;
    }
  }
  try {
    return hollowmerle::RunInTerminal(hollowmerle::RunGame, options);
  } catch (const std::exception& error) {
    // Caught here so that the terminal's settings come back as the stack unwinds.
    std::fprintf(stderr, "hollowmerle-term: %s\n", error.what());
    return 1;
  }
}
