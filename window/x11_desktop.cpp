#include "window/x11_desktop.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "raster/raster.h"

namespace hollowmerle {
namespace {

constexpr int largestDesktopScale = 8;

// The number at the start of `text` after spaces and tabs; nothing when there is none.
bool LeadingNumber(std::string_view text, double& value) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end != text.data();
}

// The value of `Xft.dpi` in a resource string, one `name:\tvalue` a line; 0 when it is not there.
double XftDpi(std::string_view resources) {
  constexpr std::string_view name = "Xft.dpi:";
  while (!resources.empty()) {
    const std::size_t end = std::min(resources.find('\n'), resources.size());
    const std::string_view line = resources.substr(0, end);
    double dpi = 0;
    if (line.starts_with(name) && LeadingNumber(line.substr(name.size()), dpi) && dpi > 0) return dpi;
    resources.remove_prefix(std::min(end + 1, resources.size()));
  }
  return 0;
}

// SDL's X connection and windows, when it has them.
bool X11Info(SDL_SysWMinfo& info) {
  SDL_VERSION(&info.version);
  return SDL_GetWMInfo(&info) == 1 && info.subsystem == SDL_SYSWM_X11 && info.info.x11.display != nullptr;
}

// Runs `request` with SDL's display connection locked, when there is one.
template <typename Request>
void WithDisplay(Request request) {
  SDL_SysWMinfo info;
  if (!X11Info(info)) return;
  if (info.info.x11.lock_func != nullptr) info.info.x11.lock_func();
  // Classic SDL draws in a child of the window the window manager sees; the layer over SDL 2 has one window.
  request(info.info.x11.display, info.info.x11.wmwindow != 0 ? info.info.x11.wmwindow : info.info.x11.window);
  if (info.info.x11.unlock_func != nullptr) info.info.x11.unlock_func();
}

// A window manager puts the window in a frame of its own and gives the focus; without one the
// window stays a child of the root and the focus goes where the pointer is.
bool WithoutWindowManager(Display* display, Window window) {
  Window root = None, parent = None, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return false;
  if (children != nullptr) XFree(children);
  return parent == root;
}

}  // namespace

int DesktopScale(const char* resources, const char* gdkScale) {
  if (resources != nullptr) {
    if (const double dpi = XftDpi(resources); dpi > 0) {
      return std::clamp(static_cast<int>(std::lround(dpi / 96.0)), 1, largestDesktopScale);
    }
  }
  if (gdkScale != nullptr) {
    int scale = 0;
    const std::string_view text(gdkScale);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), scale);
    if (error == std::errc() && end == text.data() + text.size() && scale >= 1) {
      return std::min(scale, largestDesktopScale);
    }
  }
  return 1;
}

int DesktopScaleOfDisplay() {
  const char* resources = nullptr;
  SDL_SysWMinfo info;
  if (X11Info(info)) resources = XResourceManagerString(info.info.x11.display);
  return DesktopScale(resources, std::getenv("GDK_SCALE"));
}

int ScaleThatFits(int wanted, int desktopWidth, int desktopHeight) {
  if (desktopWidth <= 0 || desktopHeight <= 0) return std::max(wanted, 1);
  const int fits = std::min(desktopWidth / windowWidth, desktopHeight / windowHeight);
  return std::max(1, std::min(wanted, fits));
}

bool CurrentWindowSize(int& width, int& height) {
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

void SetWindowClass() {
  WithDisplay([](Display* display, Window window) {
    if (window == 0) return;
    char name[] = "hollowmerle";
    XClassHint hint{name, name};
    XSetClassHint(display, window, &hint);
  });
}

void TakeFocusWithoutWindowManager() {
  WithDisplay([](Display* display, Window window) {
    if (window == 0) return;
    if (!WithoutWindowManager(display, window)) return;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return;
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XFlush(display);
  });
}

std::optional<WindowPosition> PlaceFullScreenWithoutWindowManager() {
  std::optional<WindowPosition> former;
  WithDisplay([&](Display* display, Window window) {
    if (window == 0 || !WithoutWindowManager(display, window)) return;
    XWindowAttributes attributes;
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

void MoveWindowBack(WindowPosition position) {
  WithDisplay([&](Display* display, Window window) {
    if (window == 0 || !WithoutWindowManager(display, window)) return;
    XMoveWindow(display, window, position.x, position.y);
    XFlush(display);
  });
}

void KeepKeyStateToKeyEvents() {
  SDL_SysWMinfo info;
  if (!X11Info(info)) return;
  if (info.info.x11.lock_func != nullptr) info.info.x11.lock_func();
  // The window the window manager sees, the one of the full screen, and the one drawn in (the
  // layer over SDL 2 has the last alone).
  for (Window window : {info.info.x11.wmwindow, info.info.x11.fswindow, info.info.x11.window}) {
    XWindowAttributes attributes;
    if (window != 0 && XGetWindowAttributes(info.info.x11.display, window, &attributes) &&
        (attributes.your_event_mask & KeymapStateMask)) {
      XSelectInput(info.info.x11.display, window, attributes.your_event_mask & ~KeymapStateMask);
    }
  }
  if (info.info.x11.unlock_func != nullptr) info.info.x11.unlock_func();
}

bool NoKeyHeld() {
  bool none = false;
  WithDisplay([&](Display* display, Window) {
    char keys[32];
    XQueryKeymap(display, keys);
    none = std::all_of(std::begin(keys), std::end(keys), [](char byte) { return byte == 0; });
  });
  return none;
}

}  // namespace hollowmerle
