// Golden screens in the tests: a settled screen compared whole with tests/golden/<name>.txt.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "console/screen.h"
#include "headless/headless.h"

namespace hollowmerle {

// Compares the screen the game waits on, cursor included, with tests/golden/<name>.txt; a failure
// lists the rows that differ by number. With HOLLOWMERLE_UPDATE_GOLDEN=1 in the environment it
// writes the file instead (see tests/README.md).
::testing::AssertionResult MatchesGolden(HeadlessConsole& run, const std::string& name);

// True when every cell of the screen is black on green, the colours of the whole run.
::testing::AssertionResult AllBlackOnGreen(const Screen& screen);

}  // namespace hollowmerle
