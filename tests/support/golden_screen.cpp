/*
 * Turns a console view into a GoldenScreen, writes that as text, reads such text back, and
 * describes how two screens differ. A stored screen goes from LoadGolden through ParseGolden, a
 * live one through GoldenOf, and GoldenDifference compares the two. CursorLine gives the one
 * wording of the cursor line for the writer, the parser and the comparison, so a change to it
 * changes the file format and makes stored files unreadable.
 */
#include "tests/support/golden_screen.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace hollowmerle {
namespace {

// The cursor line of the format.
std::string CursorLine(const GoldenScreen& screen) {
  return "cursor: row " + std::to_string(screen.cursorRow) + ", column " + std::to_string(screen.cursorColumn) + ", " +
         (screen.cursorShown ? "shown" : "hidden");
}

// A row for a message: numbered, between bars so that trailing spaces show.
std::string Numbered(int row, const std::string& text) {
  // Rows 1 to 9 get a leading space so that their bars line up with those of rows 10 to 25.
  return (row < 10 ? " " : "") + std::to_string(row) + "|" + text + "|\n";
}

}  // namespace

GoldenScreen GoldenOf(const ConsoleView& view) {
  GoldenScreen screen;
  // The view counts from 0 and the format from 1: view row 10, column 2 becomes row 11, column 3.
  screen.cursorRow = view.cursorRow + 1;
  screen.cursorColumn = view.cursorColumn + 1;
  screen.cursorShown = view.cursorShown;
  for (int row = 0; row < screenRows; ++row) {
    std::string text = RowText(view.cells, row);
    // With the cursor at view column 2 after "> ", a row text of ">" has size 1, less than 2, so
    // the row is taken again up to the cursor.
    if (row == view.cursorRow && text.size() < std::size_t(view.cursorColumn)) {
      text = RowCharacters(view.cells, row, view.cursorColumn);
    }
    screen.rows.push_back(text);
  }
  return screen;
}

std::string GoldenText(const GoldenScreen& screen) {
  std::string text;
  for (const std::string& row : screen.rows) text += row + '\n';
  return text + CursorLine(screen) + '\n';
}

std::optional<GoldenScreen> ParseGolden(const std::string& text) {
  GoldenScreen screen;
  std::istringstream in(text);
  std::string line;
  for (int row = 0; row < screenRows; ++row) {
    if (!std::getline(in, line) || line.size() > static_cast<std::size_t>(screenColumns)) return std::nullopt;
    screen.rows.push_back(line);
  }
  if (!std::getline(in, line)) return std::nullopt;
  // Seven characters and the closing zero fill this buffer, so the width in %7s must change with
  // its size.
  char shown[8] = {};
  if (std::sscanf(line.c_str(), "cursor: row %d, column %d, %7s", &screen.cursorRow, &screen.cursorColumn, shown) != 3)
    return std::nullopt;
  screen.cursorShown = std::string(shown) == "shown";
  if (!screen.cursorShown && std::string(shown) != "hidden") return std::nullopt;
  // sscanf is lenient, so the line is rebuilt and compared: "row 011" or a trailing carriage
  // return is refused here. A further line is refused too, though the newline ending the cursor
  // line starts none.
  if (CursorLine(screen) != line || std::getline(in, line)) return std::nullopt;
  return screen;
}

std::string GoldenPath(const std::string& name) { return std::string(GOLDEN_DIR) + "/" + name + ".txt"; }

std::optional<GoldenScreen> LoadGolden(const std::string& name) {
  std::ifstream file(GoldenPath(name), std::ios::binary);
  if (!file) return std::nullopt;
  std::stringstream text;
  text << file.rdbuf();
  return ParseGolden(text.str());
}

std::string GoldenDifference(const GoldenScreen& expected, const GoldenScreen& actual) {
  std::string text;
  const std::size_t rows = std::max(expected.rows.size(), actual.rows.size());
  for (std::size_t row = 0; row < rows; ++row) {
    const std::string want = row < expected.rows.size() ? expected.rows[row] : "<none>";
    const std::string got = row < actual.rows.size() ? actual.rows[row] : "<none>";
    if (want != got) {
      text += "row " + std::to_string(row + 1) + " differs\n  expected " + Numbered(int(row) + 1, want) +
              "    actual " + Numbered(int(row) + 1, got);
    }
  }
  if (CursorLine(expected) != CursorLine(actual)) {
    text += "  expected " + CursorLine(expected) + "\n    actual " + CursorLine(actual) + "\n";
  }
  if (text.empty()) return text;
  text += "the whole actual screen:\n";
  for (std::size_t row = 0; row < actual.rows.size(); ++row) text += Numbered(int(row) + 1, actual.rows[row]);
  return text + CursorLine(actual) + "\n";
}

}  // namespace hollowmerle
