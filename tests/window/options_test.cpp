// The window program's command line as a player meets it: --help and --version answer and open
// no window; every bad option is named on standard error with the usage, exit status 2, and no
// window opens. The command lines are the rows of the parser's table that run no game.
#include <gtest/gtest.h>

#include "harness/session.h"
#include "tests/support/window_options_cases.h"

namespace hollowmerle::e2e {
namespace {

using Action = ParsedCommandLine::Action;

// The first line of a text.
std::string FirstLine(std::string_view text) { return std::string(text.substr(0, text.find('\n'))); }

class CommandLineTest : public testing::TestWithParam<WindowOptionsCase> {};

TEST_P(CommandLineTest, AnswersWithoutAWindow) {
  const WindowOptionsCase& c = GetParam();
  const bool failed = c.action == Action::fail;
  VirtualDisplay display;
  // The shell keeps the stream the case is about, and drops the other.
  std::vector<std::string> argv = {"/bin/sh", "-c",
                                   failed ? "exec \"$0\" \"$@\" 2>&1 >/dev/null" : "exec \"$0\" \"$@\" 2>/dev/null",
                                   HOLLOWMERLE_EXECUTABLE};
  argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
  const CommandResult result = RunCommand({.argv = argv, .environment = display.Environment()});
  EXPECT_EQ(result.status.Code(), failed ? 2 : 0) << result.status.Describe();
  const std::string expected = failed                        ? c.error
                               : c.action == Action::version ? FirstLine(windowVersion)
                                                             : FirstLine(windowUsage);
  EXPECT_EQ(FirstLine(result.output), expected) << result.output;
  if (c.action != Action::version) {
    EXPECT_NE(result.output.find(FirstLine(windowUsage) + "\n"), std::string::npos) << result.output;
  }
  EXPECT_TRUE(ViewableTopLevels(display.Connection()).empty()) << "a window opened";
}

INSTANTIATE_TEST_SUITE_P(Options, CommandLineTest, testing::ValuesIn(WindowOptionsCasesThatAnswer()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hollowmerle::e2e
