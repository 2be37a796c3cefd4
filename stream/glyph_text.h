// Code page 437 characters as text: UTF-8 through the font's own Unicode table, so the codes
// 1 to 31 show their glyphs too, or plain ASCII with '?' for the rest.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace hollowmerle {

class GlyphText {
 public:
  explicit GlyphText(bool utf8);

  // Appends one character as the terminal gets it: never a byte below 0x20.
  void Append(std::uint8_t code, std::string& out) const;
  // Appends every character of text.
  void Append(std::string_view text, std::string& out) const;
  // The code point that stands for a character (a space for 0).
  char32_t CodePoint(std::uint8_t code) const { return codePoints[code]; }
  bool Utf8() const { return utf8; }

 private:
  std::array<char32_t, 256> codePoints{};
  bool utf8;
};

}  // namespace hollowmerle
