// The accessible text's arithmetic on UTF-8: counting characters, and finding the character,
// word or line around an offset, as a screen reader asks for them. Pure, for either side.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace hollowmerle {

// A stretch of the text, in characters and in bytes.
struct TextUnit {
  std::size_t start = 0, end = 0;          // characters
  std::size_t startByte = 0, endByte = 0;  // bytes
};

enum class TextUnitKind { character, word, line };

// The number of characters in UTF-8 text.
std::size_t CharacterLength(std::string_view text);
// The characters from `start` to `end` (clamped to the text; a negative end is the text's end).
TextUnit CharacterRange(std::string_view text, long start, long end);
// The character, word or line (with its line ending) that holds the character at `offset`.
TextUnit UnitAt(std::string_view text, long offset, TextUnitKind kind);
// The length in bytes of the longest common start of two texts that ends between characters.
std::size_t CommonPrefixBytes(std::string_view a, std::string_view b);
// Applies the stream's bytes to the text: "\b \b" takes the last character back, the rest is appended.
void ApplyStreamBytes(std::string& text, std::string_view bytes);

}  // namespace hollowmerle
