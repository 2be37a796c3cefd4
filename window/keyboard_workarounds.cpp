#include <X11/Xlib.h>

#include <algorithm>

#include "window/game_window.h"
#include "window/key_translation.h"
#include "window/x11_desktop.h"

namespace hollowmerle {
namespace {

// How often a key SDL repeats is checked to be still held, in case its release went elsewhere.
constexpr auto heldKeyCheck = std::chrono::milliseconds(50);

}  // namespace

void GameWindow::ForgetReleasedKeys(Clock::time_point now) {
  if (!keyboardCheckUntil || now < nextKeyboardCheck) return;
  if (now >= *keyboardCheckUntil) {
    keyboardCheckUntil.reset();
    return;
  }
  nextKeyboardCheck = now + keyboardCheckInterval;
  if (!NoKeyHeld()) return;
  // The server's answer comes after every event before it: key events read with it, or still in
  // SDL's queue, are yet to be handled and set SDL's idea of the keys themselves (a chord typed
  // just now has its presses there, and clearing its Alt would make its Enter a plain one).
  SDL_Event pending;
  if ((display != nullptr && XEventsQueued(display, QueuedAlready) > 0) ||
      SDL_PeepEvents(&pending, 1, SDL_PEEKEVENT, SDL_KEYDOWNMASK | SDL_KEYUPMASK) > 0) {
    return;
  }
  // While the mode changed, the focus moved, and SDL may have missed a release: it would take
  // that key as held, and drop its next press. No key is held now, whatever SDL thinks.
  int count = 0;
  Uint8* state = SDL_GetKeyState(&count);
  if (std::none_of(state, state + count, [](Uint8 key) { return key == SDL_PRESSED; })) return;
  std::fill_n(state, count, Uint8{SDL_RELEASED});
  SDL_SetModState(static_cast<SDLMod>(SDL_GetModState() & (KMOD_NUM | KMOD_CAPS)));
  held.reset();
}

void GameWindow::DiscardPendingKeys() {
  // Every event the server sent before now comes into SDL's queue and the keys among them go:
  // the end-of-run prompt waits for a key pressed after it appeared. Ctrl+Break still ends the run.
  if (display != nullptr) XSync(display, False);
  SDL_PumpEvents();
  SDL_Event keys[64];
  int count;
  while ((count = SDL_PeepEvents(keys, 64, SDL_GETEVENT, SDL_KEYDOWNMASK)) > 0) {
    for (int i = 0; i < count; ++i) {
      if (IsBreak(keys[i].key.keysym)) closeRequested = true;
    }
  }
  StopRepeat();
}

void GameWindow::StopRepeat() {
  if (!held) return;
  // The key counts as up for SDL too, so its next press is new.
  SDL_GetKeyState(nullptr)[held->sym] = SDL_RELEASED;
  held.reset();
}

void GameWindow::CheckHeldKey() {
  if (!held || display == nullptr || held->scanCode == 0) return;
  const auto now = Clock::now();
  if (now < nextHeldCheck) return;
  nextHeldCheck = now + heldKeyCheck;
  // The server knows which keys are down wherever their events went: a key released while
  // another window had the keyboard, or under a grab, is up here though SDL never heard of it.
  char keys[32];
  XQueryKeymap(display, keys);
  if (!(keys[held->scanCode / 8] & (1 << (held->scanCode % 8)))) StopRepeat();
}

}  // namespace hollowmerle
