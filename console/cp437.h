// The characters of code page 437 in Unicode.
#pragma once

#include <cstdint>
#include <optional>

namespace hollowmerle {

// The Unicode code point of a code page 437 character from 128 to 255.
char32_t Cp437ToUnicode(std::uint8_t code);

// The code page 437 character of a Unicode code point: ASCII from 1 to 127 as it is,
// the others by table; nothing for 0 and for characters the code page lacks.
std::optional<std::uint8_t> UnicodeToCp437(char32_t codePoint);

}  // namespace hollowmerle
