// The game: its state, the title, the main loop, the command step and the screens of the commands.
#pragma once

#include <string>
#include <string_view>

#include "console/game_console.h"

namespace hollowmerle {

// Plays one whole run on the console; the run ends inside EndProgram.
[[noreturn]] void RunGame(GameConsole& console);

// The state of a run and the routines that work on it.
class Game {
 public:
  explicit Game(GameConsole& console) : console(console) {}

  // Start-up: location 1, the title, then the main loop.
  [[noreturn]] void RunGame();
  // Clears, draws the compass, describes the location and takes one command, for ever.
  [[noreturn]] void MainLoop();

  float location = 1;   // always a whole number from 1 to 30 in play
  std::string command;  // the last typed line, normalised

 private:
  // Prompts, reads one line and runs the first command test it matches.
  void CommandStep();

  GameConsole& console;
};

// Upper-cases a to z, then trims spaces at the end and at the start.
std::string NormaliseCommand(std::string_view text);

// Sets black on green for the whole run, shows the title and introduction and waits for a key.
void ShowTitle(GameConsole& console);
// Shows the framed help screen and waits for a key.
void ShowHelp(GameConsole& console);
// Reminds the player of the lantern they carry and waits for a key.
void TakeLantern(GameConsole& console);
// Prints the closing lines under the compass and ends the run.
[[noreturn]] void ShowEnding(GameConsole& console);

}  // namespace hollowmerle
