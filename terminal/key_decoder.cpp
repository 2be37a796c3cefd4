#include "terminal/key_decoder.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "console/cp437.h"

namespace hollowmerle {
namespace {

constexpr std::uint8_t escape = 27, enter = 13, backspace = 8, tab = 9;
constexpr std::size_t longestSequence = 32;  // a longer "sequence" is noise and is dropped

// The key of a CSI sequence ending in a letter (xterm, VTE, kitty, tmux: the modifiers do not matter).
struct LetterKey {
  char final;
  std::uint8_t scanCode;
};
constexpr LetterKey csiLetterKeys[] = {
    {'A', scan::up},  {'B', scan::down}, {'C', scan::right},  {'D', scan::left},   {'H', scan::home},
    {'F', scan::end}, {'P', scan::f1},   {'Q', scan::f1 + 1}, {'R', scan::f1 + 2}, {'S', scan::f1 + 3},
};
static_assert(std::size(csiLetterKeys) == 10);

// The key of a CSI sequence "ESC [ n ~" by its number n (VT220 style, as xterm, VTE, tmux and the Linux console send).
struct TildeKey {
  int number;
  std::uint8_t scanCode;
};
constexpr TildeKey csiTildeKeys[] = {
    {1, scan::home},     {2, scan::insert},  {3, scan::del},     {4, scan::end},     {5, scan::pageUp},
    {6, scan::pageDown}, {7, scan::home},    {8, scan::end},     {11, scan::f1},     {12, scan::f1 + 1},
    {13, scan::f1 + 2},  {14, scan::f1 + 3}, {15, scan::f1 + 4}, {17, scan::f1 + 5}, {18, scan::f1 + 6},
    {19, scan::f1 + 7},  {20, scan::f1 + 8}, {21, scan::f1 + 9}, {23, scan::f11},    {24, scan::f12},
};
static_assert(std::size(csiTildeKeys) == 20);

// The keys of the keypad in application mode, "ESC O x": the character each one types.
struct KeypadKey {
  char final;
  std::uint8_t character;
};
constexpr KeypadKey ss3KeypadKeys[] = {
    {'M', enter}, {'j', '*'}, {'k', '+'}, {'l', ','}, {'m', '-'}, {'n', '.'}, {'o', '/'}, {'X', '='}, {'p', '0'},
    {'q', '1'},   {'r', '2'}, {'s', '3'}, {'t', '4'}, {'u', '5'}, {'v', '6'}, {'w', '7'}, {'x', '8'}, {'y', '9'},
};
static_assert(std::size(ss3KeypadKeys) == 18);

// The first number of a parameter string ("1;5" gives 1); 1 when there is none, -1 when it is not a number.
int FirstParameter(std::string_view params) {
  if (params.empty() || params[0] == ';') return 1;
  int value = 0;
  for (char c : params) {
    if (c == ';' || c == ':') break;
    if (c < '0' || c > '9' || value > 9999) return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

void KeyDecoder::AddSequence(std::string_view s, Key key) {
  if (s.size() >= 2 && s.size() <= longestSequence && static_cast<std::uint8_t>(s[0]) == escape) {
    added.push_back({std::string(s), key});
  }
}

void KeyDecoder::Feed(std::string_view bytes, std::vector<Key>& keys) {
  for (char c : bytes) FeedByte(static_cast<std::uint8_t>(c), keys);
}

void KeyDecoder::Timeout(std::vector<Key>& keys) {
  if (state == State::Escape) keys.push_back(Key::Char(escape));
  Reset();
}

void KeyDecoder::Reset() {
  state = State::Ground;
  sequence.clear();
  params.clear();
  utf8.Reset();
}

bool KeyDecoder::MatchAdded(std::vector<Key>& keys) {
  for (const Added& a : added) {
    if (a.sequence == sequence) {
      keys.push_back(a.key);
      Reset();
      return true;
    }
  }
  return false;
}

void KeyDecoder::FeedByte(std::uint8_t byte, std::vector<Key>& keys) {
  if (state == State::Ground) return Ground(byte, keys);
  if (state == State::Utf8) {
    switch (utf8.Feed(byte)) {
      case Utf8Decoder::Step::Pending: return;
      case Utf8Decoder::Step::Done:
        state = State::Ground;
        if (const auto code = UnicodeToCp437(utf8.CodePoint())) keys.push_back(Key::Char(*code));
        return;
      default:
        // The character broke off: drop it, and take this byte afresh.
        Reset();
        return Ground(byte, keys);
    }
  }

  sequence += static_cast<char>(byte);
  if (MatchAdded(keys)) return;
  if (sequence.size() > longestSequence) return Reset();
  switch (state) {
    case State::Escape:
      if (byte == '[') {
        state = State::Csi;
      } else if (byte == 'O') {
        state = State::Ss3;
      } else if (byte == escape) {
        // Escape pressed twice: the first one stands alone.
        keys.push_back(Key::Char(escape));
        sequence.assign(1, static_cast<char>(escape));
      } else if (byte < 0x20 || byte == 0x7F) {
        // Not a sequence: Escape, then the control key.
        keys.push_back(Key::Char(escape));
        Reset();
        Ground(byte, keys);
      } else {
        Reset();  // Alt and a character: the game has no such key
      }
      return;
    case State::Csi:
      if (byte == '[' && params.empty() && sequence.size() == 3) {
        state = State::LinuxFunction;
      } else if (byte >= 0x20 && byte <= 0x3F) {
        params += static_cast<char>(byte);
      } else if (byte >= 0x40 && byte <= 0x7E) {
        FinishCsi(byte, keys);
      } else {
        Reset();  // broken off by a control byte: the sequence is dropped, the byte taken afresh
        Ground(byte, keys);
      }
      return;
    case State::LinuxFunction:
      // The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
      if (byte >= 'A' && byte <= 'E') keys.push_back(Key::Extended(static_cast<std::uint8_t>(scan::f1 + (byte - 'A'))));
      Reset();
      return;
    case State::Ss3:
      if ((byte >= '0' && byte <= '9') || byte == ';') {
        params += static_cast<char>(byte);  // a modifier, as some terminals send with F1 to F4
      } else if (byte >= 0x40 && byte <= 0x7E) {
        FinishSs3(byte, keys);
      } else {
        Reset();
        Ground(byte, keys);
      }
      return;
    default: Reset(); return;
  }
}

void KeyDecoder::Ground(std::uint8_t byte, std::vector<Key>& keys) {
  if (byte == escape) {
    state = State::Escape;
    sequence.assign(1, static_cast<char>(escape));
    params.clear();
  } else if (byte == '\r' || byte == '\n') {
    keys.push_back(Key::Char(enter));
  } else if (byte == 0x7F || byte == backspace) {
    keys.push_back(Key::Char(backspace));
  } else if (byte < 0x80) {
    if (byte != 0) keys.push_back(Key::Char(byte));
  } else if (utf8.Feed(byte) == Utf8Decoder::Step::Pending) {
    state = State::Utf8;
  }
  // Other bytes from 0x80 on cannot start a UTF-8 character and are dropped.
}

void KeyDecoder::FinishCsi(std::uint8_t final, std::vector<Key>& keys) {
  const std::string p = params;
  Reset();
  // Private sequences (mouse, focus and other reports) start with < = > or ?; none is a key.
  if (!p.empty() && (p[0] == '<' || p[0] == '=' || p[0] == '>' || p[0] == '?')) return;
  const int first = FirstParameter(p);
  if (first < 0) return;
  if (final == '~') {
    for (const TildeKey& k : csiTildeKeys) {
      if (k.number == first) return keys.push_back(Key::Extended(k.scanCode));
    }
    return;
  }
  if (final == 'u') {
    // kitty's keyboard protocol: the key's Unicode code point comes first.
    if (first == escape || first == enter || first == tab)
      return keys.push_back(Key::Char(static_cast<std::uint8_t>(first)));
    if (first == 127) return keys.push_back(Key::Char(backspace));
    if (p.find(';') == std::string::npos) {
      if (const auto code = UnicodeToCp437(static_cast<char32_t>(first)); code && *code >= 0x20) {
        keys.push_back(Key::Char(*code));
      }
    }
    return;
  }
  for (const LetterKey& k : csiLetterKeys) {
    if (k.final == final) return keys.push_back(Key::Extended(k.scanCode));
  }
}

void KeyDecoder::FinishSs3(std::uint8_t final, std::vector<Key>& keys) {
  Reset();
  for (const LetterKey& k : csiLetterKeys) {
    if (k.final == final) return keys.push_back(Key::Extended(k.scanCode));
  }
  for (const KeypadKey& k : ss3KeypadKeys) {
    if (k.final == final) return keys.push_back(Key::Char(k.character));
  }
}

}  // namespace hollowmerle
