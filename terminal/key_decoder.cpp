#include "terminal/key_decoder.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>
#include <utility>

#include "console/cp437.h"

namespace hollowmerle {
namespace {

// The bytes of the terminal's protocol that stand for keys (the keys' codes are the console's).
constexpr std::uint8_t escByte = 0x1B, delByte = 0x7F, bsByte = 0x08;
constexpr std::size_t longestSequence = 32;  // a longer "sequence" is noise and is dropped
// What a terminal in bracketed-paste mode sends before and after a paste: ESC [ 200 ~ and this.
constexpr std::string_view pasteStart = "200", pasteEnd = "\x1b[201~";

// The key of a CSI sequence ending in a letter (xterm, VTE, kitty, tmux: the modifiers do not matter).
struct LetterKey {
  char final;
  NamedKey key;
};
constexpr LetterKey csiLetterKeys[] = {
    {'A', NamedKey::Up},  {'B', NamedKey::Down}, {'C', NamedKey::Right}, {'D', NamedKey::Left}, {'H', NamedKey::Home},
    {'F', NamedKey::End}, {'P', NamedKey::F1},   {'Q', NamedKey::F2},    {'R', NamedKey::F3},   {'S', NamedKey::F4},
};
static_assert(std::size(csiLetterKeys) == 10);

// The key of a CSI sequence "ESC [ n ~" by its number n (VT220 style, as xterm, VTE, tmux and the Linux console send).
struct TildeKey {
  int number;
  NamedKey key;
};
constexpr TildeKey csiTildeKeys[] = {
    {1, NamedKey::Home},     {2, NamedKey::Insert}, {3, NamedKey::Delete}, {4, NamedKey::End},  {5, NamedKey::PageUp},
    {6, NamedKey::PageDown}, {7, NamedKey::Home},   {8, NamedKey::End},    {11, NamedKey::F1},  {12, NamedKey::F2},
    {13, NamedKey::F3},      {14, NamedKey::F4},    {15, NamedKey::F5},    {17, NamedKey::F6},  {18, NamedKey::F7},
    {19, NamedKey::F8},      {20, NamedKey::F9},    {21, NamedKey::F10},   {23, NamedKey::F11}, {24, NamedKey::F12},
};
static_assert(std::size(csiTildeKeys) == 20);

// The keys of the keypad in application mode, "ESC O x": the character each one types, or Enter.
struct KeypadKey {
  char final;
  Key key;
};
constexpr KeypadKey ss3KeypadKeys[] = {
    {'M', KeyOf(NamedKey::Enter)}, {'j', Key::Char('*')}, {'k', Key::Char('+')}, {'l', Key::Char(',')},
    {'m', Key::Char('-')},         {'n', Key::Char('.')}, {'o', Key::Char('/')}, {'X', Key::Char('=')},
    {'p', Key::Char('0')},         {'q', Key::Char('1')}, {'r', Key::Char('2')}, {'s', Key::Char('3')},
    {'t', Key::Char('4')},         {'u', Key::Char('5')}, {'v', Key::Char('6')}, {'w', Key::Char('7')},
    {'x', Key::Char('8')},         {'y', Key::Char('9')},
};
static_assert(std::size(ss3KeypadKeys) == 18);

// The named keys of kitty's keyboard protocol, by the code point it reports for them.
struct KittyKey {
  int codePoint;
  NamedKey key;
};
constexpr KittyKey kittyNamedKeys[] = {
    {0x1B, NamedKey::Escape}, {0x0D, NamedKey::Enter}, {0x09, NamedKey::Tab}, {0x7F, NamedKey::Backspace}};

// kitty's modifier parameter for Alt alone: one more than its bit, 2.
constexpr int kittyAlt = 3;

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
  if (s.size() >= 2 && s.size() <= longestSequence && static_cast<std::uint8_t>(s[0]) == escByte) {
    added.push_back({std::string(s), key});
  }
}

void KeyDecoder::Feed(std::string_view bytes, std::vector<KeyRun>& runs) {
  std::vector<Key> keys;  // the run under way, pasted while `pasting`
  for (const char c : bytes) {
    const bool wasPasting = pasting;
    if (pasting) {
      PasteByte(static_cast<std::uint8_t>(c), keys);
    } else {
      FeedByte(static_cast<std::uint8_t>(c), keys);
    }
    // A paste begun ends the keys pressed before it; a paste that ended is handed out even when empty.
    if (pasting != wasPasting && (wasPasting || !keys.empty())) {
      runs.push_back({wasPasting, std::exchange(keys, {}), false});
    }
  }
  if (!keys.empty()) runs.push_back({pasting, std::move(keys), pasting});
}

void KeyDecoder::Feed(std::string_view bytes, std::vector<Key>& keys) {
  std::vector<KeyRun> runs;
  Feed(bytes, runs);
  for (const KeyRun& run : runs) keys.insert(keys.end(), run.keys.begin(), run.keys.end());
}

void KeyDecoder::PasteByte(std::uint8_t byte, std::vector<Key>& keys) {
  if (byte == static_cast<std::uint8_t>(pasteEnd[endMatched])) {
    if (++endMatched < pasteEnd.size()) return;
    // The end: a character left unfinished by the paste is dropped.
    pasting = false;
    endMatched = 0;
    Reset();
    return;
  }
  // Not the end after all: what looked like its start is text, and an Escape may start it anew.
  for (const char c : pasteEnd.substr(0, std::exchange(endMatched, 0))) PasteText(static_cast<std::uint8_t>(c), keys);
  if (byte == escByte) {
    endMatched = 1;
  } else {
    PasteText(byte, keys);
  }
}

void KeyDecoder::PasteText(std::uint8_t byte, std::vector<Key>& keys) {
  const bool afterCr = std::exchange(pasteAfterCr, byte == '\r');
  if (byte == '\n' && afterCr) return;  // CR LF is one line ending
  if (byte == escByte) {
    Reset();  // an Escape in pasted text is the key itself, not the start of a sequence
    keys.push_back(KeyOf(NamedKey::Escape));
  } else {
    FeedByte(byte, keys);  // a character, Enter, Backspace, as typed
  }
}

void KeyDecoder::Timeout(std::vector<Key>& keys) {
  if (state == State::Escape) keys.push_back(KeyOf(NamedKey::Escape));
  Reset();
}

void KeyDecoder::Reset() {
  state = State::Ground;
  sequence.clear();
  params.clear();
  mouseBytesLeft = 0;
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
  if (state == State::X10Mouse) {
    // The button and the two coordinates, each a raw byte of any value: none is a key.
    if (--mouseBytesLeft == 0) Reset();
    return;
  }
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
      } else if (byte == escByte) {
        // Escape pressed twice: the first one stands alone.
        keys.push_back(KeyOf(NamedKey::Escape));
        sequence.assign(1, static_cast<char>(escByte));
      } else if (byte < 0x20 || byte == delByte) {
        // Not a sequence: Escape, then the control key.
        keys.push_back(KeyOf(NamedKey::Escape));
        Reset();
        Ground(byte, keys);
      } else {
        // Alt and a character, as a terminal sends it: the console's key for that, if it has one.
        if (const auto key = AltKeyOf(static_cast<char>(byte))) keys.push_back(*key);
        Reset();
      }
      return;
    case State::Csi:
      if (byte == '[' && params.empty() && sequence.size() == 3) {
        state = State::LinuxFunction;
      } else if (byte >= 0x20 && byte <= 0x3F) {
        params += static_cast<char>(byte);
      } else if (byte == 'M' && params.empty()) {
        state = State::X10Mouse;  // an X10 mouse report, "ESC [ M" and three bytes
        mouseBytesLeft = 3;
      } else if (byte >= 0x40 && byte <= 0x7E) {
        FinishCsi(byte, keys);
      } else {
        Reset();  // broken off by a control byte: the sequence is dropped, the byte taken afresh
        Ground(byte, keys);
      }
      return;
    case State::LinuxFunction:
      // The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
      if (byte >= 'A' && byte <= 'E')
        keys.push_back(KeyOf(static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + (byte - 'A'))));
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
  if (byte == escByte) {
    state = State::Escape;
    sequence.assign(1, static_cast<char>(escByte));
    params.clear();
  } else if (byte == '\r' || byte == '\n') {
    keys.push_back(KeyOf(NamedKey::Enter));
  } else if (byte == delByte || byte == bsByte) {
    keys.push_back(KeyOf(NamedKey::Backspace));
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
  if (final == '~' && p == pasteStart) {
    pasting = true;
    pasteAfterCr = false;
    return;
  }
  const int first = FirstParameter(p);
  if (first < 0) return;
  if (final == '~') {
    for (const TildeKey& k : csiTildeKeys) {
      if (k.number == first) return keys.push_back(KeyOf(k.key));
    }
    return;
  }
  if (final == 'u') {
    // kitty's keyboard protocol: the key's Unicode code point comes first, then the modifiers.
    for (const KittyKey& k : kittyNamedKeys) {
      if (k.codePoint == first) return keys.push_back(KeyOf(k.key));
    }
    const std::size_t semicolon = p.find(';');
    if (semicolon == std::string::npos) {
      if (const auto code = UnicodeToCp437(static_cast<char32_t>(first)); code && *code >= 0x20) {
        keys.push_back(Key::Char(*code));
      }
    } else if (first < 0x80 && FirstParameter(std::string_view(p).substr(semicolon + 1)) == kittyAlt) {
      if (const auto key = AltKeyOf(static_cast<char>(first))) keys.push_back(*key);
    }
    return;
  }
  for (const LetterKey& k : csiLetterKeys) {
    if (k.final == final) return keys.push_back(KeyOf(k.key));
  }
}

void KeyDecoder::FinishSs3(std::uint8_t final, std::vector<Key>& keys) {
  Reset();
  for (const LetterKey& k : csiLetterKeys) {
    if (k.final == final) return keys.push_back(KeyOf(k.key));
  }
  for (const KeypadKey& k : ss3KeypadKeys) {
    if (k.final == final) return keys.push_back(k.key);
  }
}

}  // namespace hollowmerle
