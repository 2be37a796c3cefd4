/*
 * Turns browser key names and typed text into the game's keys. A key press is looked up first in a
 * table of named keys and, failing that, read as a single character; text is decoded byte by byte,
 * with line breaks and tabs turned into named keys. Both paths share one character filter, so they
 * accept the same printable characters. Page actions are matched separately and do not consult the
 * table. No state is kept between calls.
 */
#include "web/web_keys.h"

#include "console/cp437.h"
#include "console/utf8.h"

namespace hollowmerle {
namespace {

// The names a browser gives the named keys (KeyboardEvent.key).
struct WebKeyName {
  std::string_view name;
  NamedKey named;
};
// Matched exactly, case included.
constexpr WebKeyName webKeyNames[] = {
    {"Enter", NamedKey::Enter},
    {"Backspace", NamedKey::Backspace},
    {"Tab", NamedKey::Tab},
    {"Escape", NamedKey::Escape},
    {"ArrowUp", NamedKey::Up},
    {"ArrowDown", NamedKey::Down},
    {"ArrowLeft", NamedKey::Left},
    {"ArrowRight", NamedKey::Right},
    {"Home", NamedKey::Home},
    {"End", NamedKey::End},
    {"PageUp", NamedKey::PageUp},
    {"PageDown", NamedKey::PageDown},
    {"Insert", NamedKey::Insert},
    {"Delete", NamedKey::Delete},
    {"F1", NamedKey::F1},
    {"F2", NamedKey::F2},
    {"F3", NamedKey::F3},
    {"F4", NamedKey::F4},
    {"F5", NamedKey::F5},
    {"F6", NamedKey::F6},
    {"F7", NamedKey::F7},
    {"F8", NamedKey::F8},
    {"F9", NamedKey::F9},
    {"F10", NamedKey::F10},
    {"F11", NamedKey::F11},
    {"F12", NamedKey::F12},
    {"Clear", NamedKey::Keypad5},
    {"PrintScreen", NamedKey::PrintScreen},
    {"ContextMenu", NamedKey::Menu},
};

// The named key a browser calls `name`, if any.
std::optional<NamedKey> NamedKeyCalled(std::string_view name) {
  for (const WebKeyName& entry : webKeyNames) {
    if (entry.name == name) return entry.named;
  }
  return std::nullopt;
}

// The key of one typed character, or nothing; control characters come only from named keys.
std::optional<Key> CharacterKey(char32_t point) {
  // Excludes the C0 controls and DEL before the code page lookup, so a raw 0x1B in pasted text
  // cannot become a key.
  if (point < 0x20 || point == 0x7F) return std::nullopt;
  if (const auto code = UnicodeToCp437(point)) return Key::Char(*code);
  return std::nullopt;
}

}  // namespace

std::optional<Key> TranslateWebKey(std::string_view key) {
  if (const auto named = NamedKeyCalled(key)) return KeyOf(*named);
  const auto point = SingleCodePoint(key);
  if (!point) return std::nullopt;
  return CharacterKey(*point);
}

std::optional<FrontEndAction> WebActionOf(std::string_view key, bool control, bool alt) {
  if (key == "Enter") return ActionOf(ActionKey::Enter, control, alt);
  if (key == "Pause") return ActionOf(ActionKey::Pause, control, alt);
  if (key == "Cancel") return ActionOf(ActionKey::Break, control, alt);
  return std::nullopt;
}

std::vector<Key> TranslateWebText(std::string_view text) {
  std::vector<Key> keys;
  Utf8Decoder decoder;
  bool afterReturn = false;  // "\r\n" is one line break
  for (const char byte : text) {
    auto step = decoder.Feed(static_cast<std::uint8_t>(byte));
    // The byte that broke off a sequence may itself start a character, so it is fed again: after a
    // stray 0xC3, an "A" is still considered.
    if (step == Utf8Decoder::Step::BrokeOff) step = decoder.Feed(static_cast<std::uint8_t>(byte));  // afresh
    if (step != Utf8Decoder::Step::Done) continue;
    const char32_t point = decoder.CodePoint();
    // For "\r\n\n" the "\r" gives Enter, the first "\n" is skipped and clears the flag, and the
    // second "\n" gives another Enter.
    if (point == U'\n' && afterReturn) {
      afterReturn = false;
      continue;
    }
    afterReturn = point == U'\r';
    if (point == U'\r' || point == U'\n') {
      keys.push_back(KeyOf(NamedKey::Enter));
    } else if (point == U'\t') {
      keys.push_back(KeyOf(NamedKey::Tab));
    } else if (const auto key = CharacterKey(point)) {
      keys.push_back(*key);
    }
  }
  return keys;
}

}  // namespace hollowmerle
