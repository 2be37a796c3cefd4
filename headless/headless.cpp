/*
 * Each key press and screen read first calls Settle, which blocks until the game wants input or
 * has ended, or the timeout passes, so the caller and the game's thread take turns.
 */
#include "headless/headless.h"

namespace hollowmerle {

// The console is declared before the thread, so it exists before the game starts using it.
HeadlessConsole::HeadlessConsole(std::function<void(Console&)> game) : thread(console, std::move(game)) {}

bool HeadlessConsole::Settle(std::chrono::milliseconds timeout) { return console.WaitUntilWaiting(timeout); }

void HeadlessConsole::Press(Key key) {
  Settle();
  console.PressKey(key);
}

void HeadlessConsole::Type(std::string_view text) {
  for (char c : text) Press(Key::Char(static_cast<std::uint8_t>(c)));
}

void HeadlessConsole::Enter(std::string_view line) {
  Type(line);
  Press(Key::Char('\r'));
}

std::string HeadlessConsole::ScreenText() { return SettledScreen().Text(); }

Screen HeadlessConsole::SettledScreen() {
  Settle();
  return console.ScreenCopy();
}

ConsoleView HeadlessConsole::SettledView() {
  Settle();
  ConsoleView view;
  std::uint64_t version = 0;
  console.Snapshot(version, view);
  return view;
}

}  // namespace hollowmerle
