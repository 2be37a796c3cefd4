#include "window/x_errors.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>

namespace hollowmerle {
namespace {

// One connection to the display, and whether it was seen broken.
struct Connection {
  Display* display = nullptr;
  std::atomic<bool> lost{false};
};
static_assert(std::atomic<bool>::is_always_lock_free);

// The connections noted, found by the display Xlib's handlers are given. Entries stay put, so
// that the handler of a broken connection holds its own.
std::deque<Connection> connections;
std::mutex connectionsMutex;

// The entry of a display, made the first time it is asked for.
Connection& ConnectionOf(Display* display) {
  const std::lock_guard lock(connectionsMutex);
  for (Connection& connection : connections) {
    if (connection.display == display) return connection;
  }
  Connection& added = connections.emplace_back();
  added.display = display;
  return added;
}

// Xlib calls this when it finds a connection to the display broken inside a call, with the
// window thread busy in SDL: it notes the loss, and the window's loop ends the run.
int NoteLostConnection(Display* display) {
  ConnectionOf(display).lost = true;
  return 0;
}

// Called next by Xlib, which would otherwise end the process; returning leaves the connection
// dead, so that every later call on it does nothing, until the loop ends the run.
void ContinueAfterLostConnection(Display*, void* connection) { static_cast<Connection*>(connection)->lost = true; }

// Xlib calls this for an error the server reports. A window or pixmap that is gone (another
// client destroyed the window, or the server is going down) means the display is lost; any
// other error is told in one line and the game goes on.
int NoteError(Display* display, XErrorEvent* error) {
  if (error->error_code == BadDrawable || error->error_code == BadWindow || error->error_code == BadPixmap) {
    ConnectionOf(display).lost = true;
    return 0;
  }
  char text[128] = "";
  XGetErrorText(display, error->error_code, text, sizeof text);
  std::fprintf(stderr, "hollowmerle: the display reported an error: %s (request %d.%d)\n", text, error->request_code,
               error->minor_code);
  return 0;
}

// Notes a connection lost when it breaks inside an Xlib call, in place of SDL 1.2's own handler,
// which forgets its connection and so would crash later calls.
void NoteLostConnectionOf(Display* display) {
  XSetIOErrorHandler(NoteLostConnection);
  if (display != nullptr) XSetIOErrorExitHandler(display, ContinueAfterLostConnection, &ConnectionOf(display));
}

}  // namespace

void NoteXErrors() { XSetErrorHandler(NoteError); }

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

bool XDisplayLost() {
  const std::lock_guard lock(connectionsMutex);
  for (const Connection& connection : connections) {
    if (connection.lost) return true;
  }
  return false;
}

}  // namespace hollowmerle
