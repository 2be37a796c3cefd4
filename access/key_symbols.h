// SDL 1.2's keys as the accessibility layer passes them on: X's key symbols and modifier bits.
#pragma once

#include <SDL.h>

#include "access/bridge.h"

namespace hollowmerle {

// The key as the accessibility layer's key-event listeners are given it; `time` in milliseconds.
BridgeKey BridgeKeyOf(const SDL_keysym& keysym, bool pressed, std::uint32_t time);

}  // namespace hollowmerle
