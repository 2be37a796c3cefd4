#include "window/x_display_check.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace hollowmerle {
namespace {

using Clock = std::chrono::steady_clock;

std::atomic<bool> displayLost{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Xlib calls this when it finds the connection to the display broken inside a call, with the
// window thread busy in SDL: it notes the loss, and the window's loop ends the run.
int NoteLostConnection(Display*) {
  displayLost = true;
  return 0;
}

// Called next by Xlib, which would otherwise end the process; returning leaves the connection
// dead, so that every later call on it does nothing, until the loop ends the run.
void ContinueAfterLostConnection(Display*, void*) { displayLost = true; }

// Xlib calls this for an error the server reports. A window or pixmap that is gone (another
// client destroyed the window, or the server is going down) means the display is lost; any
// other error is told in one line and the game goes on.
int NoteError(Display* display, XErrorEvent* error) {
  if (error->error_code == BadDrawable || error->error_code == BadWindow || error->error_code == BadPixmap) {
    displayLost = true;
    return 0;
  }
  char text[128] = "";
  XGetErrorText(display, error->error_code, text, sizeof text);
  std::fprintf(stderr, "hollowmerle: the display reported an error: %s (request %d.%d)\n", text, error->request_code,
               error->minor_code);
  return 0;
}

// Whether SDL 1.2 draws on a display of this depth: 8, 15, 16, 24 or 32 bits.
bool DrawableDepth(int depth) { return depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32; }

// Whether a visual takes SDL's 32-bit pixels as they are: TrueColor, eight bits a channel.
bool EightBitsAChannel(const XVisualInfo& visual) {
  return visual.c_class == TrueColor && (visual.depth == 24 || visual.depth == 32) && visual.red_mask == 0xFF0000 &&
         visual.green_mask == 0xFF00 && visual.blue_mask == 0xFF;
}

}  // namespace

// True for the ways a busy X server turns a connection away for a moment.
bool RefusedForAMoment(int error) { return error == EAGAIN || error == ECONNRESET || error == EINTR; }

// Connects to the X display the way SDL will, to say what is wrong before SDL only says "No
// available video device", and picks the video mode: 8-bit PseudoColor displays get a palette
// of their own, so the colours are exact. Nothing, with the reason in `error`, when it cannot.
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

void NoteXErrors() { XSetErrorHandler(NoteError); }

void NoteLostConnectionOf(::_XDisplay* display) {
  // In place of SDL 1.2's own handler, which forgets its connection and so would crash later calls.
  XSetIOErrorHandler(NoteLostConnection);
  if (display != nullptr) XSetIOErrorExitHandler(display, ContinueAfterLostConnection, nullptr);
}

void NoteLostConnectionsOfSdl() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWMInfo(&info) != 1 || info.subsystem != SDL_SYSWM_X11) {
    NoteLostConnectionOf(nullptr);
    return;
  }
  // Classic SDL 1.2 draws through a second connection of its own.
  NoteLostConnectionOf(info.info.x11.display);
  if (info.info.x11.gfxdisplay != nullptr && info.info.x11.gfxdisplay != info.info.x11.display) {
    NoteLostConnectionOf(info.info.x11.gfxdisplay);
  }
}

bool XDisplayLost() { return displayLost; }

}  // namespace hollowmerle
