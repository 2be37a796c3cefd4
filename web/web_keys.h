// The keys the game gets for what a browser reports: a key press's KeyboardEvent.key, or text
// that a soft keyboard, an input method or a paste put in the command field.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "console/key.h"

namespace hollowmerle {

// The game's key for a KeyboardEvent.key: one character (UTF-8) as its code page 437 code, or a
// named key such as "Enter" or "ArrowUp"; nothing for modifier and lock keys, dead keys, other
// named keys and characters that code page 437 lacks. The page filters the browser's shortcuts.
std::optional<Key> TranslateWebKey(std::string_view key);

// The page's own action for a KeyboardEvent.key with Control and Alt as held (see
// frontEndActions): "Enter", "Pause" and "Cancel" (the browsers' Ctrl+Pause) may ask for one.
std::optional<FrontEndAction> WebActionOf(std::string_view key, bool control, bool alt);

// The game's keys for typed text (UTF-8): each character that code page 437 has, a line break
// ("\n", "\r" or "\r\n") as Enter and a tab as Tab; other control characters, characters the
// code page lacks and bytes that are not UTF-8 give nothing.
std::vector<Key> TranslateWebText(std::string_view text);

}  // namespace hollowmerle
