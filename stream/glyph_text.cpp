/*
 * A 256-entry table is filled once at construction, then each character is looked up in it and
 * written as ASCII, UTF-8 or '?'.
 */
#include "stream/glyph_text.h"

#include "console/cp437.h"
#include "console/utf8.h"
#include "raster/font.h"

namespace hollowmerle {

GlyphText::GlyphText(bool utf8Output) : utf8(utf8Output) {
  for (int code = 0; code < 256; ++code) codePoints[code] = Cp437ToUnicode(static_cast<std::uint8_t>(code));
  codePoints[0] = U' ';
  // The control codes and 127 have glyphs of their own: the first code point the font gives each.
  std::array<bool, 256> fromFont{};
  for (const FontMapping& m : vgaFontUnicode) {
    const bool control = m.glyph > 0 && (m.glyph < 0x20 || m.glyph == 0x7F);
    // The first mapping wins, and code points below 0x80 are passed over, so a control code takes
    // its text from a mapping outside ASCII.
    if (control && !fromFont[m.glyph] && m.codePoint >= 0x80) {
      codePoints[m.glyph] = static_cast<char32_t>(m.codePoint);
      fromFont[m.glyph] = true;
    }
  }
}

void GlyphText::Append(std::uint8_t code, std::string& out) const {
  const char32_t c = codePoints[code];
  // Below 0x80 only printable ASCII passes; a control code point left in the table becomes '?'
  // even in UTF-8 mode.
  if (c >= 0x20 && c < 0x7F) {
    out += static_cast<char>(c);
  } else if (!utf8 || c < 0x80) {
    out += '?';
  } else {
    AppendUtf8(out, c);
  }
}

void GlyphText::Append(std::string_view text, std::string& out) const {
  for (char c : text) Append(static_cast<std::uint8_t>(c), out);
}

}  // namespace hollowmerle
