// The window program's command lines, one table: what each asks for. The parser is checked
// against every row (tests/window_options_test.cpp); the program itself, under Xvfb, answers
// every row that runs no game as the row says, and opens no window (tests/window/options_test.cpp).
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "window/options.h"

namespace hollowmerle {

struct WindowOptionsCase {
  const char* name;
  std::vector<std::string_view> arguments;
  ParsedCommandLine::Action action;
  WindowOptions options;  // for run
  std::string error;      // for fail
};

inline void PrintTo(const WindowOptionsCase& c, std::ostream* out) { *out << c.name; }

inline WindowOptions Scaled(int scale, bool fullScreen = false) {
  WindowOptions options;
  options.scale = scale;
  options.fullScreen = fullScreen;
  return options;
}

inline const std::string scaleError = "hollowmerle: --scale wants a whole number from 1 to 8";

inline const std::vector<WindowOptionsCase> windowOptionsCases = [] {
  using enum ParsedCommandLine::Action;
  return std::vector<WindowOptionsCase>{
      // No arguments: the window follows the desktop (scale 0), in a window.
      {"None", {}, run, {}, ""},
      {"ScaleOne", {"--scale", "1"}, run, Scaled(1), ""},
      {"ScaleEight", {"--scale", "8"}, run, Scaled(8), ""},
      {"ScaleWithEquals", {"--scale=3"}, run, Scaled(3), ""},
      {"FullScreen", {"--fullscreen"}, run, Scaled(0, true), ""},
      {"Both", {"--fullscreen", "--scale", "2"}, run, Scaled(2, true), ""},
      {"LastScaleWins", {"--scale", "2", "--scale", "4"}, run, Scaled(4), ""},
      {"Help", {"--help"}, help, {}, ""},
      {"Version", {"--version"}, version, {}, ""},
      {"FirstOfHelpAndVersion", {"--version", "--help"}, version, {}, ""},
      // A bad option fails the line even after --help: nothing runs on a line with a mistake.
      {"HelpThenUnknown", {"--help", "--x"}, fail, {}, "hollowmerle: unknown option '--x'"},
      {"UnknownOption", {"--bogus"}, fail, {}, "hollowmerle: unknown option '--bogus'"},
      {"UnknownWindowed", {"--windowed"}, fail, {}, "hollowmerle: unknown option '--windowed'"},
      {"UnknownAfterAGoodOne", {"--fullscreen", "--windowed"}, fail, {}, "hollowmerle: unknown option '--windowed'"},
      {"ShortOption", {"-h"}, fail, {}, "hollowmerle: unknown option '-h'"},
      {"SingleDash", {"-scale"}, fail, {}, "hollowmerle: unknown option '-scale'"},
      {"Argument", {"cave"}, fail, {}, "hollowmerle: unknown option 'cave'"},
      {"Empty", {""}, fail, {}, "hollowmerle: unknown option ''"},
      {"ScaleZero", {"--scale", "0"}, fail, {}, scaleError},
      {"ScaleNine", {"--scale", "9"}, fail, {}, scaleError},
      {"ScaleNegative", {"--scale", "-2"}, fail, {}, scaleError},
      {"ScalePlus", {"--scale", "+2"}, fail, {}, scaleError},
      {"ScaleTrailing", {"--scale", "2x"}, fail, {}, scaleError},
      {"ScaleSpace", {"--scale", " 2"}, fail, {}, scaleError},
      {"ScaleNotANumber", {"--scale", "two"}, fail, {}, scaleError},
      {"ScaleFraction", {"--scale=1.5"}, fail, {}, scaleError},
      {"ScaleHuge", {"--scale", "99999999999999999999"}, fail, {}, scaleError},
      {"ScaleMissing", {"--scale"}, fail, {}, scaleError},
      {"ScaleEqualsEmpty", {"--scale="}, fail, {}, scaleError},
      // The value after --scale is taken as the value, never as an option.
      {"ScaleTakesTheNextWord", {"--scale", "--fullscreen"}, fail, {}, scaleError},
  };
}();

// The rows the program answers without running the game: help, version and every mistake.
inline std::vector<WindowOptionsCase> WindowOptionsCasesThatAnswer() {
  std::vector<WindowOptionsCase> answering;
  for (const WindowOptionsCase& c : windowOptionsCases) {
    if (c.action != ParsedCommandLine::Action::run) answering.push_back(c);
  }
  return answering;
}

}  // namespace hollowmerle
