// The terminal front end: the game as a stream of lines (the default, terminal/stream_terminal.h)
// or as the 80x25 screen through curses (full-screen mode, terminal/screen_terminal.h), on the
// same console as the window; both run one loop (terminal/terminal_loop.h).
#pragma once

#include <functional>

#include "console/console.h"

namespace hollowmerle {

struct TerminalOptions {
  bool fullScreen = false;  // the 80x25 screen through curses instead of a stream of lines
  int input = 0;
  int output = 1;
  ConsoleObserver* tap = nullptr;  // told every event after the front end (for tests)
};

// Plays `game` in the terminal until the run ends. Returns the exit status: 0 at every end of a
// run, also when the output is gone (a reader that left, a closed output, a terminal hung up);
// 1, after a message on standard error, when the run cannot start, or when the output cannot be
// written or the input read for any other reason.
int RunInTerminal(const std::function<void(Console&)>& game, const TerminalOptions& options);

}  // namespace hollowmerle
