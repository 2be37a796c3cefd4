/*
 * Turns console cells into pixels, redrawing only what differs from the last frame. Render
 * compares each cell with its stored copy, has DrawCell paint the changed ones, then lays the
 * cursor bar on top. The copies and the bar's place carry over between calls, so while valid is
 * set the target must still hold the previous call's pixels.
 */
#include "console/raster.h"

namespace hollowmerle {

void DrawCell(PixelBuffer target, int row, int column, Cell cell, const MappedPalette& palette) {
  const std::uint32_t fg = palette[cell.foreground & 15];
  const std::uint32_t bg = palette[cell.background & 7];
  const Glyph& glyph = vgaFont[cell.character];
  std::uint32_t* line =
      target.pixels + std::size_t(row) * glyphHeight * target.pitch + std::size_t(column) * glyphWidth;
  for (int y = 0; y < glyphHeight; ++y, line += target.pitch) {
    const unsigned bits = glyph[y];
    // Bit 7 is the leftmost pixel: bits of 0x80 light only x = 0.
    for (int x = 0; x < glyphWidth; ++x) line[x] = (bits & (0x80u >> x)) ? fg : bg;
  }
}

void DrawCursorBar(PixelBuffer target, int row, int column, std::uint8_t color, const MappedPalette& palette) {
  std::uint32_t* line = target.pixels + (std::size_t(row) * glyphHeight + glyphHeight - cursorHeight) * target.pitch +
                        std::size_t(column) * glyphWidth;
  for (int y = 0; y < cursorHeight; ++y, line += target.pitch) {
    for (int x = 0; x < glyphWidth; ++x) line[x] = palette[color & 15];
  }
}

bool FrameRenderer::Render(const ConsoleView& view, bool cursorLit, PixelBuffer target) {
  const bool lit = cursorLit && view.cursorShown;
  const Bar wanted = lit ? Bar{view.cursorRow, view.cursorColumn, view.cursorColor} : Bar{};
  const bool barChanged = wanted != bar;
  bool barCovered = false;  // the cell under the wanted bar was drawn over
  bool changed = false;
  for (int row = 0; row < screenRows; ++row) {
    for (int column = 0; column < screenColumns; ++column) {
      const std::size_t i = std::size_t(row) * screenColumns + column;
      // Redrawing the cell is what erases the old bar, even where the cell itself is unchanged.
      const bool underOldBar = barChanged && row == bar.row && column == bar.column;
      if (valid && drawn[i] == view.cells[i] && !underOldBar) continue;
      DrawCell(target, row, column, view.cells[i], palette);
      drawn[i] = view.cells[i];
      changed = true;
      if (row == wanted.row && column == wanted.column) barCovered = true;
    }
  }
  valid = true;
  // Drawing a cell overwrites the bar on it, so a bar that did not move may need drawing again.
  if (lit && (barChanged || barCovered)) {
    DrawCursorBar(target, wanted.row, wanted.column, wanted.color, palette);
    changed = true;
  }
  bar = wanted;
  return changed;
}

}  // namespace hollowmerle
