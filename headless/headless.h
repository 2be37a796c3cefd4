// A front end without a window: runs a game on its own thread, presses keys when the game
// waits for them and reads the screen back as text. Tests, the fuzzer and benchmarks drive it.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "console/console.h"

namespace hollowmerle {

class HeadlessConsole {
 public:
  static constexpr std::chrono::milliseconds settleTimeout{10000};

  // Starts `game` at once on its own thread.
  explicit HeadlessConsole(std::function<void(Console&)> game);

  // Waits until the game waits for a key with nothing queued, or has finished; false on timeout.
  bool Settle(std::chrono::milliseconds timeout = settleTimeout);
  // Presses one key once the game waits for one.
  void Press(Key key);
  // Presses each byte of text as a key, each once the game waits for input.
  void Type(std::string_view text);
  // Types text and Enter.
  void Enter(std::string_view line);
  // The screen once the game waits for input: 25 rows, trailing spaces removed, each ended by a newline.
  std::string ScreenText();
  // The screen once the game waits for input, cell by cell.
  Screen SettledScreen();
  // What a front end would draw once the game waits for input: the cells and the cursor.
  ConsoleView SettledView();
  // True once the run has ended.
  bool Finished() const { return console.Finished(); }

  Console& Driven() { return console; }

 private:
  Console console;
  GameThread thread;
};

}  // namespace hollowmerle
