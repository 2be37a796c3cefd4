#include "terminal/screen_terminal.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace hollowmerle {
namespace {

constexpr int sizeCheck = 500;  // ms between two checks of a terminal too small for the screen

}  // namespace

bool ScreenTerminal::Start() {
  if (!interactive || !isatty(options.output) || options.input != 0 || options.output != 1) {
    std::fprintf(stderr, "hollowmerle-term: --screen needs a terminal for its input and output\n");
    return false;
  }
  std::string error;
  if (!screen.Start(stdout, stdin, error)) {
    std::fprintf(stderr, "hollowmerle-term: cannot start the full screen: %s\n", error.c_str());
    return false;
  }
  screen.AddKeyStrings(decoder);
  mode.Tighten();
  return true;
}

bool ScreenTerminal::Show() {
  if (console.Snapshot(viewVersion, view)) screen.Draw(view);
  if (!screen.NoticeShown()) bellRung = false;
  return true;
}

// While the terminal is too small for the screen, the player cannot see what they would answer.
bool ScreenTerminal::TakesKeys() {
  if (!screen.NoticeShown()) return true;
  if (!bellRung) screen.Bell();
  bellRung = true;
  return false;
}

void ScreenTerminal::Suspend() { screen.Suspend(); }

void ScreenTerminal::Resume() {
  screen.Resume();
  mode.Tighten();
}

void ScreenTerminal::Resized() { screen.Resize(); }

// While the notice shows, the size is checked now and then too, should a SIGWINCH go astray.
int ScreenTerminal::LongestSleep() const { return screen.NoticeShown() ? sizeCheck : -1; }

void ScreenTerminal::Idle() {
  if (screen.NoticeShown()) screen.CheckSize();
}

}  // namespace hollowmerle
