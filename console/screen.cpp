/*
 * Keeps the screen as one flat array of cells, row after row, with a cursor into it. Printed text
 * goes byte by byte through Put, which leaves row changes and scrolling to NewLine. The cursor
 * never enters the bottom row, which only Clear and WriteBottomRow change.
 */
#include "console/screen.h"

#include <algorithm>

namespace hollowmerle {

Screen::Screen() { Clear(); }

void Screen::SetColor(int fg, int bg) {
  // Out-of-range numbers wrap: foreground 17 becomes 1, background 9 becomes 1.
  foreground = static_cast<std::uint8_t>(fg & 15);
  background = static_cast<std::uint8_t>(bg & 7);
}

void Screen::Clear() {
  cells.fill(Blank());
  row = 0;
  column = 0;
  wrapPending = false;
}

void Screen::Print(std::string_view text, bool endLine) {
  for (char c : text) Put(static_cast<std::uint8_t>(c));
  if (endLine) NewLine();
}

void Screen::Put(std::uint8_t character) {
  if (wrapPending) NewLine();
  CellAt(row, column) = {character, foreground, background};
  if (column == screenColumns - 1) {
    // The cursor waits on column 79, so a full row followed by NewLine moves down one row, not
    // two.
    wrapPending = true;
  } else {
    ++column;
  }
}

void Screen::NewLine() {
  wrapPending = false;
  column = 0;
  if (row < scrollingRows - 1) {
    ++row;
  } else {
    ScrollUp();
    row = scrollingRows - 1;
  }
}

void Screen::EraseLast() {
  // With a wrap pending, the cursor still stands on the last character's cell and must not step
  // back.
  if (wrapPending) {
    wrapPending = false;
  } else if (column > 0) {
    --column;
  } else if (row > 0) {
    --row;
    column = screenColumns - 1;
  }
  CellAt(row, column) = Blank();
}

void Screen::WriteBottomRow(std::string_view text) {
  const int bottom = screenRows - 1;
  std::fill_n(&CellAt(bottom, 0), screenColumns, Blank());
  const auto n = std::min<std::size_t>(text.size(), screenColumns);
  for (std::size_t i = 0; i < n; ++i) {
    CellAt(bottom, static_cast<int>(i)) = {static_cast<std::uint8_t>(text[i]), foreground, background};
  }
}

void Screen::ScrollUp() {
  ++scrolls;
  const auto first = cells.begin();
  // Copying forward reads each cell before it is overwritten, though the ranges overlap.
  std::copy(first + screenColumns, first + scrollingRows * screenColumns, first);
  std::fill_n(first + (scrollingRows - 1) * screenColumns, screenColumns, Blank());
}

std::string RowCharacters(const Cells& cells, int row, int end) {
  std::string text(static_cast<std::size_t>(end), ' ');
  for (int c = 0; c < end; ++c) text[c] = static_cast<char>(cells[row * screenColumns + c].character);
  return text;
}

std::string RowText(const Cells& cells, int row) {
  std::string text = RowCharacters(cells, row);
  // In an all-space row the search gives npos, and npos + 1 is 0, so everything is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string Screen::RowText(int r) const { return hollowmerle::RowText(cells, r); }

std::string Screen::Text() const {
  std::string text;
  for (int r = 0; r < screenRows; ++r) text += RowText(r) + '\n';
  return text;
}

}  // namespace hollowmerle
