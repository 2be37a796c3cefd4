// Hollowmerle Cave in a terminal: a stream of lines by default, the 80x25 screen with --screen.
#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string_view>

#include "app/standard_output.h"
#include "console/termination.h"
#include "game/game.h"
#include "generated/version.h"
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

// Holds descriptors 0, 1 and 2 open on /dev/null where they were closed, before anything else is
// opened, so no pipe of ours takes their place: a closed input reads as its end, and writes to a
// closed output fail as to an output that is gone.
void HoldStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF && open("/dev/null", O_RDONLY) < 0) return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  HoldStandardDescriptors();
  if (!hollowmerle::InstallTerminationHandlers()) {
    std::fprintf(stderr, "hollowmerle-term: cannot start: cannot make a pipe for the signals: %s\n",
                 std::strerror(errno));
    return 1;
  }
  hollowmerle::TerminalOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--screen") {
      options.fullScreen = true;
    } else if (argument == "--help") {
      std::fputs(usage, stdout);
      return hollowmerle::FinishStandardOutput("hollowmerle-term");
    } else if (argument == "--version") {
      std::puts("hollowmerle-term " HOLLOWMERLE_VERSION);
      return hollowmerle::FinishStandardOutput("hollowmerle-term");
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
