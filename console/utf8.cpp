#include "console/utf8.h"

namespace hollowmerle {

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

Utf8Decoder::Step Utf8Decoder::Feed(std::uint8_t byte) {
  if (left > 0) {
    if ((byte & 0xC0) != 0x80) {
      left = 0;
      return Step::BrokeOff;
    }
    if (byte < lowest || byte > highest) {
      // An overlong form, a surrogate or a code point past U+10FFFF: none is a character.
      left = 0;
      return Step::Invalid;
    }
    lowest = 0x80, highest = 0xBF;
    point = point << 6 | (byte & 0x3F);
    return --left == 0 ? Step::Done : Step::Pending;
  }
  if (byte < 0x80) {
    point = byte;
    return Step::Done;
  }
  // 0xC0 and 0xC1 would only begin overlong forms, and nothing past 0xF4 is Unicode.
  if (byte < 0xC2 || byte > 0xF4) return Step::Invalid;
  left = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
  point = byte & (0x3F >> left);
  // The second byte's range (Unicode's table of well-formed sequences): after E0 and F0 a
  // smaller one would be overlong, after ED it would be a surrogate, after F4 past U+10FFFF.
  lowest = byte == 0xE0 ? 0xA0 : byte == 0xF0 ? 0x90 : 0x80;
  highest = byte == 0xED ? 0x9F : byte == 0xF4 ? 0x8F : 0xBF;
  return Step::Pending;
}

std::optional<char32_t> SingleCodePoint(std::string_view text) {
  Utf8Decoder decoder;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (decoder.Feed(static_cast<std::uint8_t>(text[i])) == Utf8Decoder::Step::Done) {
      if (i + 1 != text.size()) return std::nullopt;
      return decoder.CodePoint();
    }
    if (!decoder.InCharacter()) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace hollowmerle
