// The layout rules every line of the game's prose keeps.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

namespace hollowmerle {

// Printable ASCII, no space at either end, no double space, and at most 78 characters, so that
// a line never wraps even after a prompt.
inline ::testing::AssertionResult IsCleanLine(std::string_view line) {
  if (line.size() > 78) return ::testing::AssertionFailure() << "longer than 78: " << line;
  if (line.empty() || line.front() == ' ' || line.back() == ' ')
    return ::testing::AssertionFailure() << "spaces at an end: \"" << line << '"';
  if (line.find("  ") != std::string_view::npos) return ::testing::AssertionFailure() << "double space: " << line;
  for (char c : line) {
    if (c < 32 || c > 126) return ::testing::AssertionFailure() << "not printable ASCII: " << line;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace hollowmerle
