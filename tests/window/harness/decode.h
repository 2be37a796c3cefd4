// The window's pixels as xwd dumps them, and those pixels read back into the 80x25 cells a player sees.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace hollowmerle::e2e {

// One dump of a window: its name and its pixels as 0xRRGGBB, row by row.
struct Capture {
  std::string windowName;
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  std::uint32_t At(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
  // Every colour that occurs.
  std::set<std::uint32_t> Colours() const;
};

// Parses the output of xwd (a ZPixmap of 8, 16, 24 or 32 bits a pixel); throws on anything else.
Capture ParseXwd(std::string_view dump);

inline constexpr int rows = 25;
inline constexpr int columns = 80;
inline constexpr std::uint32_t noColour = 0xFFFFFFFFu;

// One cell as read back. A cell of one colour only is a space whose foreground cannot be seen,
// or, when the colour is not the screen's most frequent one, a full block on an unseen background.
struct SeenCell {
  std::uint8_t character = ' ';  // the code page 437 code
  std::uint32_t foreground = noColour;
  std::uint32_t background = noColour;
  bool recognised = false;  // the pixels are a glyph of the font in two colours
  bool cursor = false;      // the cursor bar was drawn over the glyph
};

// The 25 rows of 80 cells.
class SeenScreen {
 public:
  SeenScreen() = default;
  explicit SeenScreen(const Capture& capture);

  // Rows and columns count from 1, as the player counts them.
  const SeenCell& At(int row, int column) const { return cells[std::size_t(row - 1) * columns + (column - 1)]; }
  // A row's characters as code page 437 bytes, trailing spaces removed; '?' stands for an unrecognised cell.
  std::string Row(int row) const;
  // `length` characters from (row, column) on, following on to the next rows as the text wraps.
  std::string Run(int row, int column, int length) const;
  // The whole screen, one row a line, for failure messages (codes above 127 as <nnn>).
  std::string Dump() const;
  // Where the cursor bar is drawn, if it is.
  bool CursorAt(int& row, int& column) const;
  // Compares characters and colours; the cursor bar is ignored.
  bool SameCells(const SeenScreen& other) const;
  bool AllRecognised() const;

 private:
  std::array<SeenCell, rows * columns> cells{};
};

// The text with every byte outside printable ASCII written as <code>, for messages.
std::string Printable(std::string_view text);

}  // namespace hollowmerle::e2e
