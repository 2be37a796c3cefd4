// SDL 1.2's keys as the accessibility layer passes them on: X's key symbols and modifier bits,
// and the text and string a GTK window gives its key-event listeners.
#pragma once

#include <SDL.h>

#include <array>
#include <optional>

#include "access/bridge.h"

namespace hollowmerle {

// The key as the accessibility layer's key-event listeners are given it; `time` in milliseconds.
// A release, which SDL gives no character, carries the key's own character.
BridgeKey BridgeKeyOf(const SDL_keysym& keysym, bool pressed, std::uint32_t time);

// The keys of one window, one after the other: a release carries what its press carried (the
// symbol and text that the press's modifiers gave, as X reports a release).
class BridgeKeys {
 public:
  BridgeKey Of(const SDL_keysym& keysym, bool pressed, std::uint32_t time);

 private:
  std::array<std::optional<BridgeKey>, 256> held;  // the keys pressed and not yet released, by key code
};

}  // namespace hollowmerle
