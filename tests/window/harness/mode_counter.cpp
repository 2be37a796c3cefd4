// Preloaded into the game: writes a line "width height fullscreen" to the file named by
// HOLLOWMERLE_MODE_LOG before each SDL_SetVideoMode, then calls SDL's own.
//
// With HOLLOWMERLE_MODE_SEND, every call from the second (or from HOLLOWMERLE_MODE_SEND_FROM) on also sends the game,
// through a connection of its own, what a player or a window manager might send just as the mode changes, and waits
// until the server has passed it on to the game's connection: "close" (the window manager's
// WM_DELETE_WINDOW), "break" (Ctrl+Break typed) or "letters" (the second call types a, the
// third b, and so on, counted from the first call that sends).
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using SetVideoMode = SDL_Surface* (*)(int, int, int, Uint32);

// SDL's own SDL_SetVideoMode, the next one after this library's.
SetVideoMode Next() {
  static const auto next = reinterpret_cast<SetVideoMode>(dlsym(RTLD_NEXT, "SDL_SetVideoMode"));
  return next;
}

// Presses and releases the keys of a chord through XTEST.
void Press(Display* display, const KeySym* keysyms, int count) {
  for (int i = 0; i < count; ++i) XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysyms[i]), True, CurrentTime);
  for (int i = count - 1; i >= 0; --i) {
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysyms[i]), False, CurrentTime);
  }
}

// Sends what HOLLOWMERLE_MODE_SEND names, for the `call`th mode change.
void Send(const char* what, int call, int first) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWMInfo(&info) != 1 || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  if (std::strcmp(what, "close") == 0) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = info.info.x11.wmwindow;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, info.info.x11.wmwindow, False, NoEventMask, &event);
  } else if (std::strcmp(what, "break") == 0) {
    const KeySym chord[] = {XK_Control_L, XK_Pause};
    Press(display, chord, 2);
  } else if (std::strcmp(what, "letters") == 0) {
    const KeySym letter[] = {static_cast<KeySym>(XK_a + (call - first) % 26)};
    Press(display, letter, 1);
  }
  XSync(display, False);
  XCloseDisplay(display);
}

}  // namespace

extern "C" SDL_Surface* SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags) {
  static int calls = 0;
  ++calls;
  if (const char* path = std::getenv("HOLLOWMERLE_MODE_LOG")) {
    if (std::FILE* log = std::fopen(path, "a")) {
      std::fprintf(log, "%d %d %d\n", width, height, (flags & SDL_FULLSCREEN) ? 1 : 0);
      std::fclose(log);
    }
  }
  const char* from = std::getenv("HOLLOWMERLE_MODE_SEND_FROM");
  if (const char* what = std::getenv("HOLLOWMERLE_MODE_SEND");
      what != nullptr && calls >= (from ? std::atoi(from) : 2)) {
    Send(what, calls, from ? std::atoi(from) : 2);
  }
  return Next()(width, height, bpp, flags);
}
