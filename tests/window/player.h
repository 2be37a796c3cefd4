// What a player does at the window, for the tests and for the figures bench/run.sh takes
// through the same harness: the letters a held key types, a burst typed as fast as xdotool
// types, the line read back behind it, and Alt+Enter with the pauses swept after it.
#pragma once

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>

#include "harness/session.h"

namespace hollowmerle::e2e {

// How many times `letter` stands in the rows from the first turn's prompt on.
inline int CountTyped(const SeenScreen& screen, char letter) {
  int count = 0;
  for (int row = PromptRow(1); row <= 24; ++row) {
    const std::string text = screen.Row(row);
    count += static_cast<int>(std::count(text.begin(), text.end(), letter));
  }
  return count;
}

// The window's repeat of a held key: SDL's default delay and interval.
inline constexpr auto repeatDelay = 500ms;
inline constexpr auto repeatInterval = 30ms;

// The characters a key held for `held` types: itself, then after the delay once each interval.
inline long TypedByAHold(std::chrono::steady_clock::duration held) {
  if (held < repeatDelay) return 1;
  return 2 + static_cast<long>((held - repeatDelay) / repeatInterval);
}

// 74 letters, no two alike in a row (a bare SDL window takes a key pressed again at once for its
// autorepeat): with the prompt they fill the row to column 76.
inline const std::string burst = "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuv";

// Types the burst at the focused window with no delay between keys; returns once the server has it.
inline void TypeBurst(VirtualDisplay& display) {
  const CommandResult typed = RunXTool({XDOTOOL_PROGRAM, "type", "--delay", "0", burst}, display.Environment());
  if (typed.status.Code() != 0) throw std::runtime_error("xdotool type: " + typed.status.Describe());
}

// What the first turn's line holds before a digit typed now, read back once the digit shows: the
// keys sent before it were handled.
inline std::string LineBeforeADigit(GameSession& session) {
  session.Type("9");
  const SeenScreen screen = session.WaitUntil("the digit typed after the letters", [](const SeenScreen& s) {
    return s.Row(PromptRow(1)).find('9') != std::string::npos;
  });
  const std::string row = screen.Row(PromptRow(1));
  const std::size_t start = row.find("> ") + 2;
  return row.substr(start, row.find('9') - start);
}

// What the game's line holds of the burst typed at the first turn's prompt.
inline std::string BurstOnTheLine(GameSession& session) {
  TypeBurst(session.Display());
  return LineBeforeADigit(session);
}

// Alt+Enter, both keys sent at once through XTEST.
inline void AltEnter(GameSession& session) { session.Press({XK_Alt_L, XK_Return}); }

// The player's pauses between an Alt+Enter and what comes next, swept across a switch's length.
inline constexpr std::chrono::milliseconds switchPauses[] = {0ms, 1ms, 2ms, 3ms, 5ms, 8ms, 12ms, 17ms, 25ms, 40ms};

}  // namespace hollowmerle::e2e
