// The window program's command line, parsed: every row of the table of command lines.
#include <gtest/gtest.h>

#include "generated/version.h"
#include "tests/support/window_options_cases.h"
#include "window/options.h"

namespace hollowmerle {
namespace {

using Action = ParsedCommandLine::Action;

// TEST_P needs a fixture class to carry the parameter type; it holds no state of its own.
class ParseOptions : public testing::TestWithParam<WindowOptionsCase> {};

TEST_P(ParseOptions, Arguments) {
  const WindowOptionsCase& c = GetParam();
  const ParsedCommandLine parsed = ParseWindowOptions(c.arguments);
  EXPECT_EQ(parsed.action, c.action);
  EXPECT_EQ(parsed.error, c.error);
  // For a row that expects failure only the action and the error text count, so its options are
  // left uncompared.
  if (c.action != Action::fail) {
    EXPECT_EQ(parsed.options.scale, c.options.scale);
    EXPECT_EQ(parsed.options.fullScreen, c.options.fullScreen);
  }
}

// The lambda names each test after its row, so row names must be unique and made of letters,
// digits and underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(CommandLines, ParseOptions, testing::ValuesIn(windowOptionsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WindowUsage, NamesEveryOption) {
  const std::string usage = windowUsage;
  for (const char* option : {"--scale N", "--fullscreen", "--help", "--version"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
  // Compares the characters, not the pointers, including the closing newline.
  EXPECT_STREQ(windowVersion, "hollowmerle " HOLLOWMERLE_VERSION "\n");
}

}  // namespace
}  // namespace hollowmerle
