#include <X11/Xlib.h>

#include <algorithm>

#include "window/game_window.h"
#include "window/x11_desktop.h"

namespace hollowmerle {

void GameWindow::ForgetReleasedKeys(Clock::time_point now) {
  if (!keyboardCheckUntil || now < nextKeyboardCheck) return;
  if (now >= *keyboardCheckUntil) {
    keyboardCheckUntil.reset();
    return;
  }
  nextKeyboardCheck = now + keyboardCheckInterval;
  if (!NoKeyHeld()) return;
  // The server's answer comes after every event before it: key events read with it, or still in
  // the queue, are yet to be handled and set SDL's idea of the keys themselves (a chord typed
  // just now has its presses there, and clearing its Alt would make its Enter a plain one).
  if ((display != nullptr && XEventsQueued(display, QueuedAlready) > 0) || EventsQueued()) return;
  // While the mode changed, the focus moved, and SDL may have missed a release: it would take
  // that key as held, and drop its next press. No key is held now, whatever SDL thinks.
  int count = 0;
  Uint8* state = SDL_GetKeyState(&count);
  if (std::none_of(state, state + count, [](Uint8 key) { return key == SDL_PRESSED; })) return;
  std::fill_n(state, count, Uint8{SDL_RELEASED});
  SDL_SetModState(static_cast<SDLMod>(SDL_GetModState() & (KMOD_NUM | KMOD_CAPS)));
  repeat.Forget();
}

}  // namespace hollowmerle
