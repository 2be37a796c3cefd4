/*
 * Builds the 25 rows of text a test expects on the screen and compares them with the cells read
 * back from the window. Whole screens come from golden files, while turn screens are put together
 * from the golden compass, a location's description and the typed line. Expected rows carry no
 * trailing spaces, because SeenScreen::Row strips them too and the comparison is exact.
 */
#include "harness/game_screens.h"

#include <algorithm>
#include <stdexcept>

#include "cave/locations.h"
#include "tests/support/golden_screen.h"

namespace hollowmerle::e2e {
namespace {

// The compass heads every turn: rows 1 to 6 of the golden first turn.
constexpr int compassRows = 6;

// The number has to be one that Locations() holds.
const Location& LocationNumber(int number) {
  const auto locations = Locations();
  return *std::find_if(locations.begin(), locations.end(), [&](const Location& l) { return l.number == number; });
}

// The prompt's row and the line typed after it, wrapping at column 80, each row without its trailing spaces.
void AddPrompt(Rows& screen, std::size_t promptRow, std::string_view typed) {
  // Drops any prompt the golden screen already has, along with all below it.
  screen.resize(promptRow - 1);
  const std::string line = "> " + std::string(typed);
  // A typed text of 79 characters makes a line of 81 with the "> ", so its last character lands
  // alone on a second row.
  for (std::size_t at = 0; at == 0 || at < line.size(); at += columns) {
    std::string row = line.substr(at, columns);
    row.erase(row.find_last_not_of(' ') + 1);
    screen.push_back(row);
  }
  // Pads with empty rows, or cuts what would run past the bottom row.
  screen.resize(rows);
}

}  // namespace

Rows GoldenRows(const std::string& name) {
  const auto golden = LoadGolden(name);
  if (!golden) throw std::runtime_error("no golden screen in the format at " + GoldenPath(name));
  Rows screen = golden->rows;
  for (std::string& row : screen) row.erase(row.find_last_not_of(' ') + 1);
  return screen;
}

Rows TitleRows() { return GoldenRows("title"); }
Rows HelpRows() { return GoldenRows("help"); }
Rows LanternRows() { return GoldenRows("lantern"); }
Rows LookRows() { return GoldenRows("look_cave_mouth"); }
Rows EndingRows() { return GoldenRows("ending"); }
Rows QuitRows() { return GoldenRows("quit"); }

Rows TurnRows(int location, std::string_view typed) {
  Rows screen = GoldenRows("first_turn");
  // The golden first turn already describes location 1; for any other, just its compass is kept.
  if (location != 1) {
    screen.resize(compassRows);
    for (std::string_view line : DescriptionLines(LocationNumber(location))) screen.emplace_back(line);
    screen.emplace_back("");
  }
  AddPrompt(screen, PromptRow(location), typed);
  return screen;
}

// A three-line description fills rows 7 to 9 and row 10 is blank, so the prompt is on row 11.
int PromptRow(int location) {
  return compassRows + static_cast<int>(DescriptionLines(LocationNumber(location)).size()) + 2;
}

bool Shows(const SeenScreen& screen, const Rows& expected) {
  for (int row = 1; row <= rows; ++row) {
    const std::string want = row <= static_cast<int>(expected.size()) ? expected[row - 1] : "";
    if (screen.Row(row) != want) return false;
    for (int column = 1; column <= columns; ++column) {
      const SeenCell& cell = screen.At(row, column);
      if (cell.background != green) return false;
      // A space reads back without a foreground, except under the cursor bar, where the bar's
      // colour must be black.
      if (cell.foreground != black && (cell.character != ' ' || cell.foreground != noColour)) return false;
    }
  }
  return true;
}

// Applies the same tests as Shows, so the result is empty exactly when Shows is true.
std::string Difference(const SeenScreen& screen, const Rows& expected) {
  std::string text;
  for (int row = 1; row <= rows; ++row) {
    const std::string want = row <= static_cast<int>(expected.size()) ? expected[row - 1] : "";
    const std::string seen = screen.Row(row);
    if (seen != want) {
      text += "row " + std::to_string(row) + ": want \"" + Printable(want) + "\"\n       seen \"" + Printable(seen) +
              "\"\n";
    }
    for (int column = 1; column <= columns; ++column) {
      const SeenCell& cell = screen.At(row, column);
      const bool blank = cell.character == ' ' && cell.foreground == noColour;
      if (cell.background != green || (!blank && cell.foreground != black)) {
        text += "row " + std::to_string(row) + " column " + std::to_string(column) + ": not black on green\n";
        // One colour message a row is enough.
        break;
      }
    }
  }
  return text;
}

// Looks at raw pixels, so it also covers any outside the 80x25 cells.
bool OnlyBlackAndGreen(const Capture& capture) {
  return std::all_of(capture.pixels.begin(), capture.pixels.end(),
                     [](std::uint32_t pixel) { return pixel == black || pixel == green; });
}

}  // namespace hollowmerle::e2e
