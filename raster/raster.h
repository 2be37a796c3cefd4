// Draws the console's cells and cursor into a 640x400 buffer of 32-bit pixels.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "console/console.h"
#include "console/palette.h"
#include "raster/font.h"

namespace hollowmerle {

inline constexpr int windowWidth = screenColumns * glyphWidth;  // 640
inline constexpr int windowHeight = screenRows * glyphHeight;   // 400
inline constexpr int cursorHeight = 2;                          // pixel rows at the bottom of the cell

// The 16 colours as pixel values of the target buffer (MapPalette makes it; cgaPalette itself is
// the one of a buffer of 0xRRGGBB pixels).
using MappedPalette = std::array<std::uint32_t, 16>;
static_assert(std::is_same_v<MappedPalette, std::remove_const_t<decltype(cgaPalette)>>);

// A view of the target: `pitch` is the distance between pixel rows, counted in pixels.
struct PixelBuffer {
  std::uint32_t* pixels;
  std::size_t pitch;
};

// Draws one cell: its glyph in the foreground colour over the background colour.
void DrawCell(PixelBuffer target, int row, int column, Cell cell, const MappedPalette& palette);
// Draws the cursor bar over the bottom pixel rows of a cell.
void DrawCursorBar(PixelBuffer target, int row, int column, std::uint8_t color, const MappedPalette& palette);

// The columns that changed in each row: from `first` to `last`; `last` < `first` when none did.
struct ColumnSpan {
  int first = screenColumns;
  int last = -1;
  constexpr bool Empty() const { return last < first; }
  constexpr void Add(int column) {
    if (column < first) first = column;
    if (column > last) last = column;
  }
};
using RowSpans = std::array<ColumnSpan, screenRows>;

// Keeps a buffer up to date with the console, redrawing only the cells that changed.
class FrameRenderer {
 public:
  explicit FrameRenderer(const MappedPalette& palette) : palette(palette) {}

  // Brings the buffer up to the view with the cursor lit or not; true when any pixel changed.
  // With `changed`, adds to it the cells whose pixels were drawn.
  bool Render(const ConsoleView& view, bool cursorLit, PixelBuffer target, RowSpans* changed = nullptr);
  // Forgets what the buffer holds, so the next Render draws every cell.
  void Invalidate() { valid = false; }

 private:
  MappedPalette palette;
  Cells drawn{};
  bool valid = false;
  // Where the cursor bar stands in the buffer, and in which colour; row -1 for nowhere.
  struct Bar {
    int row = -1;
    int column = -1;
    std::uint8_t color = 0;
    friend constexpr bool operator==(Bar, Bar) = default;
  } bar;
};

}  // namespace hollowmerle
