// The text operations the game applies to typed commands.
#pragma once

#include <string>
#include <string_view>

namespace hollowmerle {

// Turns a to z into A to Z; every other byte stays.
std::string ToUpper(std::string_view text);
// Removes trailing spaces (code 32 only).
std::string TrimRight(std::string_view text);
// Removes leading spaces (code 32 only).
std::string TrimLeft(std::string_view text);

}  // namespace hollowmerle
