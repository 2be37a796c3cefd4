// The console as the game sees it: the six operations it calls, each on the game's thread and
// each blocking that thread until done, and the one key wait built on them.
//
// The game and the cave include this header alone; what a front end or a test driver does with
// the console (reporting keys, taking snapshots, waiting for the game) is in console/console.h.
#pragma once

#include <string>
#include <string_view>

namespace hollowmerle {

// Thrown out of the game's console call once the run is over; PlayGame catches it.
struct RunEnded {};

class GameConsole {
 public:
  // What EndProgram shows on row 25.
  static constexpr std::string_view endPrompt = "Press any key to continue";

  // Sets the colours of later output and of later clears; no cell changes.
  virtual void SetColor(int foreground, int background) = 0;
  // Fills the screen with spaces in the current colours; cursor to row 1, column 1.
  virtual void ClearScreen() = 0;
  // Writes text at the cursor; endLine then moves to column 1 of the next row.
  virtual void PrintText(std::string_view text, bool endLine) = 0;
  // Echoes and edits typed keys at the cursor until Enter; returns the line as typed.
  virtual std::string ReadLine() = 0;
  // The oldest queued key as text ("" when none came): one character, or 0 and a scan code.
  virtual std::string PollKey() = 0;
  // Shows endPrompt on row 25, waits for a new key and ends the run.
  [[noreturn]] void EndProgram() {
    ShowEndPromptAndWait();
    throw RunEnded{};
  }

 protected:
  ~GameConsole() = default;

 private:
  // EndProgram's prompt and its wait for a new key.
  virtual void ShowEndPromptAndWait() = 0;
};

// The game's one key wait: polls until a key comes, and throws the key away.
void WaitForKey(GameConsole& console);

}  // namespace hollowmerle
