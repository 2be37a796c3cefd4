// Golden screens: whole screens kept as text files in tests/golden/, the one model of each fixed
// screen. The headless tests write and check them; the tests of the real window and the game
// fuzzer compare what they see with them.
//
// The format: 25 lines, one per row, then one line for the cursor:
//     cursor: row 11, column 3, shown
// (rows and columns from 1; "shown" or "hidden"). A row keeps its characters up to the last
// that is not a space, or up to the cursor on the cursor's row, so the prompt's "> " keeps its
// space. Bytes are code page 437 as the screen holds them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "console/console.h"

namespace hollowmerle {

struct GoldenScreen {
  std::vector<std::string> rows;  // 25 rows, as the file keeps them
  int cursorRow = 1;              // from 1
  int cursorColumn = 1;           // from 1
  bool cursorShown = false;

  friend bool operator==(const GoldenScreen&, const GoldenScreen&) = default;
};

// The screen a view shows, in the golden format's terms.
GoldenScreen GoldenOf(const ConsoleView& view);
// The golden file's text of a screen.
std::string GoldenText(const GoldenScreen& screen);
// Reads golden text; nothing when it is not in the format.
std::optional<GoldenScreen> ParseGolden(const std::string& text);
// The path of tests/golden/<name>.txt.
std::string GoldenPath(const std::string& name);
// Reads tests/golden/<name>.txt; nothing when it is missing or not in the format.
std::optional<GoldenScreen> LoadGolden(const std::string& name);
// The rows that differ, each with its number, then the whole actual screen numbered by row; empty when equal.
std::string GoldenDifference(const GoldenScreen& expected, const GoldenScreen& actual);

}  // namespace hollowmerle
