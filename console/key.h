// One key press as the game sees it: a code page 437 character, or an extended key.
#pragma once

#include <cstdint>
#include <string>

namespace hollowmerle {

// PC scan codes of the extended keys, which reach the game as two characters: 0, then the code.
namespace scan {
inline constexpr std::uint8_t home = 71, up = 72, pageUp = 73, left = 75, right = 77, end = 79, down = 80,
                              pageDown = 81, insert = 82, del = 83, f1 = 59, f10 = 68, f11 = 133, f12 = 134,
                              keypad5 = 76, printScreen = 55, menu = 93;
}  // namespace scan

struct Key {
  std::uint8_t character = 0;  // the code page 437 character; 0 for an extended key
  std::uint8_t scanCode = 0;   // the scan code of an extended key

  static constexpr Key Char(std::uint8_t c) { return {.character = c}; }
  static constexpr Key Extended(std::uint8_t code) { return {.scanCode = code}; }

  constexpr bool IsExtended() const { return character == 0; }

  // The text that PollKey returns for this key: one character, or 0 and the scan code.
  std::string Text() const {
    return IsExtended() ? std::string{'\0', static_cast<char>(scanCode)} : std::string(1, static_cast<char>(character));
  }

  friend constexpr bool operator==(Key, Key) = default;
};

}  // namespace hollowmerle
