// A key as SDL 1.2 reports it, for the tests of the code that takes SDL's keys.
#pragma once

#include <SDL.h>

namespace hollowmerle {

// The key `sym` typing `unicode` (0 for none, as in a release) with the modifiers `mod` held.
inline SDL_keysym Keysym(SDLKey sym, Uint16 unicode, SDLMod mod = KMOD_NONE, Uint8 scancode = 0) {
  SDL_keysym keysym{};
  keysym.sym = sym;
  keysym.unicode = unicode;
  keysym.mod = mod;
  keysym.scancode = scancode;
  return keysym;
}

}  // namespace hollowmerle
