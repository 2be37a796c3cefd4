/*
 * Copies SDL's X handles into `sdl` and makes its own requests with them. Fetch also adds an
 * XConnection for each display not met before, and Refresh repeats it because a mode change may
 * replace the windows. Most requests on a window go through WithDisplay, which holds SDL's lock
 * and skips the request without a display, so each caller first sets its result to the answer
 * meant for that case. Loss is looked for on every connection, while close requests and mode
 * changes concern the first alone.
 */
#include "window/x_display.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>

#include "window/x11_desktop.h"

namespace hollowmerle {
namespace {

// A window manager puts the window in a frame of its own and gives the focus; without one the
// window stays a child of the root and the focus goes where the pointer is.
bool WithoutWindowManager(Display* display, Window window) {
  Window root = None, parent = None, *children = nullptr;
  unsigned count = 0;
  // A failed query counts as a window manager being there, so the callers leave the window's focus
  // and place alone.
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return false;
  if (children != nullptr) XFree(children);
  return parent == root;
}

}  // namespace

XDisplay::XDisplay() { Fetch(); }

void XDisplay::Fetch() {
  SDL_SysWMinfo info;
  // SDL_GetWMInfo reads the version from the struct and fails unless it is filled in first.
  SDL_VERSION(&info.version);
  if (SDL_GetWMInfo(&info) != 1 || info.subsystem != SDL_SYSWM_X11 || info.info.x11.display == nullptr) {
    // Only the windows are forgotten: the connections stay, so Lost still tells of a break noted
    // earlier.
    sdl.reset();
    return;
  }
  const auto& x11 = info.info.x11;
  sdl = SdlWindows{x11.display, x11.gfxdisplay, x11.window, x11.wmwindow, x11.fswindow, x11.lock_func, x11.unlock_func};
  // Classic SDL 1.2 draws through a second connection of its own.
  for (Display* display : {sdl->display, sdl->gfxdisplay}) {
    // One XConnection for each display: a second on the watched one would save ConvertAndTell as
    // Xlib's own converter, which would then call itself without end.
    if (display == nullptr || std::any_of(connections.begin(), connections.end(),
                                          [&](const XConnection& c) { return c.Connection() == display; })) {
      continue;
    }
    // Built in place, because the display's note points at the XConnection, which must not move.
    // The first fetch puts the connection for events at the front, where the mode change calls
    // look for it.
    connections.emplace_back(display, display == sdl->display);
  }
}

void XDisplay::Refresh() {
  Fetch();
  SetWindowClass();
  KeepKeyStateToKeyEvents();
}

int XDisplay::Fd() const { return sdl ? ConnectionNumber(sdl->display) : -1; }

bool XDisplay::Lost() const {
  return std::any_of(connections.begin(), connections.end(), [](const XConnection& c) { return c.Lost(); });
}

// QueuedAlready counts what Xlib holds without reading from the connection or flushing requests.
bool XDisplay::EventsQueued() const { return sdl && XEventsQueued(sdl->display, QueuedAlready) > 0; }

void XDisplay::Sync() const {
  if (sdl) XSync(sdl->display, False);
}

bool XDisplay::CloseRequested() const { return !connections.empty() && connections.front().CloseRequested(); }

bool XDisplay::BeginModeChange() { return !connections.empty() && connections.front().BeginModeChange(); }

void XDisplay::EndModeChange() {
  if (!connections.empty()) connections.front().EndModeChange();
}

template <typename Request>
void XDisplay::WithDisplay(Request request) const {
  if (!sdl) return;
  if (sdl->lock != nullptr) sdl->lock();
  // Classic SDL draws in a child of the window the window manager sees; the layer over SDL 2 has one window.
  request(sdl->display, sdl->wmwindow != 0 ? sdl->wmwindow : sdl->window);
  if (sdl->unlock != nullptr) sdl->unlock();
}

bool XDisplay::NoKeyHeld() const {
  bool none = false;
  WithDisplay([&](Display* display, Window) {
    char keys[32];
    XQueryKeymap(display, keys);
    none = std::all_of(std::begin(keys), std::end(keys), [](char byte) { return byte == 0; });
  });
  return none;
}

bool XDisplay::KeyDown(unsigned keycode) const {
  bool down = true;
  WithDisplay([&](Display* display, Window) {
    char keys[32];
    XQueryKeymap(display, keys);
    // The keymap has one bit for each keycode: 38 is bit 6 of byte 4. The remainder by 32 keeps a
    // code above 255 inside the array.
    down = (keys[keycode / 8 % 32] & (1 << (keycode % 8))) != 0;
  });
  return down;
}

int XDisplay::DesktopScale() const {
  // The qualified name reaches the free function; the bare one would find this method.
  return hollowmerle::DesktopScale(sdl ? XResourceManagerString(sdl->display) : nullptr, std::getenv("GDK_SCALE"));
}

bool XDisplay::CurrentWindowSize(int& width, int& height) const {
  bool known = false;
  WithDisplay([&](Display* display, Window window) {
    XWindowAttributes attributes;
    if (window != 0 && XGetWindowAttributes(display, window, &attributes)) {
      width = attributes.width;
      height = attributes.height;
      known = true;
    }
  });
  return known;
}

void XDisplay::SetWindowClass() const {
  WithDisplay([](Display* display, Window window) {
    if (window == 0) return;
    char name[] = "hollowmerle";
    XClassHint hint{name, name};
    XSetClassHint(display, window, &hint);
  });
}

void XDisplay::TakeFocusWithoutWindowManager() const {
  WithDisplay([](Display* display, Window window) {
    if (window == 0) return;
    if (!WithoutWindowManager(display, window)) return;
    XWindowAttributes attributes;
    // The server answers XSetInputFocus with an error when the window is not viewable, so an
    // unmapped one is passed over.
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return;
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XFlush(display);
  });
}

std::optional<WindowPosition> XDisplay::PlaceFullScreenWithoutWindowManager() const {
  std::optional<WindowPosition> former;
  WithDisplay([&](Display* display, Window window) {
    if (window == 0 || !WithoutWindowManager(display, window)) return;
    XWindowAttributes attributes;
    // The parent is the root here, so these are screen coordinates; a window already at the corner
    // gives no former place to go back to.
    if (!XGetWindowAttributes(display, window, &attributes) || (attributes.x == 0 && attributes.y == 0)) return;
    if (attributes.width != WidthOfScreen(attributes.screen) ||
        attributes.height != HeightOfScreen(attributes.screen)) {
      return;  // not a window of the whole screen
    }
    former = WindowPosition{attributes.x, attributes.y};
    XMoveWindow(display, window, 0, 0);
    XFlush(display);
  });
  return former;
}

void XDisplay::MoveWindowBack(WindowPosition position) const {
  WithDisplay([&](Display* display, Window window) {
    if (window == 0 || !WithoutWindowManager(display, window)) return;
    XMoveWindow(display, window, position.x, position.y);
    XFlush(display);
  });
}

void XDisplay::KeepKeyStateToKeyEvents() const {
  if (!sdl) return;
  if (sdl->lock != nullptr) sdl->lock();
  // The window the window manager sees, the one of the full screen, and the one drawn in (the
  // layer over SDL 2 has the last alone).
  for (Window window : {sdl->wmwindow, sdl->fswindow, sdl->window}) {
    XWindowAttributes attributes;
    if (window != 0 && XGetWindowAttributes(sdl->display, window, &attributes) &&
        (attributes.your_event_mask & KeymapStateMask)) {
      // XSelectInput replaces this connection's whole mask for the window, so the bits SDL chose
      // are passed again, less this one.
      XSelectInput(sdl->display, window, attributes.your_event_mask & ~KeymapStateMask);
    }
  }
  if (sdl->unlock != nullptr) sdl->unlock();
}

}  // namespace hollowmerle
