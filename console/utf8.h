// UTF-8, the one place it is written: encoding a code point, and decoding bytes one at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hollowmerle {

// Appends the UTF-8 bytes of `codePoint` to `out`.
void AppendUtf8(std::string& out, char32_t codePoint);

// Decodes UTF-8 a byte at a time, as a terminal's input arrives. Only well-formed characters
// come out: overlong forms, surrogates and code points past U+10FFFF are invalid.
class Utf8Decoder {
 public:
  enum class Step {
    Pending,   // the byte began or went on with a character not yet whole
    Done,      // a character is whole: CodePoint() holds it
    Invalid,   // the byte starts no character; a character it broke off is dropped
    BrokeOff,  // the byte broke off a character, which is dropped; feed the byte again afresh
  };

  // Takes the next byte.
  Step Feed(std::uint8_t byte);
  // The character the last Done finished.
  char32_t CodePoint() const { return point; }
  // True while a character is begun and not yet whole.
  bool InCharacter() const { return left > 0; }
  // Drops a character begun and not yet whole.
  void Reset() { left = 0; }

 private:
  char32_t point = 0;
  int left = 0;                                // continuation bytes still to come
  std::uint8_t lowest = 0x80, highest = 0xBF;  // the range of the next continuation byte
};

// The one code point that `text` encodes, if it encodes exactly one.
std::optional<char32_t> SingleCodePoint(std::string_view text);

}  // namespace hollowmerle
