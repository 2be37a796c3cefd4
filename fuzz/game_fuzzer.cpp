// The whole game through the headless front end, fed arbitrary keys.
//
// Each input byte is one key, or one whole command (0x89 to 0x90), pressed only once the game
// waits for a key with nothing queued, so a run depends on its input alone. At every wait the
// screen must be exactly one of the screens the game draws, redrawn from a clear: the title, the
// help screen, the lantern lines or the end, each exactly as its golden file in tests/golden/
// records it, cursor included; or the compass, the description of the location the commands so
// far lead to, a blank row and the prompt with the line typed so far, with the ways out under a
// typed LOOK or the end's prompt on row 25 after a quit. Every cell keeps the game's colours, the
// cursor stays in rows 1 to 24, and nothing is drawn below it.
#include <algorithm>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

#include "cave/cave.h"
#include "cave/locations.h"
#include "console/line_editor.h"
#include "console/palette.h"
#include "fuzz/screen_checks.h"
#include "game/game.h"
#include "game/texts.h"
#include "headless/headless.h"
#include "tests/support/golden_screen.h"

namespace hollowmerle::fuzz {
namespace {

constexpr int compassRows = static_cast<int>(std::size(compassBlock));
constexpr std::string_view endMessage = Console::endPrompt;

constexpr std::string_view commands[] = {"N", "E", "S", "W", "LOOK", "HELP", "TAKE LANTERN", "GET LANTERN"};
constexpr std::uint8_t firstCommandByte = 0x89;

enum class Shown { Title, Prompt, Help, Lantern, Look, Ending, Quit };

bool Either(std::string_view command, std::initializer_list<std::string_view> forms) {
  return std::find(forms.begin(), forms.end(), command) != forms.end();
}

const Location& Place(int number) { return Locations()[number - 1]; }

// The golden screen tests/golden/<name>.txt, read once.
const GoldenScreen& Golden(const std::string& name) {
  static std::map<std::string, GoldenScreen> loaded;
  auto found = loaded.find(name);
  if (found == loaded.end()) {
    const auto golden = LoadGolden(name);
    if (!golden) Fail("a golden screen is missing or not in the format");
    found = loaded.emplace(name, *golden).first;
  }
  return found->second;
}

template <std::size_t n>
void RequireRows(const Cells& cells, int first, const std::string_view (&lines)[n], const char* what) {
  for (std::size_t k = 0; k < n; ++k) Require(RowShows(cells, first + static_cast<int>(k), lines[k]), what);
}

class Player {
 public:
  explicit Player(HeadlessConsole& headless) : headless(headless), console(headless.Driven()) {}

  // Checks the screen the game waits on against the screen it should show now.
  void Check() {
    Require(headless.Settle(), "the game waits for a key or ends");
    if (expectFinished) {
      Require(headless.Finished(), "a key at the end ends the run");
      return;
    }
    Require(!headless.Finished(), "the run goes on until the end");
    std::uint64_t seen = 0;
    console.Snapshot(seen, view);
    const Cells& cells = view.cells;
    RequireCursorInside(view.cursorRow, view.cursorColumn);
    for (const Cell& cell : cells) {
      Require(cell.foreground == gameForeground && cell.background == gameBackground,
              "every cell is in the game's colours");
    }
    const bool ended = shown == Shown::Ending || shown == Shown::Quit;
    Require(view.cursorShown == (shown == Shown::Prompt), "the cursor shows only at the prompt");
    if (ended) {
      Require(RowShows(cells, screenRows - 1, endMessage), "the end writes its line on row 25");
    } else {
      Require(RowIsBlank(cells, screenRows - 1), "row 25 stays blank until the end");
    }

    int cursorAt = 0;  // where the cursor must stand: after the last line drawn
    switch (shown) {
      case Shown::Title: Require(GoldenOf(view) == Golden("title"), "the title"); return;
      case Shown::Help: Require(GoldenOf(view) == Golden("help"), "the help screen"); return;
      case Shown::Lantern: Require(GoldenOf(view) == Golden("lantern"), "the lantern lines"); return;
      case Shown::Ending: Require(GoldenOf(view) == Golden("ending"), "the ending"); return;
      case Shown::Prompt: cursorAt = CheckTurn(cells, typed.Line()); break;
      case Shown::Quit: cursorAt = NextRow(CheckTurn(cells, entered)); break;
      case Shown::Look: {
        const int exitsRow = NextRow(CheckTurn(cells, entered)) / screenColumns;
        Require(RowShows(cells, exitsRow, ExitsLine(static_cast<float>(location))), "LOOK names the ways out");
        Require(RowIsBlank(cells, exitsRow + 1) && RowShows(cells, exitsRow + 2, lookAroundPrompt),
                "LOOK asks for a key");
        cursorAt = Index(exitsRow + 3, 0);
        break;
      }
    }
    Require(BlankFrom(cells, cursorAt), "nothing is drawn after the cursor");
    const int cursor = Index(view.cursorRow, view.cursorColumn);
    Require(cursor == cursorAt || (cursorAt % screenColumns == 0 && cursor == cursorAt - 1 && shown == Shown::Prompt),
            "the cursor stands after the last thing drawn");
  }

  // Presses one key on the waiting game and works out the screen it leads to.
  void Press(MappedKey key) {
    Feed(console, key);
    if (key.kind == KeyKind::Pause) {
      paused = true;
      return;
    }
    if (paused) {  // the key only ends the pause
      paused = false;
      return;
    }
    switch (shown) {
      case Shown::Ending:
      case Shown::Quit: expectFinished = true; break;
      case Shown::Prompt:
        if (key.key == Key::Char('\r')) {
          entered = typed.Line();
          typed = LineEditor{};
          Command(NormaliseCommand(entered));
        } else {
          typed.Feed(key.key, scratch);
        }
        break;
      default: shown = Shown::Prompt; break;  // any key leaves the title and the waits for a key
    }
  }

  bool Finished() const { return expectFinished; }

 private:
  // The screen of a turn from row 1 down to the typed line: the compass, the description of the
  // current location, a blank row, and the prompt with `line`. Returns the index after the line.
  int CheckTurn(const Cells& cells, std::string_view line) {
    RequireRows(cells, 0, compassBlock, "the compass heads every turn");
    const auto description = DescriptionLines(Place(location));
    for (std::size_t k = 0; k < description.size(); ++k) {
      Require(RowShows(cells, compassRows + static_cast<int>(k), description[k]), "the description of the location");
    }
    const int promptRow = compassRows + static_cast<int>(description.size()) + 1;
    Require(RowIsBlank(cells, promptRow - 1), "a blank row before the prompt");
    const int start = Index(promptRow, 2);
    Require(cells[start - 2].character == '>' && cells[start - 1].character == ' ', "the prompt");
    for (std::size_t k = 0; k < line.size(); ++k) {
      Require(cells[start + k].character == static_cast<std::uint8_t>(line[k]), "the typed line is echoed");
    }
    return start + static_cast<int>(line.size());
  }

  // The start of the row after an ended line that stops before `end`.
  static int NextRow(int end) { return Index((end - 1) / screenColumns + 1, 0); }

  void Command(const std::string& command) {
    if (Either(command, {"END", "QUIT", "EXIT", "Q"})) {
      shown = Shown::Quit;
    } else if (command == "HELP") {
      shown = Shown::Help;
    } else if (Either(command, {"LOOK AROUND", "LOOK", "L"})) {
      shown = Shown::Look;
    } else if (Either(command, {"NORTH", "N"})) {
      Go(Direction::North);
    } else if (Either(command, {"EAST", "E"})) {
      Go(Direction::East);
    } else if (Either(command, {"SOUTH", "S"})) {
      Go(Direction::South);
    } else if (Either(command, {"WEST", "W"})) {
      Go(Direction::West);
    } else if (Either(command, {"TAKE LANTERN", "GET LANTERN"}) && location == 1) {
      shown = Shown::Lantern;
    } else {
      shown = Shown::Prompt;
    }
  }

  void Go(Direction direction) {
    for (const Step& step : MoveTable(direction)) {
      if (step.from == location) {
        location = step.to;
        break;
      }
    }
    shown = location == 30 ? Shown::Ending : Shown::Prompt;
  }

  HeadlessConsole& headless;
  Console& console;
  ConsoleView view;
  Shown shown = Shown::Title;
  int location = 1;
  LineEditor typed;  // the line typed at the prompt so far
  Screen scratch;    // where that line's echo goes
  std::string entered;
  bool paused = false;
  bool expectFinished = false;
};

}  // namespace
}  // namespace hollowmerle::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hollowmerle;
  using namespace hollowmerle::fuzz;
  HeadlessConsole headless(RunGame);
  Player player(headless);
  player.Check();
  for (std::size_t i = 0; i < size && !player.Finished(); ++i) {
    const std::uint8_t byte = data[i];
    if (byte >= firstCommandByte && byte < firstCommandByte + std::size(commands)) {
      for (const char c : commands[byte - firstCommandByte]) {
        player.Press({.key = Key::Char(static_cast<std::uint8_t>(c))});
        player.Check();
        if (player.Finished()) return 0;
      }
      player.Press({.key = Key::Char('\r')});
    } else {
      player.Press(MapKey(byte));
    }
    player.Check();
  }
  return 0;
}
