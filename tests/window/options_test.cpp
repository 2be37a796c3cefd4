// The window program's command line as a player meets it: --help and --version answer and open
// no window; every bad option is named on standard error with the usage, exit status 2, and no
// window opens.
#include <gtest/gtest.h>

#include "generated/version.h"
#include "harness/session.h"

namespace hollowmerle::e2e {
namespace {

struct OptionCase {
  const char* name;
  std::vector<std::string> arguments;
  int status;
  std::string output;  // the first line of standard output or standard error
  bool onStandardError;
};

void PrintTo(const OptionCase& c, std::ostream* out) { *out << c.name; }

class CommandLineTest : public testing::TestWithParam<OptionCase> {};

TEST_P(CommandLineTest, AnswersWithoutAWindow) {
  const OptionCase& c = GetParam();
  VirtualDisplay display;
  // The shell keeps the stream the case is about, and drops the other.
  std::vector<std::string> argv = {
      "/bin/sh", "-c", c.onStandardError ? "exec \"$0\" \"$@\" 2>&1 >/dev/null" : "exec \"$0\" \"$@\" 2>/dev/null",
      HOLLOWMERLE_EXECUTABLE};
  argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
  const CommandResult result = RunCommand(argv, display.Environment());
  EXPECT_EQ(result.status.Code(), c.status) << result.status.Describe();
  const std::string firstLine = result.output.substr(0, result.output.find('\n'));
  EXPECT_EQ(firstLine, c.output) << result.output;
  if (c.status != 0 || c.arguments[0] == "--help") {
    EXPECT_NE(result.output.find("Usage: hollowmerle [--scale N] [--fullscreen]\n"), std::string::npos)
        << result.output;
  }
  EXPECT_TRUE(ViewableTopLevels(display.Connection()).empty()) << "a window opened";
}

const std::string scaleError = "hollowmerle: --scale wants a whole number from 1 to 8";

INSTANTIATE_TEST_SUITE_P(
    Options, CommandLineTest,
    testing::Values(OptionCase{"Help", {"--help"}, 0, "Usage: hollowmerle [--scale N] [--fullscreen]", false},
                    OptionCase{"Version", {"--version"}, 0, "hollowmerle " HOLLOWMERLE_VERSION, false},
                    OptionCase{"UnknownOption", {"--bogus"}, 2, "hollowmerle: unknown option '--bogus'", true},
                    OptionCase{"ShortOption", {"-h"}, 2, "hollowmerle: unknown option '-h'", true},
                    OptionCase{"Argument", {"cave"}, 2, "hollowmerle: unknown option 'cave'", true},
                    OptionCase{"UnknownAfterAGoodOne",
                               {"--fullscreen", "--windowed"},
                               2,
                               "hollowmerle: unknown option '--windowed'",
                               true},
                    OptionCase{"ScaleZero", {"--scale", "0"}, 2, scaleError, true},
                    OptionCase{"ScaleNine", {"--scale", "9"}, 2, scaleError, true},
                    OptionCase{"ScaleMissing", {"--scale"}, 2, scaleError, true},
                    OptionCase{"ScaleNotANumber", {"--scale", "two"}, 2, scaleError, true},
                    OptionCase{"ScaleFraction", {"--scale=1.5"}, 2, scaleError, true},
                    OptionCase{"ScaleEmpty", {"--scale="}, 2, scaleError, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hollowmerle::e2e
