/*
 * Turns character offsets into byte positions and back by scanning UTF-8 for bytes that begin a
 * character. Requests clamp an offset, find byte boundaries with ByteOf, then pass them to
 * FromBytes, which counts the characters again. No state is kept, so each call costs time in
 * proportion to the text.
 */
#include "access/text_units.h"

#include <algorithm>

namespace hollowmerle {
namespace {

// True for a byte that begins a character.
bool StartsCharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

// The byte where character `n` begins, or the text's size past its end.
std::size_t ByteOf(std::string_view text, std::size_t n) {
  std::size_t byte = 0;
  // `n` drops only on bytes that begin a character: in "aéb", n = 2 passes both bytes of é and
  // returns 3.
  for (; byte < text.size(); ++byte) {
    if (StartsCharacter(text[byte]) && n-- == 0) return byte;
  }
  return text.size();
}

// A unit from the bytes `startByte` to `endByte`.
TextUnit FromBytes(std::string_view text, std::size_t startByte, std::size_t endByte) {
  // Both bounds must fall between characters, or the counts would not match the bytes.
  const std::size_t start = CharacterLength(text.substr(0, startByte));
  return {start, start + CharacterLength(text.substr(startByte, endByte - startByte)), startByte, endByte};
}

bool IsSpace(char c) { return c == ' ' || c == '\n'; }

}  // namespace

std::size_t CharacterLength(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), StartsCharacter));
}

TextUnit CharacterRange(std::string_view text, long start, long end) {
  const std::size_t length = CharacterLength(text);
  // Negative means the end here, so a negative start is handled apart, as 0. An end before the
  // start gives an empty range at the start.
  const auto clamp = [length](long n) { return n < 0 ? length : std::min(static_cast<std::size_t>(n), length); };
  const std::size_t from = start < 0 ? 0 : clamp(start);
  const std::size_t to = std::max(from, clamp(end));
  return FromBytes(text, ByteOf(text, from), ByteOf(text, to));
}

TextUnit UnitAt(std::string_view text, long offset, TextUnitKind kind) {
  const std::size_t at = ByteOf(text, offset < 0 ? 0 : static_cast<std::size_t>(offset));
  if (kind == TextUnitKind::character)
    return FromBytes(text, at, at < text.size() ? ByteOf(text.substr(at), 1) + at : at);
  if (kind == TextUnitKind::line) {
    // The search starts before `at`, so a newline belongs to the line it ends: in "ab\ncd", offset
    // 2 gives bytes 0 to 3. At 0, `at - 1` would wrap round and search the whole text.
    const std::size_t newline = at == 0 ? std::string_view::npos : text.rfind('\n', at - 1);
    const std::size_t start = newline == std::string_view::npos ? 0 : newline + 1;
    const std::size_t end = text.find('\n', at);
    return FromBytes(text, start, end == std::string_view::npos ? text.size() : end + 1);
  }
  // A word and the spaces after it, from the start of the word the offset is in or follows.
  std::size_t start = std::min(at, text.size());
  while (start > 0 && start < text.size() && IsSpace(text[start])) --start;
  while (start > 0 && !IsSpace(text[start - 1])) --start;
  // In "go  north", offset 3 steps back to "go" and gives bytes 0 to 4. Spaces that open the text
  // form a unit of their own.
  std::size_t end = start;
  while (end < text.size() && !IsSpace(text[end])) ++end;
  while (end < text.size() && IsSpace(text[end])) ++end;
  return FromBytes(text, start, end);
}

std::size_t CommonPrefixBytes(std::string_view a, std::string_view b) {
  // Characters can share their first bytes: é (C3 A9) and è (C3 A8) differ at byte 1, so the
  // length steps back to 0.
  std::size_t n = static_cast<std::size_t>(
      std::mismatch(a.begin(), a.begin() + std::min(a.size(), b.size()), b.begin()).first - a.begin());
  while (n > 0 && ((n < a.size() && !StartsCharacter(a[n])) || (n < b.size() && !StartsCharacter(b[n])))) --n;
  return n;
}

void ApplyStreamBytes(std::string& text, std::string_view bytes) {
  constexpr std::string_view erase = "\b \b";
  while (!bytes.empty()) {
    if (bytes.starts_with(erase)) {
      while (!text.empty() && !StartsCharacter(text.back())) text.pop_back();
      // The continuation bytes are gone by now, so this removes the byte that began the character.
      // With empty text the sequence is still consumed.
      if (!text.empty()) text.pop_back();
      bytes.remove_prefix(erase.size());
      continue;
    }
    // A '\b' that begins no erase sequence gives 0 here; taking at least one byte appends it and
    // keeps the loop moving.
    const std::size_t next = std::min(bytes.find('\b'), bytes.size());
    text.append(bytes.substr(0, std::max<std::size_t>(next, 1)));
    bytes.remove_prefix(std::max<std::size_t>(next, 1));
  }
}

}  // namespace hollowmerle
