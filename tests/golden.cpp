#include "golden.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace hollowmerle {
namespace {

std::vector<std::string> Rows(const std::string& text) {
  std::vector<std::string> rows;
  std::istringstream in(text);
  for (std::string row; std::getline(in, row);) rows.push_back(row);
  return rows;
}

}  // namespace

::testing::AssertionResult MatchesGolden(const std::string& screenText, const std::string& name) {
  const std::string path = std::string(GOLDEN_DIR) + "/" + name + ".txt";
  const char* update = std::getenv("HOLLOWMERLE_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    std::ofstream(path, std::ios::binary) << screenText;
    return ::testing::AssertionSuccess() << "wrote " << path;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) return ::testing::AssertionFailure() << "no golden screen " << path;
  std::stringstream expected;
  expected << file.rdbuf();
  const auto want = Rows(expected.str());
  const auto got = Rows(screenText);
  for (std::size_t row = 0; row < std::max(want.size(), got.size()); ++row) {
    const std::string w = row < want.size() ? want[row] : "<none>";
    const std::string g = row < got.size() ? got[row] : "<none>";
    if (w != g) {
      return ::testing::AssertionFailure() << name << ": row " << row + 1 << " differs\n  expected: \"" << w
                                           << "\"\n    actual: \"" << g << "\"\nwhole screen:\n"
                                           << screenText;
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult AllBlackOnGreen(const Screen& screen) {
  for (int row = 0; row < screenRows; ++row) {
    for (int column = 0; column < screenColumns; ++column) {
      const Cell cell = screen.At(row, column);
      if (cell.foreground != 0 || cell.background != 2) {
        return ::testing::AssertionFailure() << "cell at row " << row + 1 << ", column " << column + 1 << " is "
                                             << int(cell.foreground) << " on " << int(cell.background);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace hollowmerle
