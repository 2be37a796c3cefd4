// The text screen: 25 rows of 80 cells, a cursor, the current colours, wrapping and scrolling.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace hollowmerle {

inline constexpr int screenRows = 25;
inline constexpr int screenColumns = 80;
inline constexpr int scrollingRows = 24;  // rows 1 to 24 scroll; row 25 never does

struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t foreground = 7;  // 0 to 15
  std::uint8_t background = 0;  // 0 to 7

  friend constexpr bool operator==(Cell, Cell) = default;
};

using Cells = std::array<Cell, screenRows * screenColumns>;

// A row's characters from its first column up to `end` (not included), one byte each.
std::string RowCharacters(const Cells& cells, int row, int end = screenColumns);
// A row's characters, trailing spaces removed.
std::string RowText(const Cells& cells, int row);

// Rows and columns are counted from 0 here; the player's row 1 is row 0.
class Screen {
 public:
  Screen();

  // Sets the colours of later output and of later clears; the cells keep theirs.
  void SetColor(int foreground, int background);
  // Fills the whole screen with spaces in the current colours and homes the cursor.
  void Clear();
  // Writes text at the cursor, wrapping at column 80 and scrolling below row 24.
  void Print(std::string_view text, bool endLine);
  // Writes one character at the cursor.
  void Put(std::uint8_t character);
  // Moves the cursor to column 1 of the next row, scrolling below row 24.
  void NewLine();
  // Blanks the character written last and moves the cursor back onto its cell.
  void EraseLast();
  // Blanks row 25 in the current colours and writes text at its start; the cursor stays.
  void WriteBottomRow(std::string_view text);

  const Cells& CellsView() const { return cells; }
  const Cell& At(int row, int column) const { return cells[row * screenColumns + column]; }
  int CursorRow() const { return row; }
  int CursorColumn() const { return column; }
  std::uint8_t Foreground() const { return foreground; }
  std::uint8_t Background() const { return background; }
  // How many times rows 1 to 24 have scrolled up since the screen was made.
  std::uint64_t Scrolls() const { return scrolls; }

  // One row's characters, trailing spaces removed.
  std::string RowText(int row) const;
  // All 25 rows, each ended by a newline.
  std::string Text() const;

 private:
  Cell Blank() const { return {' ', foreground, background}; }
  Cell& CellAt(int r, int c) { return cells[r * screenColumns + c]; }
  void ScrollUp();

  Cells cells;
  int row = 0;
  int column = 0;
  std::uint64_t scrolls = 0;
  bool wrapPending = false;  // the last character filled column 80; the next one starts a new row
  std::uint8_t foreground = 7;
  std::uint8_t background = 0;
};

}  // namespace hollowmerle
