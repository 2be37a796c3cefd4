// What the window tells a listener beside it, such as the accessibility layer: the console's
// events, the keys as they go down and up (which the listener may take for itself), the keyboard
// focus, and the window's activation.
#pragma once

#include <SDL.h>

#include "console/console.h"

namespace hollowmerle {

// Where the window shows the picture: its X window (0 where it has none), and the picture's
// whole scale and top-left corner within that window.
struct WindowGeometry {
  unsigned long xWindow = 0;
  int scale = 1;
  int x = 0;
  int y = 0;
  friend constexpr bool operator==(const WindowGeometry&, const WindowGeometry&) = default;
};

class WindowHook : public ConsoleObserver {
 public:
  // A key went down or up in the window (every key, the window's own ones too), asked before the
  // window acts on it; on the window thread. True when the listener took the key for itself: the
  // window then does nothing with that press or release (a release still ends the key's repeat).
  virtual bool OnKey(const SDL_keysym& keysym, bool pressed) = 0;
  // The window gained or lost the keyboard focus; on the window thread.
  virtual void OnFocus(bool focused) = 0;
  // The window was shown anew: once it opened (with whether it has the focus), and after a switch of full screen.
  virtual void OnActivated(bool focused) = 0;
  // The picture's place in the window: once the hook is set, and after every change of mode; on the window thread.
  virtual void OnGeometry(const WindowGeometry&) {}
};

}  // namespace hollowmerle
