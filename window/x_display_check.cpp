#include "window/x_display_check.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace hollowmerle {
namespace {

using Clock = std::chrono::steady_clock;

// Whether SDL 1.2 draws on a display of this depth: 8, 15, 16, 24 or 32 bits.
bool DrawableDepth(int depth) { return depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32; }

// Whether a visual takes SDL's 32-bit pixels as they are: TrueColor, eight bits a channel.
bool EightBitsAChannel(const XVisualInfo& visual) {
  return visual.c_class == TrueColor && (visual.depth == 24 || visual.depth == 32) && visual.red_mask == 0xFF0000 &&
         visual.green_mask == 0xFF00 && visual.blue_mask == 0xFF;
}

}  // namespace

bool RefusedForAMoment(int error) { return error == EAGAIN || error == ECONNRESET || error == EINTR; }

std::optional<VideoMode> CheckX11Display(std::string& error) {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') {
    error = "no display (DISPLAY is not set)";
    return std::nullopt;
  }
  const auto deadline = Clock::now() + connectPatience;
  Display* display = nullptr;
  for (;;) {
    errno = 0;
    display = XOpenDisplay(name);
    if (display != nullptr || !RefusedForAMoment(errno) || Clock::now() + connectPause > deadline) break;
    std::this_thread::sleep_for(connectPause);
  }
  if (display == nullptr) {
    error = std::string("cannot connect to the display '") + name + "'";
    return std::nullopt;
  }
  const int screen = DefaultScreen(display);
  const int depth = DefaultDepth(display, screen);
  const bool pseudoColor = depth == 8 && DefaultVisual(display, screen)->c_class == PseudoColor;
  if (!DrawableDepth(depth) && std::getenv("SDL_VIDEO_X11_VISUALID") == nullptr) {
    // SDL 1.2 draws nothing in the default visual of a deeper display (30 bits, say), but such
    // servers mostly offer a visual of eight bits a channel too: the window uses that one.
    XVisualInfo wanted{};
    wanted.screen = screen;
    int count = 0;
    XVisualInfo* visuals = XGetVisualInfo(display, VisualScreenMask, &wanted, &count);
    const XVisualInfo* usable = std::find_if(visuals, visuals + count, EightBitsAChannel);
    if (usable != visuals + count) {
      char id[32];
      std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(usable->visualid));
      setenv("SDL_VIDEO_X11_VISUALID", id, 1);
    } else {
      error = "the display is " + std::to_string(depth) + " bits deep, and SDL 1.2 draws on none of its visuals";
    }
    if (visuals != nullptr) XFree(visuals);
  }
  XCloseDisplay(display);
  if (!error.empty()) return std::nullopt;
  VideoMode mode;
  if (pseudoColor) mode = {8, SDL_SWSURFACE | SDL_HWPALETTE};
  return mode;
}

}  // namespace hollowmerle
