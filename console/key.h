// One key press as the game sees it, and the one table of the keys that have names.
//
// Every front end translates its own key identifiers (SDL's keysyms, a terminal's escape
// sequences, a browser's KeyboardEvent.key) to a NamedKey or a character, and gets the game's key
// through KeyOf: the codes below are written nowhere else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hollowmerle {

// The control characters the line editor acts on.
namespace keys {
inline constexpr std::uint8_t backspace = 8, tab = 9, enter = 13, escape = 27;
}  // namespace keys

// PC scan codes of the extended keys, which reach the game as two characters: 0, then the code.
namespace scan {
inline constexpr std::uint8_t home = 71, up = 72, pageUp = 73, left = 75, right = 77, end = 79, down = 80,
                              pageDown = 81, insert = 82, del = 83, f1 = 59, f10 = 68, f11 = 133, f12 = 134,
                              keypad5 = 76, printScreen = 55, menu = 93;
}  // namespace scan

struct Key {
  std::uint8_t character = 0;  // the code page 437 character; 0 for an extended key
  std::uint8_t scanCode = 0;   // the scan code of an extended key

  static constexpr Key Char(std::uint8_t c) { return {.character = c}; }
  static constexpr Key Extended(std::uint8_t code) { return {.scanCode = code}; }

  constexpr bool IsExtended() const { return character == 0; }

  // The text that PollKey returns for this key: one character, or 0 and the scan code.
  std::string Text() const {
    return IsExtended() ? std::string{'\0', static_cast<char>(scanCode)} : std::string(1, static_cast<char>(character));
  }

  friend constexpr bool operator==(Key, Key) = default;
};

// The keys that are known by a name rather than by the character they type.
enum class NamedKey : std::uint8_t {
  Enter,
  Backspace,
  Tab,
  Escape,
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  PageUp,
  PageDown,
  Insert,
  Delete,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  Keypad5,
  PrintScreen,
  Menu,
};

// A named key: what the game gets for it, and the name a browser gives it (KeyboardEvent.key).
struct NamedKeyEntry {
  NamedKey named;
  std::string_view name;
  Key key;
};

// Every named key, in the order of NamedKey.
inline constexpr NamedKeyEntry namedKeys[] = {
    {NamedKey::Enter, "Enter", Key::Char(keys::enter)},
    {NamedKey::Backspace, "Backspace", Key::Char(keys::backspace)},
    {NamedKey::Tab, "Tab", Key::Char(keys::tab)},
    {NamedKey::Escape, "Escape", Key::Char(keys::escape)},
    {NamedKey::Up, "ArrowUp", Key::Extended(scan::up)},
    {NamedKey::Down, "ArrowDown", Key::Extended(scan::down)},
    {NamedKey::Left, "ArrowLeft", Key::Extended(scan::left)},
    {NamedKey::Right, "ArrowRight", Key::Extended(scan::right)},
    {NamedKey::Home, "Home", Key::Extended(scan::home)},
    {NamedKey::End, "End", Key::Extended(scan::end)},
    {NamedKey::PageUp, "PageUp", Key::Extended(scan::pageUp)},
    {NamedKey::PageDown, "PageDown", Key::Extended(scan::pageDown)},
    {NamedKey::Insert, "Insert", Key::Extended(scan::insert)},
    {NamedKey::Delete, "Delete", Key::Extended(scan::del)},
    {NamedKey::F1, "F1", Key::Extended(scan::f1)},
    {NamedKey::F2, "F2", Key::Extended(scan::f1 + 1)},
    {NamedKey::F3, "F3", Key::Extended(scan::f1 + 2)},
    {NamedKey::F4, "F4", Key::Extended(scan::f1 + 3)},
    {NamedKey::F5, "F5", Key::Extended(scan::f1 + 4)},
    {NamedKey::F6, "F6", Key::Extended(scan::f1 + 5)},
    {NamedKey::F7, "F7", Key::Extended(scan::f1 + 6)},
    {NamedKey::F8, "F8", Key::Extended(scan::f1 + 7)},
    {NamedKey::F9, "F9", Key::Extended(scan::f1 + 8)},
    {NamedKey::F10, "F10", Key::Extended(scan::f10)},
    {NamedKey::F11, "F11", Key::Extended(scan::f11)},
    {NamedKey::F12, "F12", Key::Extended(scan::f12)},
    {NamedKey::Keypad5, "Clear", Key::Extended(scan::keypad5)},
    {NamedKey::PrintScreen, "PrintScreen", Key::Extended(scan::printScreen)},
    {NamedKey::Menu, "ContextMenu", Key::Extended(scan::menu)},
};
static_assert(scan::f1 + 9 == scan::f10);

// What the game gets for a named key.
constexpr Key KeyOf(NamedKey named) { return namedKeys[static_cast<std::size_t>(named)].key; }

// The named key a browser calls `name`, if any.
constexpr std::optional<NamedKey> NamedKeyCalled(std::string_view name) {
  for (const NamedKeyEntry& entry : namedKeys) {
    if (entry.name == name) return entry.named;
  }
  return std::nullopt;
}

// The table is in the order of NamedKey, so KeyOf can index it.
constexpr bool NamedKeysInOrder() {
  for (std::size_t i = 0; i < std::size(namedKeys); ++i) {
    if (static_cast<std::size_t>(namedKeys[i].named) != i) return false;
  }
  return true;
}
static_assert(NamedKeysInOrder());

}  // namespace hollowmerle
