#include "harness/game_screens.h"

#include <algorithm>

#include "cave/cave.h"
#include "cave/locations.h"
#include "game/texts.h"

namespace hollowmerle::e2e {
namespace {

template <std::size_t n>
Rows RowsOf(const std::string_view (&lines)[n]) {
  return Rows(std::begin(lines), std::end(lines));
}

// The compass at the top of every turn, rows 1 to 6.
Rows CompassRows() {
  const std::string dashes(35, '-');
  return {"", std::string(37, ' ') + "N", dashes + "W + E" + dashes, std::string(37, ' ') + "S", "", ""};
}

const Location& LocationNumber(int number) {
  const auto locations = Locations();
  return *std::find_if(locations.begin(), locations.end(), [&](const Location& l) { return l.number == number; });
}

// The rows with the key prompt of the end of a run on row 25.
Rows WithKeyPrompt(Rows shown) {
  shown.resize(rows - 1);
  shown.emplace_back("Press any key to continue");
  return shown;
}

}  // namespace

Rows TitleRows() { return RowsOf(titleScreen); }
Rows HelpRows() { return RowsOf(helpScreen); }
Rows LanternRows() { return RowsOf(lanternLines); }

Rows TurnRows(int location, std::string_view typed) {
  Rows screen = CompassRows();
  for (std::string_view line : DescriptionLines(LocationNumber(location))) screen.emplace_back(line);
  screen.emplace_back("");
  // The typed line wraps at column 80; each row shows without its trailing spaces.
  const std::string line = "> " + std::string(typed);
  for (std::size_t at = 0; at == 0 || at < line.size(); at += columns) {
    std::string row = line.substr(at, columns);
    row.erase(row.find_last_not_of(' ') + 1);
    screen.push_back(row);
  }
  return screen;
}

Rows LookRows(int location, std::string_view typed) {
  Rows screen = TurnRows(location, typed);
  screen.emplace_back(ExitsLine(static_cast<float>(location)));
  screen.emplace_back("");
  screen.emplace_back("Press and key...");
  return screen;
}

Rows EndingRows() {
  Rows screen = CompassRows();
  for (std::string_view line : endingLines) screen.emplace_back(line);
  return WithKeyPrompt(screen);
}

Rows QuitRows(int location, std::string_view typed) { return WithKeyPrompt(TurnRows(location, typed)); }

int PromptRow(int location) {
  return static_cast<int>(CompassRows().size() + DescriptionLines(LocationNumber(location)).size()) + 2;
}

bool Shows(const SeenScreen& screen, const Rows& expected) {
  for (int row = 1; row <= rows; ++row) {
    const std::string want = row <= static_cast<int>(expected.size()) ? expected[row - 1] : "";
    if (screen.Row(row) != want) return false;
    for (int column = 1; column <= columns; ++column) {
      const SeenCell& cell = screen.At(row, column);
      if (cell.background != green) return false;
      if (cell.foreground != black && (cell.character != ' ' || cell.foreground != noColour)) return false;
    }
  }
  return true;
}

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
        break;
      }
    }
  }
  return text;
}

bool OnlyBlackAndGreen(const Capture& capture) {
  return std::all_of(capture.pixels.begin(), capture.pixels.end(),
                     [](std::uint32_t pixel) { return pixel == black || pixel == green; });
}

}  // namespace hollowmerle::e2e
