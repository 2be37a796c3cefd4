// The screen front end (--screen): the console's 80x25 cells through curses, as the window shows
// them, drawn from a snapshot after each change. While the terminal is too small, a notice stands
// in for the screen and what is typed is dropped, with one bell.
#pragma once

#include <cstdint>

#include "terminal/curses_screen.h"
#include "terminal/terminal_loop.h"

namespace hollowmerle {

class ScreenTerminal final : public TerminalLoop {
 public:
  ScreenTerminal(const TerminalOptions& options, const WakeUp& wake) : TerminalLoop(options, wake) {}

 private:
  bool Start() override;
  bool Show() override;
  bool TakesKeys() override;
  void Suspend() override;
  void Resume() override;
  void Resized() override;
  int LongestSleep() const override;
  void Idle() override;

  CursesScreen screen;
  ConsoleView view;
  std::uint64_t viewVersion = 0;
  bool bellRung = false;  // keys were dropped while the notice showed
};

}  // namespace hollowmerle
