// What the fuzz targets hold every screen to, and how they turn input bytes into keys.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>

#include "console/console.h"
#include "console/key.h"
#include "console/screen.h"

namespace hollowmerle::fuzz {

// Reports a broken rule and aborts, which libFuzzer records as a crash with the input.
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

inline void Require(bool holds, const char* what) {
  if (!holds) Fail(what);
}

// The cell index of a row and column, rows 1 to 25 in order.
constexpr int Index(int row, int column) { return row * screenColumns + column; }

inline int CursorIndex(const Screen& screen) { return Index(screen.CursorRow(), screen.CursorColumn()); }

// The cursor stays in rows 1 to 24: row 25 is never written through it.
inline void RequireCursorInside(int row, int column) {
  Require(row >= 0 && row < scrollingRows, "cursor row outside rows 1 to 24");
  Require(column >= 0 && column < screenColumns, "cursor column outside columns 1 to 80");
}

// Where the next character written lands, before any scrolling: the cursor's cell, or the
// start of the next row when the last character filled column 80. The screen does not say
// which, so a copy is written to and looked at.
inline int NextWriteIndex(const Screen& screen) {
  Screen probe = screen;
  const int before = CursorIndex(probe);
  probe.Put('x');
  if (screen.CursorColumn() == screenColumns - 1 && probe.CursorColumn() != screenColumns - 1) {
    return Index(screen.CursorRow() + 1, 0);  // the wrap was pending
  }
  return before;
}

// Two screens' cells compared as bytes, far cheaper than cell by cell under the sanitizers.
inline bool SameCells(const Cells& a, const Cells& b) {
  static_assert(sizeof(Cell) == 3, "a cell is its three bytes");
  return std::memcmp(a.data(), b.data(), sizeof a) == 0;
}

inline bool RowIsBlank(const Cells& cells, int row) {
  for (int c = 0; c < screenColumns; ++c) {
    if (cells[Index(row, c)].character != ' ') return false;
  }
  return true;
}

// True when the row shows exactly `text` followed by spaces.
inline bool RowShows(const Cells& cells, int row, std::string_view text) {
  if (text.size() > static_cast<std::size_t>(screenColumns)) return false;
  for (int c = 0; c < screenColumns; ++c) {
    const char expected = static_cast<std::size_t>(c) < text.size() ? text[c] : ' ';
    if (cells[Index(row, c)].character != static_cast<std::uint8_t>(expected)) return false;
  }
  return true;
}

// True when every cell from `first` to the end of row 24 is a space.
inline bool BlankFrom(const Cells& cells, int first) {
  for (int i = first; i < Index(scrollingRows, 0); ++i) {
    if (cells[i].character != ' ') return false;
  }
  return true;
}

// The keys a front end feeds, from one input byte: 0x80 to 0x87 are extended keys, 0x88 is the
// Pause key, and every other byte is a typed character (13 is Enter, 8 Backspace, 9 Tab; 0 is an
// extended key without a code). A target may take some of those bytes for whole commands first.
enum class KeyKind { Character, Pause };

struct MappedKey {
  KeyKind kind = KeyKind::Character;
  Key key;
};

inline constexpr std::uint8_t extendedKeys[] = {scan::up,   scan::down, scan::left, scan::right,
                                                scan::home, scan::end,  scan::del,  scan::f1};
inline constexpr std::uint8_t pauseByte = 0x88;

inline MappedKey MapKey(std::uint8_t byte) {
  if (byte >= 0x80 && byte < 0x80 + std::size(extendedKeys)) return {.key = Key::Extended(extendedKeys[byte - 0x80])};
  if (byte == pauseByte) return {.kind = KeyKind::Pause, .key = {}};
  return {.key = Key::Char(byte)};
}

// Feeds one mapped key to the console the way a front end does.
inline void Feed(Console& console, const MappedKey& key) {
  if (key.kind == KeyKind::Pause) {
    console.Pause();
  } else {
    console.PressKey(key.key);
  }
}

}  // namespace hollowmerle::fuzz
