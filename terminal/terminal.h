// The terminal front end: the game as a stream of lines (the default) or as the 80x25 screen
// through curses (full-screen mode), on the same console as the window.
//
// The game runs on a thread of its own; this thread reads the input, writes the output and
// sleeps in poll() on the input, the console's wake-up descriptor and the signal pipe, so a
// game that waits costs no wake-ups at all. What is typed goes to the console as keys that must
// arrive whole (KeySource::Stream), each piped line as text that arrives as one piece
// (Console::PressText), both with the count of prompts noted before the read; the console holds
// what its 15-key queue has no room for, and more input is read only once nothing is held.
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
