// The window program's command line: --scale N, --fullscreen, --help and --version.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hollowmerle {

// How the window opens. The defaults are the run with no arguments.
struct WindowOptions {
  int scale = 0;            // the window at 640*scale x 400*scale; 0 to follow the desktop's dots per inch
  bool fullScreen = false;  // start in full screen
  friend bool operator==(const WindowOptions&, const WindowOptions&) = default;
};

// What the command line asks for.
struct ParsedCommandLine {
  enum class Action { run, help, version, fail };
  Action action = Action::run;
  WindowOptions options;
  std::string error;  // for fail: one line, without the usage
};

// Reads the arguments after the program's name.
ParsedCommandLine ParseWindowOptions(const std::vector<std::string_view>& arguments);

// The usage text --help prints, and a failed command line prints after its error.
extern const char windowUsage[];
// What --version prints.
extern const char windowVersion[];

}  // namespace hollowmerle
