// A private X server (Xvfb) for one test, and the few Xlib requests the tests make themselves.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/process.h"

// Xlib's own declarations, without the macros of its header.
struct _XDisplay;
using Display = _XDisplay;

namespace hollowmerle::e2e {

// The children of the tests and their waits.
using namespace hollowmerle::test;

using XWindow = unsigned long;

// This process's environment with DISPLAY set to `display`, and without SDL's driver choices
// and the desktop's input method (XMODIFIERS).
std::vector<std::string> EnvironmentFor(const std::string& display);

// Opens a connection to `name` as the game does: a server that turns the connection away for a
// moment (EAGAIN, ECONNRESET: busy servers do, Xvfb a few times in a hundred) is tried again for
// up to half a second. Nothing when it cannot connect.
Display* OpenDisplayPatiently(const std::string& name);

// Runs an X client to its end the same way: tried again for up to half a second while it
// reports that it cannot open the display.
CommandResult RunXTool(const std::vector<std::string>& argv, const std::vector<std::string>& environment);

// The size and depth of a virtual screen: 24 bits per pixel is the usual desktop; 16, 8 and 30
// are the odd ones.
struct ScreenGeometry {
  int width = 1024;
  int height = 768;
  int depth = 24;
};

// Xvfb on the first free display, which it picks itself (-displayfd), so parallel tests never collide.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(ScreenGeometry geometry = {});
  // A 1024x768 screen of `depth` bits per pixel.
  explicit VirtualDisplay(int depth) : VirtualDisplay(ScreenGeometry{1024, 768, depth}) {}
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // The display's name, e.g. ":3".
  const std::string& Name() const { return name; }
  // The tests' own connection to the server.
  Display* Connection() const { return display; }
  // The environment the game and the X tools run with.
  const std::vector<std::string>& Environment() const { return environment; }
  // Ends the server with `signal`, as a display goes away under its clients, and waits for it.
  // The tests' own connection is dropped unread: Connection() is null afterwards.
  void KillServer(int signal);
  const ScreenGeometry& Geometry() const { return geometry; }

 private:
  ScreenGeometry geometry;
  std::unique_ptr<ChildProcess> server;
  std::string name;
  std::vector<std::string> environment;
  Display* display = nullptr;
};

// What the server knows of a top-level window.
struct WindowFacts {
  std::string name;  // WM_NAME
  int width = 0;
  int height = 0;
  bool viewable = false;
  std::vector<std::string> protocols;  // the atoms named in WM_PROTOCOLS
  std::string instanceName;            // WM_CLASS: the instance and the class
  std::string className;
  int x = 0;  // the position on the root window
  int y = 0;
};

// The viewable top-level window whose _NET_WM_PID is `pid`, in its frame under a window manager.
std::optional<XWindow> FindWindowOf(Display* display, pid_t pid);
WindowFacts FactsOf(Display* display, XWindow window);
// The parent and the first child of a window.
XWindow ParentOf(Display* display, XWindow window);
std::optional<XWindow> FirstChildOf(Display* display, XWindow window);

// The window that has the keyboard focus.
XWindow FocusOf(Display* display);

// Whether a window manager manages the screen (holds the WM_S0 selection).
bool WindowManagerRuns(Display* display);

// A small mapped top-level window, and its end.
XWindow CreateProbeWindow(Display* display);
void DestroyWindow(Display* display, XWindow window);
XWindow RootOf(Display* display);

// The viewable children of the root window.
std::vector<XWindow> ViewableTopLevels(Display* display);

// Asks a window manager to make the window full screen (_NET_WM_STATE_FULLSCREEN), as its key binding does.
void RequestFullScreen(Display* display, XWindow window);

// Cuts the window's client off the server, as xkill does.
void KillClientOf(Display* display, XWindow window);

// Asks the window to close as a window manager does: a WM_DELETE_WINDOW ClientMessage.
void SendDeleteWindow(Display* display, XWindow window);

// Presses a chord through XTEST, as a keyboard would: keysyms pressed in order and released in
// reverse; returns once the server has them.
void PressChord(Display* display, const std::vector<unsigned long>& keysyms);
// The keycode of a keysym on the current layout; 0 when it has none.
unsigned KeycodeOf(Display* display, unsigned long keysym);
// Presses and releases `count` keys through XTEST as fast as the server takes them, cycling
// through `keycodes`; returns once the server has them all.
void FloodKeys(Display* display, const std::vector<unsigned>& keycodes, int count);

}  // namespace hollowmerle::e2e
