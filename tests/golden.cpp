/*
 * Turns a run's settled view into a golden screen, then either saves it as text or reports how it
 * differs from the saved one; a separate check scans a screen's colours cell by cell.
 */
#include "golden.h"

#include <cstdlib>
#include <fstream>

#include "console/palette.h"
#include "tests/support/golden_screen.h"

namespace hollowmerle {

::testing::AssertionResult MatchesGolden(HeadlessConsole& run, const std::string& name) {
  const GoldenScreen actual = GoldenOf(run.SettledView());
  const char* update = std::getenv("HOLLOWMERLE_UPDATE_GOLDEN");
  // Null is ruled out before the string is built from it; any value but exactly "1", such as
  // "true" or "0", still compares.
  if (update != nullptr && std::string(update) == "1") {
    std::ofstream(GoldenPath(name), std::ios::binary) << GoldenText(actual);
    return ::testing::AssertionSuccess() << "wrote " << GoldenPath(name);
  }
  const auto expected = LoadGolden(name);
  // A golden that does not load fails the test here, before the optional is dereferenced below.
  if (!expected) return ::testing::AssertionFailure() << "no golden screen in the format at " << GoldenPath(name);
  const std::string difference = GoldenDifference(*expected, actual);
  if (difference.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << name << ":\n" << difference;
}

::testing::AssertionResult AllBlackOnGreen(const Screen& screen) {
  for (int row = 0; row < screenRows; ++row) {
    for (int column = 0; column < screenColumns; ++column) {
      const Cell cell = screen.At(row, column);
      if (cell.foreground != gameForeground || cell.background != gameBackground) {
        // Stops at the first wrong cell, counted from 1: indexes 0, 0 read as row 1, column 1.
        return ::testing::AssertionFailure() << "cell at row " << row + 1 << ", column " << column + 1 << " is "
                                             << int(cell.foreground) << " on " << int(cell.background);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace hollowmerle
