// What the window makes of an SDL key press: the key the game gets, or a key of the window's own.
#pragma once

#include <SDL.h>

#include <optional>

#include "console/console.h"

namespace hollowmerle {

// The key the game gets for an SDL key press; nothing for modifier and lock keys,
// dead keys and characters that code page 437 lacks.
std::optional<Key> TranslateKey(const SDL_keysym& keysym);

// The window's own action for an SDL key press (see frontEndActions); nothing for the game's keys.
std::optional<FrontEndAction> WindowActionOf(const SDL_keysym& keysym);

// True when the key asks to end the run: Ctrl+Break (X names Ctrl+Pause Break).
bool IsBreak(const SDL_keysym& keysym);

}  // namespace hollowmerle
