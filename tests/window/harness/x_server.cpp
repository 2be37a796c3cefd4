/*
 * Starts an Xvfb process, connects to it, and wraps raw Xlib requests in small functions that
 * find, question, close and type at windows. The VirtualDisplay constructor learns the display
 * number through a pipe, connects, and then installs Xlib error handlers. The free functions work
 * on the connection they are given and rely on those handlers: a request about a window that has
 * gone comes back as a failed status instead of ending the process. Creating, destroying and
 * typing end in XSync, so the server has handled them on return, while client messages are only
 * flushed.
 */
#include "harness/x_server.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <initializer_list>
#include <stdexcept>
#include <thread>

#include "tests/support/wait.h"

namespace hollowmerle::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Windows can vanish between two requests (the game may end at any moment); errors are not fatal here.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

// Reads the display number Xvfb writes once it accepts connections.
std::string ReadDisplayNumber(int fd, std::chrono::milliseconds timeout) {
  std::string number;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Rounded up, so a last fraction such as 0.4 ms still counts as 1 ms instead of ending the
    // wait early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) throw std::runtime_error("Xvfb did not report its display");
    pollfd pfd{fd, POLLIN, 0};
    // Both a timeout and an interrupted poll go round again; the deadline above decides when to
    // give up.
    if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0) continue;
    char c;
    // One byte at a time, so that "99\n" yields "99" and nothing behind the newline is consumed.
    const ssize_t n = read(fd, &c, 1);
    if (n <= 0) throw std::runtime_error("Xvfb ended before it reported its display");
    if (c == '\n') return number;
    number += c;
  }
}

// How long a refused connection is tried again, and the pause between tries.
constexpr auto connectPatience = std::chrono::milliseconds(500);
constexpr auto connectPause = std::chrono::milliseconds(20);

// Sends a client message of `type` about `window` to `to`, with up to five longs of data, as a
// window manager or an application does.
void SendClientMessage(Display* display, XWindow to, long mask, XWindow window, const char* type,
                       std::initializer_list<long> data) {
  // Zeroed, so the longs that `data` does not fill go out as 0.
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, type, False);
  event.xclient.format = 32;
  std::copy(data.begin(), data.end(), event.xclient.data.l);
  XSendEvent(display, to, False, mask, &event);
  // Flushing sends the message but does not wait for it to be handled; callers must poll for its
  // effect.
  XFlush(display);
}

// Lets Xlib give up on a connection whose server was killed, instead of ending the tests.
int IgnoreLostConnection(Display*) { return 0; }
void KeepTesting(Display*, void*) {}

}  // namespace

Display* OpenDisplayPatiently(const std::string& name) {
  Display* display = nullptr;
  PollUntil(
      [&] {
        // XOpenDisplay reports failure only as null, so errno tells a passing refusal from a
        // lasting one; a value left by an earlier call must not be mistaken for its own. A lasting
        // failure ends the polling at once.
        errno = 0;
        display = XOpenDisplay(name.c_str());
        const bool momentary = errno == EAGAIN || errno == ECONNRESET || errno == EINTR;
        return display != nullptr || !momentary;
      },
      connectPatience, connectPause);
  return display;
}

CommandResult RunXTool(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
  CommandResult result;
  PollUntil(
      [&] {
        // Only a failure to open the display leads to another run. Any other failure is returned
        // as it is, so a tool that reached the server does not repeat its actions.
        result = RunCommand({.argv = argv, .environment = environment});
        // xdotool says "Can't open display", xwd "unable to open display", setxkbmap "Cannot open display".
        return result.status.Code() == 0 || result.errors.find("open display") == std::string::npos;
      },
      connectPatience, connectPause);
  return result;
}

std::vector<std::string> EnvironmentFor(const std::string& display) {
  // XMODIFIERS may name an input method of the desktop that is not running under Xvfb; SDL
  // then opens none, and dead keys would come through as their bare accents.
  return EnvironmentWith({"DISPLAY=" + display}, {"SDL_VIDEODRIVER=", "SDL_VIDEO_", "WAYLAND_DISPLAY=", "XMODIFIERS="});
}

VirtualDisplay::VirtualDisplay(ScreenGeometry g) : geometry(g) {
  int fds[2];
  // Close-on-exec keeps both ends out of other programs; Xvfb gets the write end through `.keep`,
  // under the number -displayfd names.
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const std::string screen =
      std::to_string(geometry.width) + "x" + std::to_string(geometry.height) + "x" + std::to_string(geometry.depth);
  // With -noreset the server keeps its state when its last client disconnects, instead of starting
  // afresh.
  server = std::make_unique<ChildProcess>(Launch{.argv = {XVFB_PROGRAM, "-displayfd", std::to_string(fds[1]), "-screen",
                                                          "0", screen, "-nolisten", "tcp", "-noreset"},
                                                 .environment = EnvironmentFor(""),
                                                 .quiet = true,
                                                 .keep = fds[1]});
  // While this copy of the write end stayed open, an Xvfb that died early would give no end of
  // file, and the read would last the full 30 seconds.
  close(fds[1]);
  try {
    name = ':';
    name += ReadDisplayNumber(fds[0], std::chrono::seconds(30));
  } catch (...) {
    close(fds[0]);
    throw;
  }
  close(fds[0]);
  environment = EnvironmentFor(name);
  display = OpenDisplayPatiently(name);
  if (display == nullptr) throw std::runtime_error("cannot connect to Xvfb on " + name);
  // Xlib's default handler ends the process on any protocol error. This one and the next hold for
  // the whole process, not just this connection.
  XSetErrorHandler(IgnoreErrors);
  XSetIOErrorHandler(IgnoreLostConnection);
  // Returning from the I/O error handler is not enough: Xlib then calls the connection's exit
  // handler, which by default ends the process.
  XSetIOErrorExitHandler(display, KeepTesting, nullptr);
  int eventBase, errorBase, major, minor;
  if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
    throw std::runtime_error("Xvfb has no XTEST extension");
  }
}

VirtualDisplay::~VirtualDisplay() {
  // Closed while the server still runs, since closing talks to it; after KillServer the pointer is
  // null and this is skipped.
  if (display != nullptr) XCloseDisplay(display);
  server->Signal(SIGTERM);
  server->WaitForExit(std::chrono::seconds(10));
}

void VirtualDisplay::KillServer(int signal) {
  server->Signal(signal);
  server->WaitForExit(std::chrono::seconds(10));
  // The connection is left as it is: closing it would write to a server that is gone.
  display = nullptr;
}

void KillClientOf(Display* display, XWindow window) {
  XKillClient(display, window);
  // Waits until the server has cut the client off; the client's process may still be running then.
  XSync(display, False);
}

namespace {

// The viewable window whose _NET_WM_PID is `pid`, among `parent`'s children and, `depth` levels
// down, theirs (a window manager puts each top-level window into a frame of its own).
std::optional<XWindow> FindWindowBelow(Display* display, XWindow parent, pid_t pid, int depth) {
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  XWindow root, grandparent, *children = nullptr;
  unsigned count = 0;
  // Fails when `parent` has vanished since it was listed; the search then goes on with its
  // siblings.
  if (!XQueryTree(display, parent, &root, &grandparent, &children, &count)) return std::nullopt;
  std::optional<XWindow> found;
  for (unsigned i = 0; i < count && !found; ++i) {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                           &data) == Success &&
        data != nullptr) {
      // Xlib hands out 32-bit property items as longs, which take 8 bytes each on 64-bit systems,
      // hence the cast.
      if (items == 1 && format == 32 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable) {
          found = children[i];
        }
      }
      XFree(data);
    }
  }
  // Goes deeper only after the whole level was checked, so a direct child wins over a nested one.
  // At depth 0 the search stops.
  for (unsigned i = 0; i < count && !found && depth > 0; ++i)
    found = FindWindowBelow(display, children[i], pid, depth - 1);
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

std::optional<XWindow> FindWindowOf(Display* display, pid_t pid) {
  // Depth 1 covers the root's children and their children: a bare window is found on the first
  // level, a framed one on the second.
  return FindWindowBelow(display, DefaultRootWindow(display), pid, 1);
}

XWindow CreateProbeWindow(Display* display) {
  const XWindow window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 16, 16, 0, 0, 0);
  XMapWindow(display, window);
  // Under a window manager the map request is redirected to it, so the window may not be viewable
  // yet on return.
  XSync(display, False);
  return window;
}

void DestroyWindow(Display* display, XWindow window) {
  XDestroyWindow(display, window);
  XSync(display, False);
}

XWindow RootOf(Display* display) { return DefaultRootWindow(display); }

bool WindowManagerRuns(Display* display) {
  // The 0 in WM_S0 is the screen number, matching the "-screen 0" Xvfb is started with.
  return XGetSelectionOwner(display, XInternAtom(display, "WM_S0", False)) != None;
}

std::vector<XWindow> ViewableTopLevels(Display* display) {
  XWindow root, parent, *children = nullptr;
  unsigned count = 0;
  std::vector<XWindow> viewable;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return viewable;
  // XQueryTree lists children from bottom to top, so the last entry is the topmost window. Under a
  // window manager these are the frames.
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable) {
      viewable.push_back(children[i]);
    }
  }
  if (children != nullptr) XFree(children);
  return viewable;
}

void RequestFullScreen(Display* display, XWindow window) {
  const long add = 1, fromAnApplication = 1;
  // Goes to the root window, where a window manager listens with these masks; without one, nothing
  // acts on it.
  SendClientMessage(
      display, DefaultRootWindow(display), SubstructureRedirectMask | SubstructureNotifyMask, window, "_NET_WM_STATE",
      {add, static_cast<long>(XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False)), 0, fromAnApplication});
}

WindowFacts FactsOf(Display* display, XWindow window) {
  // Each query stands alone: where one fails, its fields keep their defaults.
  WindowFacts facts;
  char* name = nullptr;
  if (XFetchName(display, window, &name) && name != nullptr) {
    facts.name = name;
    XFree(name);
  }
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes)) {
    facts.width = attributes.width;
    facts.height = attributes.height;
    facts.viewable = attributes.map_state == IsViewable;
    XWindow child;
    // The attributes give a position relative to the parent, which may be a frame. Translating the
    // window's own origin gives the place on the root: (1, 20) inside a frame at (100, 50) becomes
    // (101, 70).
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &facts.x, &facts.y, &child);
  }
  XClassHint hint{};
  if (XGetClassHint(display, window, &hint)) {
    if (hint.res_name != nullptr) facts.instanceName = hint.res_name;
    if (hint.res_class != nullptr) facts.className = hint.res_class;
    XFree(hint.res_name);
    XFree(hint.res_class);
  }
  Atom* protocols = nullptr;
  int count = 0;
  if (XGetWMProtocols(display, window, &protocols, &count)) {
    for (int i = 0; i < count; ++i) {
      if (char* atomName = XGetAtomName(display, protocols[i])) {
        facts.protocols.emplace_back(atomName);
        XFree(atomName);
      }
    }
    XFree(protocols);
  }
  return facts;
}

XWindow ParentOf(Display* display, XWindow window) {
  // `parent` starts at 0, which is returned when the query fails and also for the root window.
  XWindow root, parent = 0, *children = nullptr;
  unsigned count = 0;
  XQueryTree(display, window, &root, &parent, &children, &count);
  if (children != nullptr) XFree(children);
  return parent;
}

std::optional<XWindow> FirstChildOf(Display* display, XWindow window) {
  XWindow root, parent, *children = nullptr;
  unsigned count = 0;
  std::optional<XWindow> first;
  // The first child is the lowest in the stacking order.
  if (XQueryTree(display, window, &root, &parent, &children, &count) && count > 0) first = children[0];
  if (children != nullptr) XFree(children);
  return first;
}

XWindow FocusOf(Display* display) {
  XWindow focus = 0;
  int revert = 0;
  // The result need not be a window: it can also be None (0) or PointerRoot (1).
  XGetInputFocus(display, &focus, &revert);
  return focus;
}

void SendDeleteWindow(Display* display, XWindow window) {
  // With an empty event mask the server delivers the message to the client that created the
  // window, which is free to ignore it, unlike the cut in KillClientOf.
  SendClientMessage(display, window, NoEventMask, window, "WM_PROTOCOLS",
                    {static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False)), CurrentTime});
}

// The Shift level is lost: XK_a and XK_A give the same keycode, so a capital needs a Shift keysym
// in the chord as well.
unsigned KeycodeOf(Display* display, unsigned long keysym) { return XKeysymToKeycode(display, keysym); }

void FloodKeys(Display* display, const std::vector<unsigned>& keycodes, int count) {
  for (int i = 0; i < count; ++i) {
    // Wraps around: three keycodes and a count of 5 press the first, second, third, first and
    // second. `keycodes` must not be empty when `count` is above 0.
    const unsigned code = keycodes[std::size_t(i) % keycodes.size()];
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
  }
  XSync(display, False);
}

void PressChord(Display* display, const std::vector<unsigned long>& keysyms) {
  std::vector<unsigned> codes;
  // Every keysym is resolved before the first press, so the exception cannot leave a key held down
  // on the server.
  for (unsigned long keysym : keysyms) {
    const unsigned code = KeycodeOf(display, keysym);
    if (code == 0) throw std::runtime_error("no key on this layout types keysym " + std::to_string(keysym));
    codes.push_back(code);
  }
  for (unsigned code : codes) XTestFakeKeyEvent(display, code, True, CurrentTime);
  for (auto it = codes.rbegin(); it != codes.rend(); ++it) XTestFakeKeyEvent(display, *it, False, CurrentTime);
  XSync(display, False);
}

}  // namespace hollowmerle::e2e
