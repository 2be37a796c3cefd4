// The terminal front end: the game as a stream of lines (the default) or as the 80x25 screen
// through curses (full-screen mode), on the same console as the window.
//
// The game runs on a thread of its own; this thread reads the input, writes the output and
// sleeps in poll() on the input, the console's wake-up descriptor and the signal pipes, so a
// game that waits costs no wake-ups at all. Keys typed faster than the game takes them wait
// here while the console's 15-key queue is full, so a typed line never loses keys.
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
// run, 1 when the full-screen mode cannot start.
int RunInTerminal(const std::function<void(Console&)>& game, const TerminalOptions& options);

}  // namespace hollowmerle
