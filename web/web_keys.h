// The key the game gets for a key press in a browser, from the KeyboardEvent's `key`.
#pragma once

#include <optional>
#include <string_view>

#include "console/key.h"

namespace hollowmerle {

// The game's key for a KeyboardEvent.key: one character (UTF-8) as its code page 437 code, or a
// named key such as "Enter" or "ArrowUp"; nothing for modifier and lock keys, dead keys, other
// named keys and characters that code page 437 lacks. The page filters the browser's shortcuts.
std::optional<Key> TranslateWebKey(std::string_view key);

}  // namespace hollowmerle
