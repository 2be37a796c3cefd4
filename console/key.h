// One key press as the game sees it, and the one table of the keys that have names.
//
// Every front end translates its own key identifiers (SDL's keysyms, a terminal's escape
// sequences, a browser's KeyboardEvent.key) to a NamedKey, a character, or Alt and a character,
// and gets the game's key through KeyOf or AltKeyOf: the codes below are written nowhere else.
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
// Alt and a key of the main block: the first scan code of each row of letters, and of the digits.
inline constexpr std::uint8_t altQ = 16, altA = 30, altZ = 44, alt1 = 120;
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

// A named key and what the game gets for it.
struct NamedKeyEntry {
  NamedKey named;
  Key key;
};

// Every named key, in the order of NamedKey.
inline constexpr NamedKeyEntry namedKeys[] = {
    {NamedKey::Enter, Key::Char(keys::enter)},
    {NamedKey::Backspace, Key::Char(keys::backspace)},
    {NamedKey::Tab, Key::Char(keys::tab)},
    {NamedKey::Escape, Key::Char(keys::escape)},
    {NamedKey::Up, Key::Extended(scan::up)},
    {NamedKey::Down, Key::Extended(scan::down)},
    {NamedKey::Left, Key::Extended(scan::left)},
    {NamedKey::Right, Key::Extended(scan::right)},
    {NamedKey::Home, Key::Extended(scan::home)},
    {NamedKey::End, Key::Extended(scan::end)},
    {NamedKey::PageUp, Key::Extended(scan::pageUp)},
    {NamedKey::PageDown, Key::Extended(scan::pageDown)},
    {NamedKey::Insert, Key::Extended(scan::insert)},
    {NamedKey::Delete, Key::Extended(scan::del)},
    {NamedKey::F1, Key::Extended(scan::f1)},
    {NamedKey::F2, Key::Extended(scan::f1 + 1)},
    {NamedKey::F3, Key::Extended(scan::f1 + 2)},
    {NamedKey::F4, Key::Extended(scan::f1 + 3)},
    {NamedKey::F5, Key::Extended(scan::f1 + 4)},
    {NamedKey::F6, Key::Extended(scan::f1 + 5)},
    {NamedKey::F7, Key::Extended(scan::f1 + 6)},
    {NamedKey::F8, Key::Extended(scan::f1 + 7)},
    {NamedKey::F9, Key::Extended(scan::f1 + 8)},
    {NamedKey::F10, Key::Extended(scan::f10)},
    {NamedKey::F11, Key::Extended(scan::f11)},
    {NamedKey::F12, Key::Extended(scan::f12)},
    {NamedKey::Keypad5, Key::Extended(scan::keypad5)},
    {NamedKey::PrintScreen, Key::Extended(scan::printScreen)},
    {NamedKey::Menu, Key::Extended(scan::menu)},
};
static_assert(scan::f1 + 9 == scan::f10);

// What the game gets for a named key.
constexpr Key KeyOf(NamedKey named) { return namedKeys[static_cast<std::size_t>(named)].key; }

// What the game gets for Alt and a character: as on the PC console, an extended key (0, then the
// scan code of the key's place) for a letter, in either case, or a digit, which ReadLine ignores
// and a key wait takes as any key; nothing for Alt and any other character, which has no such key.
constexpr std::optional<Key> AltKeyOf(char c) {
  constexpr std::string_view rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm", "1234567890"};
  constexpr std::uint8_t firsts[] = {scan::altQ, scan::altA, scan::altZ, scan::alt1};
  const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  for (std::size_t row = 0; row < std::size(rows); ++row) {
    if (const auto at = rows[row].find(lower); at != std::string_view::npos) {
      return Key::Extended(static_cast<std::uint8_t>(firsts[row] + at));
    }
  }
  return std::nullopt;
}

// The front ends' own actions: keys that never reach the game's queue, each acted on by the front
// end that read it (its window, its page), however it names the key.
enum class FrontEndAction : std::uint8_t {
  ToggleFullScreen,  // switch between the window and full screen
  Pause,             // hold the game until the next key
  EndRun,            // end the run at once
};

// The keys that may ask for an action, before any translation: a front end names its key so.
enum class ActionKey : std::uint8_t { Enter, Pause, Break };

// One action key with the modifiers it needs.
struct ActionEntry {
  ActionKey key;
  bool control = false;  // needs Control held
  bool alt = false;      // needs Alt held
  FrontEndAction action;
};

// Every front end's actions, tried from top to bottom: Break (Control and Pause, as X and the
// browsers name it) ends the run, Pause alone holds the game, Alt+Enter switches full screen.
inline constexpr ActionEntry frontEndActions[] = {
    {.key = ActionKey::Break, .action = FrontEndAction::EndRun},
    {.key = ActionKey::Pause, .control = true, .action = FrontEndAction::EndRun},
    {.key = ActionKey::Pause, .action = FrontEndAction::Pause},
    {.key = ActionKey::Enter, .alt = true, .action = FrontEndAction::ToggleFullScreen},
};

// The action a key asks for with the modifiers held; nothing for a key the game gets.
constexpr std::optional<FrontEndAction> ActionOf(ActionKey key, bool control, bool alt) {
  for (const ActionEntry& entry : frontEndActions) {
    if (entry.key == key && (control || !entry.control) && (alt || !entry.alt)) return entry.action;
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
