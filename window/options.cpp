/*
 * Walks the arguments once, left to right, gathering options and an action into one result. The
 * first bad argument ends the walk with a fresh result holding only the failure and its message,
 * so whatever was gathered before it is dropped. Nothing is printed here; the caller gets texts
 * and result.
 */
#include "window/options.h"

#include <charconv>

#include "generated/version.h"

namespace hollowmerle {

const char windowUsage[] =
    "Usage: hollowmerle [--scale N] [--fullscreen]\n"
    "       hollowmerle --help | --version\n"
    "Plays Hollowmerle Cave in a window of 80x25 characters.\n"
    "  --scale N     open the window N times 640x400 (N from 1 to 8); without it the\n"
    "                window follows the desktop's scale\n"
    "  --fullscreen  start in full screen (Alt+Enter switches back and forth)\n"
    "  --help        show this help and exit\n"
    "  --version     show the version and exit\n";

const char windowVersion[] = "hollowmerle " HOLLOWMERLE_VERSION "\n";

namespace {

// The usage text and scaleError spell this limit out as 8, so all three change together.
constexpr int largestScale = 8;

// A failed command line with its message.
ParsedCommandLine Fail(std::string error) {
  ParsedCommandLine parsed;
  parsed.action = ParsedCommandLine::Action::fail;
  parsed.error = std::move(error);
  return parsed;
}

// The scale a --scale argument names; 0 when it names none.
int ParseScale(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing characters: "2x" parses as 2 but stops at the x. Empty text is
  // a parse error.
  if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > largestScale) return 0;
  return value;
}

}  // namespace

ParsedCommandLine ParseWindowOptions(const std::vector<std::string_view>& arguments) {
  ParsedCommandLine parsed;
  const std::string scaleError = "hollowmerle: --scale wants a whole number from 1 to 8";
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (argument == "--help") {
      // The first of --help and --version wins, yet later arguments are still read, so "--help
      // --bogus" fails.
      if (parsed.action == ParsedCommandLine::Action::run) parsed.action = ParsedCommandLine::Action::help;
    } else if (argument == "--version") {
      if (parsed.action == ParsedCommandLine::Action::run) parsed.action = ParsedCommandLine::Action::version;
    } else if (argument == "--fullscreen") {
      parsed.options.fullScreen = true;
    } else if (argument == "--scale" || argument.starts_with("--scale=")) {
      std::string_view value;
      if (argument == "--scale") {
        if (i + 1 == arguments.size()) return Fail(scaleError);
        // Steps past the value, so the loop doesn't take it for an option; "--scale --help" fails
        // as a bad scale.
        value = arguments[++i];
      } else {
        value = argument.substr(std::string_view("--scale=").size());
      }
      parsed.options.scale = ParseScale(value);
      // 0 means following the desktop in WindowOptions, so an explicit "--scale 0" must fail here.
      if (parsed.options.scale == 0) return Fail(scaleError);
    } else {
      return Fail("hollowmerle: unknown option '" + std::string(argument) + "'");
    }
  }
  return parsed;
}

}  // namespace hollowmerle
