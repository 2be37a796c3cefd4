#include "game/game.h"

#include <array>
#include <iterator>

#include "cave/cave.h"
#include "console/text.h"
#include "game/texts.h"

namespace hollowmerle {
namespace {

enum class Action { Quit, Help, LookAround, North, East, South, West, TakeLantern };

// One command test: the whole-line forms that select it, what it does, and where it works.
struct CommandTest {
  std::array<std::string_view, 4> forms;  // unused slots stay empty and match nothing
  Action action;
  int onlyAt = 0;  // the one location where the command works; 0 for everywhere
};

// Tried from top to bottom; the first test with a form equal to the command runs.
constexpr CommandTest commandTests[] = {
    {.forms = {"END", "QUIT", "EXIT", "Q"}, .action = Action::Quit},
    {.forms = {"HELP"}, .action = Action::Help},
    {.forms = {"LOOK AROUND", "LOOK", "L"}, .action = Action::LookAround},
    {.forms = {"NORTH", "N"}, .action = Action::North},
    {.forms = {"EAST", "E"}, .action = Action::East},
    {.forms = {"SOUTH", "S"}, .action = Action::South},
    {.forms = {"WEST", "W"}, .action = Action::West},
    {.forms = {"TAKE LANTERN", "GET LANTERN"}, .action = Action::TakeLantern, .onlyAt = 1},
};
static_assert(std::size(commandTests) == 8);

// Whether the command test selects this command at this location.
bool Matches(const CommandTest& test, std::string_view command, float location) {
  if (test.onlyAt != 0 && location != static_cast<float>(test.onlyAt)) return false;
  for (std::string_view form : test.forms) {
    if (!form.empty() && form == command) return true;
  }
  return false;
}

// Prints each line of a fixed screen as a line of its own.
template <std::size_t n>
void PrintLines(GameConsole& console, const std::string_view (&lines)[n]) {
  for (std::string_view line : lines) console.PrintText(line, true);
}

}  // namespace

void RunGame(GameConsole& console) { Game(console).RunGame(); }

void Game::RunGame() {
  location = 1;
  ShowTitle(console);
  MainLoop();
}

void Game::MainLoop() {
  for (;;) {
    console.ClearScreen();
    PrintLines(console, compassBlock);
    DescribeLocation(console, location, ShowEnding);
    CommandStep();
  }
}

void Game::CommandStep() {
  console.PrintText("", true);
  console.PrintText("> ", false);
  command = NormaliseCommand(console.ReadLine());
  for (const CommandTest& test : commandTests) {
    if (!Matches(test, command, location)) continue;
    switch (test.action) {
      case Action::Quit: console.EndProgram();
      case Action::Help: ShowHelp(console); break;
      case Action::LookAround: LookAround(console, location); break;
      case Action::North: Move(location, Direction::North); break;
      case Action::East: Move(location, Direction::East); break;
      case Action::South: Move(location, Direction::South); break;
      case Action::West: Move(location, Direction::West); break;
      case Action::TakeLantern: TakeLantern(console); break;
    }
    return;
  }
}

std::string NormaliseCommand(std::string_view text) { return TrimLeft(TrimRight(ToUpper(text))); }

void ShowTitle(GameConsole& console) {
  console.SetColor(0, 2);
  console.ClearScreen();
  PrintLines(console, titleScreen);
  WaitForKey(console);
}

void ShowHelp(GameConsole& console) {
  console.ClearScreen();
  PrintLines(console, helpScreen);
  WaitForKey(console);
}

void TakeLantern(GameConsole& console) {
  console.ClearScreen();
  PrintLines(console, lanternLines);
  WaitForKey(console);
}

void ShowEnding(GameConsole& console) {
  PrintLines(console, endingLines);
  console.EndProgram();
}

}  // namespace hollowmerle
