// The 8x16 glyphs of code page 437, generated from the system's VGA console font at build time.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace hollowmerle {

inline constexpr int glyphWidth = 8;
inline constexpr int glyphHeight = 16;

// One glyph, a byte a pixel row, the leftmost pixel in the highest bit.
using Glyph = std::array<std::uint8_t, glyphHeight>;

// The glyph of every code page 437 character, by its code.
extern const std::array<Glyph, 256> vgaFont;

// One entry of the font's own Unicode table: a code point the glyph stands for.
struct FontMapping {
  unsigned codePoint;
  int glyph;
};
extern const std::vector<FontMapping> vgaFontUnicode;

}  // namespace hollowmerle
