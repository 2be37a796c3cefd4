// Starts an installed copy of the game on a private Xvfb and checks what a player sees first:
// a window named "Untitled", of the class its desktop entry names, showing the title screen;
// then closes the window as a window manager would and checks that the game ends with status 0.
//
// Usage: hm_installed_title_check PATH-OF-THE-INSTALLED-GAME WINDOW-CLASS
#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "harness/game_screens.h"
#include "harness/x_server.h"
#include "tests/support/wait.h"

// Xlib last: its macros would clash with the harness's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace hollowmerle::e2e;
using namespace std::chrono_literals;

// Generous: a loaded machine may take seconds; a working game never makes the check wait it out.
constexpr auto timeout = 20s;
constexpr auto pollInterval = 20ms;

// The window of the game, once it is mapped; throws when the game ends first or never shows one.
XWindow WaitForWindow(const VirtualDisplay& display, ChildProcess& game) {
  std::optional<XWindow> window;
  std::optional<ExitStatus> ended;
  PollUntil(
      [&] {
        window = FindWindowOf(display.Connection(), game.Pid());
        return window || (ended = game.WaitForExit(0ms));
      },
      timeout, pollInterval);
  if (window) return *window;
  if (ended) throw std::runtime_error("the game ended before it showed a window: " + ended->Describe());
  throw std::runtime_error("no window of the game appeared");
}

// A window's id as the X tools take it.
std::string Hex(XWindow window) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(window));
  return text;
}

// The class in the window's WM_CLASS, which docks and launchers match to the desktop entry.
std::string ClassOf(Display* display, XWindow window) {
  XClassHint hint{};
  if (XGetClassHint(display, window, &hint) == 0) return "(no WM_CLASS)";
  std::string name = hint.res_class != nullptr ? hint.res_class : "";
  XFree(hint.res_name);
  XFree(hint.res_class);
  return name;
}

// The window's pixels as xwd dumps them.
Capture Grab(const VirtualDisplay& display, XWindow window) {
  const CommandResult result =
      RunCommand({.argv = {XWD_PROGRAM, "-silent", "-id", Hex(window)}, .environment = display.Environment()});
  if (!result.status.Exited() || result.status.Code() != 0) {
    throw std::runtime_error("xwd failed: " + result.status.Describe());
  }
  return ParseXwd(result.output);
}

// Reads the window until it shows the title screen; throws with the last screen seen otherwise.
void WaitForTitle(const VirtualDisplay& display, XWindow window) {
  const Rows title = TitleRows();
  std::string last = "(the window could not be read)";
  const bool shown = PollUntil(
      [&] {
        try {
          const SeenScreen screen(Grab(display, window));
          if (Shows(screen, title)) return true;
          last = Difference(screen, title) + "the window shows:\n" + screen.Dump();
        } catch (const std::runtime_error& error) {
          last = error.what();
        }
        return false;
      },
      timeout, pollInterval);
  if (!shown) throw std::runtime_error("the title screen did not appear:\n" + last);
}

// The whole check; throws on the first thing that is wrong.
void Check(const std::string& program, const std::string& windowClass) {
  VirtualDisplay display;
  ChildProcess game({.argv = {program}, .environment = display.Environment()});
  const XWindow window = WaitForWindow(display, game);
  const WindowFacts facts = FactsOf(display.Connection(), window);
  if (facts.name != "Untitled") throw std::runtime_error("the window is named '" + facts.name + "', not 'Untitled'");
  if (const std::string seen = ClassOf(display.Connection(), window); seen != windowClass) {
    throw std::runtime_error("the window's class is '" + seen + "', not '" + windowClass + "'");
  }
  WaitForTitle(display, window);
  std::printf("%s shows the title screen in a %dx%d window named \"%s\" of class \"%s\"\n", program.c_str(),
              facts.width, facts.height, facts.name.c_str(), windowClass.c_str());
  SendDeleteWindow(display.Connection(), window);
  const auto status = game.WaitForExit(timeout);
  if (!status) throw std::runtime_error("the game still runs after its window was closed");
  if (!status->Exited() || status->Code() != 0) {
    throw std::runtime_error("closing the window ended the game with " + status->Describe());
  }
}

}  // namespace

// Runs the check on the program named on the command line.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PATH-OF-THE-INSTALLED-GAME WINDOW-CLASS\n", argv[0]);
    return 2;
  }
  try {
    Check(argv[1], argv[2]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.what());
    return 1;
  }
  return 0;
}
