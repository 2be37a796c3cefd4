// SDL's X display as the window uses it: SDL's connections to it (each an XConnection), SDL's
// windows on it, and every request the window makes of it beside SDL: the desktop's scale, the
// window's class and size, the keyboard focus and the place of a full screen where no window
// manager gives them, the keys held, and the keymap state SDL is not to take. What SDL says of
// its display is fetched once at the start and once after each change of video mode, which may
// replace its windows. Where SDL's video is not on X11 (its dummy driver) there is no display,
// and each request does nothing.
#pragma once

#include <deque>
#include <optional>

#include "window/x_connection.h"

namespace hollowmerle {

// A window's place on the screen.
struct WindowPosition {
  int x;
  int y;
};

class XDisplay {
 public:
  // Takes up the connections SDL has to the display so far; after SDL_Init. Classic SDL 1.2 has
  // its connections from then on, the compatibility layer over SDL 2 once a window is open.
  XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  // After each SDL_SetVideoMode: fetches SDL's windows anew, takes up a connection opened
  // meanwhile, names the window's class and keeps SDL's idea of the held keys to its key events.
  void Refresh();

  // True when SDL's video has a connection to an X display.
  bool Present() const { return sdl.has_value(); }
  // The X window SDL draws the picture in; 0 without one.
  unsigned long DrawnWindow() const { return sdl ? sdl->window : 0; }
  // The descriptor of SDL's connection for events; -1 without one.
  int Fd() const;
  // True once one of SDL's connections was noted lost.
  bool Lost() const;
  // True when Xlib has events queued that SDL is yet to read (those would not wake a poll).
  bool EventsQueued() const;
  // Waits until the server has handled every request, and Xlib has read every event sent before.
  void Sync() const;
  // True once a close request came to a window of the game (see XConnection).
  bool CloseRequested() const;
  // Before SDL_SetVideoMode (see XConnection): true when the events are kept over the change.
  bool BeginModeChange();
  // After SDL_SetVideoMode: what was kept goes back for SDL's next read.
  void EndModeChange();

  // True when the display reports no key held down; false when some is, or it cannot tell.
  bool NoKeyHeld() const;
  // True when the display reports the key with this X keycode held down; also when it cannot tell.
  bool KeyDown(unsigned keycode) const;

  // The desktop's scale (see DesktopScale) from the X resources of SDL's connection and GDK_SCALE.
  int DesktopScale() const;
  // The size the window has on the display now (its window manager's frame aside); false where
  // SDL has no X window.
  bool CurrentWindowSize(int& width, int& height) const;
  // Where no window manager gives the focus, gives it to the window: leaving full screen leaves
  // the pointer outside the restored window, and keys typed meanwhile would go to the root window.
  void TakeFocusWithoutWindowManager() const;
  // Where no window manager places windows, moves a window of the whole screen's size to the
  // screen's corner: SDL 2 (under the compatibility layer) makes the window full screen in place.
  // Where it moved the window from, when it did.
  std::optional<WindowPosition> PlaceFullScreenWithoutWindowManager() const;
  // Puts the window back there once it is a window again.
  void MoveWindowBack(WindowPosition position) const;

 private:
  // What SDL says of its display: its connections, its windows and the lock of its connection.
  struct SdlWindows {
    ::_XDisplay* display = nullptr;     // the connection for events
    ::_XDisplay* gfxdisplay = nullptr;  // classic SDL 1.2's second connection, which it draws through
    unsigned long window = 0;           // the window drawn in
    unsigned long wmwindow = 0;         // classic SDL's window the window manager sees
    unsigned long fswindow = 0;         // classic SDL's window of the full screen
    void (*lock)() = nullptr;
    void (*unlock)() = nullptr;
  };

  // Fetches what SDL says of its display, and takes up each connection not taken up yet.
  void Fetch();
  // Runs `request` with SDL's connection locked and the window the window manager sees.
  template <typename Request>
  void WithDisplay(Request request) const;
  // Names the window's class (WM_CLASS) `hollowmerle`, which docks match to the desktop entry.
  void SetWindowClass() const;
  // Asks for no keymap state on SDL's windows. The server sends it whenever the focus or the
  // pointer enters a window, which a mode change makes happen while keys are down. Classic SDL 1.2
  // copies it, and then takes a key released meanwhile as held and drops its next press as no
  // change; SDL 2 takes the keyboard as it is when it reads the event, not as it was then, and
  // lets go of the Alt of an Alt+Enter still in the queue, whose Enter then ends the line.
  void KeepKeyStateToKeyEvents() const;

  std::optional<SdlWindows> sdl;
  std::deque<XConnection> connections;  // the one for events first; entries stay put
};

}  // namespace hollowmerle
