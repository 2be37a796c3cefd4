// Golden screens: whole screens kept as text files beside the tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "console/screen.h"

namespace hollowmerle {

// Compares a screen's text with tests/golden/<name>.txt and names the first row that differs.
// With HOLLOWMERLE_UPDATE_GOLDEN=1 in the environment it writes the file instead.
::testing::AssertionResult MatchesGolden(const std::string& screenText, const std::string& name);

// True when every cell of the screen is black on green, the colours of the whole run.
::testing::AssertionResult AllBlackOnGreen(const Screen& screen);

}  // namespace hollowmerle
