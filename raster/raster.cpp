/*
 * Turns character cells into pixels and repaints as little as it can. Render compares the view
 * with its own copy of the cells last drawn, calls DrawCell where they differ, then DrawCursorBar
 * on top. That copy describes one buffer's contents, so successive calls must pass the same
 * buffer, or Invalidate must come between them.
 */
#include "raster/raster.h"

#include <bit>
#include <cstring>

namespace hollowmerle {
namespace {

static_assert(glyphWidth == 8);
static_assert(sizeof(Cell) == 3, "cells are compared as bytes");

// For each byte of a glyph row, its eight pixels as four pairs of 32-bit masks, all ones where
// the pixel is lit, so that a row is drawn with a few wide stores and no branch.
struct RowMasks {
  std::array<std::array<std::uint64_t, 4>, 256> pairs{};
  constexpr RowMasks() {
    for (unsigned bits = 0; bits < 256; ++bits) {
      for (unsigned pair = 0; pair < 4; ++pair) {
        // Bit 0x80 is the leftmost pixel, so for bits 0x41 only the right pixel of pair 0 and the
        // right pixel of pair 3 are lit.
        const std::uint64_t left = (bits & (0x80u >> (2 * pair))) ? 0xFFFFFFFFu : 0;
        const std::uint64_t right = (bits & (0x40u >> (2 * pair))) ? 0xFFFFFFFFu : 0;
        // In memory the left pixel comes first.
        pairs[bits][pair] = std::endian::native == std::endian::little ? left | right << 32 : left << 32 | right;
      }
    }
  }
};
constexpr RowMasks rowMasks;

}  // namespace

void DrawCell(PixelBuffer target, int row, int column, Cell cell, const MappedPalette& palette) {
  // The multiplication copies the colour into both 32-bit halves, one for each pixel of a pair:
  // 0x00AA00 becomes 0x0000AA000000AA00.
  const std::uint64_t bg = std::uint64_t{palette[cell.background & 7]} * 0x100000001u;
  // XOR of the two colours: where a mask is all ones, bg ^ flip gives the foreground, and where it
  // is zero the background stays.
  const std::uint64_t flip = bg ^ std::uint64_t{palette[cell.foreground & 15]} * 0x100000001u;
  const Glyph& glyph = vgaFont[cell.character];
  std::uint32_t* line =
      target.pixels + std::size_t(row) * glyphHeight * target.pitch + std::size_t(column) * glyphWidth;
  for (int y = 0; y < glyphHeight; ++y, line += target.pitch) {
    const auto& masks = rowMasks.pairs[glyph[y]];
    const std::uint64_t pixels[4] = {bg ^ (flip & masks[0]), bg ^ (flip & masks[1]), bg ^ (flip & masks[2]),
                                     bg ^ (flip & masks[3])};
    std::memcpy(line, pixels, sizeof pixels);
  }
}

void DrawCursorBar(PixelBuffer target, int row, int column, std::uint8_t color, const MappedPalette& palette) {
  // Starts at pixel row 16 - 2 = 14 of the cell, so the bar covers rows 14 and 15.
  std::uint32_t* line = target.pixels + (std::size_t(row) * glyphHeight + glyphHeight - cursorHeight) * target.pitch +
                        std::size_t(column) * glyphWidth;
  for (int y = 0; y < cursorHeight; ++y, line += target.pitch) {
    for (int x = 0; x < glyphWidth; ++x) line[x] = palette[color & 15];
  }
}

bool FrameRenderer::Render(const ConsoleView& view, bool cursorLit, PixelBuffer target, RowSpans* spans) {
  const bool lit = cursorLit && view.cursorShown;
  const Bar wanted = lit ? Bar{view.cursorRow, view.cursorColumn, view.cursorColor} : Bar{};
  const bool barChanged = wanted != bar;
  bool barCovered = false;  // the cell under the wanted bar was drawn over
  bool changed = false;
  for (int row = 0; row < screenRows; ++row) {
    const Cell* first = &view.cells[std::size_t(row) * screenColumns];
    // The old bar's row is not skipped when the bar moves, changes colour or goes dark: its cells
    // may be equal, yet the bar's pixels must still be erased.
    if (valid && !(barChanged && row == bar.row) &&
        std::memcmp(first, &drawn[std::size_t(row) * screenColumns], screenColumns * sizeof(Cell)) == 0) {
      continue;  // the whole row stands as drawn
    }
    for (int column = 0; column < screenColumns; ++column) {
      const std::size_t i = std::size_t(row) * screenColumns + column;
      const bool underOldBar = barChanged && row == bar.row && column == bar.column;
      if (valid && drawn[i] == view.cells[i] && !underOldBar) continue;
      DrawCell(target, row, column, view.cells[i], palette);
      drawn[i] = view.cells[i];
      changed = true;
      if (spans != nullptr) (*spans)[row].Add(column);
      if (row == wanted.row && column == wanted.column) barCovered = true;
    }
  }
  valid = true;
  // An unchanged bar is drawn again only if its own cell was repainted, since DrawCell overwrites
  // all 16 pixel rows.
  if (lit && (barChanged || barCovered)) {
    DrawCursorBar(target, wanted.row, wanted.column, wanted.color, palette);
    changed = true;
    if (spans != nullptr) (*spans)[wanted.row].Add(wanted.column);
  }
  bar = wanted;
  return changed;
}

}  // namespace hollowmerle
