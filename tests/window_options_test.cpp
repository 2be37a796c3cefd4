// The window program's command line, parsed: each case names the arguments and what they ask for.
#include <gtest/gtest.h>

#include "generated/version.h"
#include "window/options.h"

namespace hollowmerle {
namespace {

using Action = ParsedCommandLine::Action;

struct OptionsCase {
  const char* name;
  std::vector<std::string_view> arguments;
  Action action;
  WindowOptions options;
  std::string error;
};

void PrintTo(const OptionsCase& c, std::ostream* out) { *out << c.name; }

class ParseOptions : public testing::TestWithParam<OptionsCase> {};

TEST_P(ParseOptions, Arguments) {
  const OptionsCase& c = GetParam();
  const ParsedCommandLine parsed = ParseWindowOptions(c.arguments);
  EXPECT_EQ(parsed.action, c.action);
  EXPECT_EQ(parsed.error, c.error);
  if (c.action != Action::fail) {
    EXPECT_EQ(parsed.options.scale, c.options.scale);
    EXPECT_EQ(parsed.options.fullScreen, c.options.fullScreen);
  }
}

const std::string scaleError = "hollowmerle: --scale wants a whole number from 1 to 8";

WindowOptions Scaled(int scale, bool fullScreen = false) {
  WindowOptions options;
  options.scale = scale;
  options.fullScreen = fullScreen;
  return options;
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, ParseOptions,
    testing::Values(
        // No arguments: the window follows the desktop (scale 0), in a window.
        OptionsCase{"None", {}, Action::run, {}, ""},
        OptionsCase{"ScaleOne", {"--scale", "1"}, Action::run, Scaled(1), ""},
        OptionsCase{"ScaleEight", {"--scale", "8"}, Action::run, Scaled(8), ""},
        OptionsCase{"ScaleWithEquals", {"--scale=3"}, Action::run, Scaled(3), ""},
        OptionsCase{"FullScreen", {"--fullscreen"}, Action::run, Scaled(0, true), ""},
        OptionsCase{"Both", {"--fullscreen", "--scale", "2"}, Action::run, Scaled(2, true), ""},
        OptionsCase{"LastScaleWins", {"--scale", "2", "--scale", "4"}, Action::run, Scaled(4), ""},
        OptionsCase{"Help", {"--help"}, Action::help, {}, ""},
        OptionsCase{"Version", {"--version"}, Action::version, {}, ""},
        OptionsCase{"FirstOfHelpAndVersion", {"--version", "--help"}, Action::version, {}, ""},
        // A bad option fails the line even after --help: nothing runs on a line with a mistake.
        OptionsCase{"HelpThenUnknown", {"--help", "--x"}, Action::fail, {}, "hollowmerle: unknown option '--x'"},
        OptionsCase{"Unknown", {"--windowed"}, Action::fail, {}, "hollowmerle: unknown option '--windowed'"},
        OptionsCase{"Single dash", {"-scale"}, Action::fail, {}, "hollowmerle: unknown option '-scale'"},
        OptionsCase{"Empty", {""}, Action::fail, {}, "hollowmerle: unknown option ''"},
        OptionsCase{"ScaleZero", {"--scale", "0"}, Action::fail, {}, scaleError},
        OptionsCase{"ScaleNine", {"--scale", "9"}, Action::fail, {}, scaleError},
        OptionsCase{"ScaleNegative", {"--scale", "-2"}, Action::fail, {}, scaleError},
        OptionsCase{"ScalePlus", {"--scale", "+2"}, Action::fail, {}, scaleError},
        OptionsCase{"ScaleTrailing", {"--scale", "2x"}, Action::fail, {}, scaleError},
        OptionsCase{"ScaleSpace", {"--scale", " 2"}, Action::fail, {}, scaleError},
        OptionsCase{"ScaleHuge", {"--scale", "99999999999999999999"}, Action::fail, {}, scaleError},
        OptionsCase{"ScaleMissing", {"--scale"}, Action::fail, {}, scaleError},
        OptionsCase{"ScaleEqualsEmpty", {"--scale="}, Action::fail, {}, scaleError},
        // The value after --scale is taken as the value, never as an option.
        OptionsCase{"ScaleTakesTheNextWord", {"--scale", "--fullscreen"}, Action::fail, {}, scaleError}),
    [](const auto& info) {
      std::string name = info.param.name;
      std::erase(name, ' ');
      return name;
    });

TEST(WindowUsage, NamesEveryOption) {
  const std::string usage = windowUsage;
  for (const char* option : {"--scale N", "--fullscreen", "--help", "--version"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
  EXPECT_STREQ(windowVersion, "hollowmerle " HOLLOWMERLE_VERSION "\n");
}

}  // namespace
}  // namespace hollowmerle
