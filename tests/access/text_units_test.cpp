// The accessible text's arithmetic: the stream's bytes applied, and the units a screen reader asks for.
#include "access/text_units.h"

#include <gtest/gtest.h>

#include <string>

namespace hollowmerle {
namespace {

TEST(StreamBytes, EraseTakesBackOneWholeCharacter) {
  struct Case {
    std::string before, bytes, after;
  } cases[] = {
      {"> ", "LOOX\b \b", "> LOO"},
      {"> L", "\b \b\b \b", ">"},     // past the line, as the stream never sends
      {"\xe2\x95\x90", "\b \b", ""},  // a box-drawing character is three bytes
      {"a", "\b", "a\b"},             // a lone backspace is text
      {"", "\b \bx", "x"},            // nothing to take back
  };
  for (const Case& c : cases) {
    std::string text = c.before;
    ApplyStreamBytes(text, c.bytes);
    EXPECT_EQ(text, c.after) << c.before << " + " << c.bytes;
  }
}

TEST(TextUnits, CountInCharactersNotBytes) {
  const std::string text = "\xe2\x95\x90=\n> ab";  // one three-byte character, then ASCII
  EXPECT_EQ(CharacterLength(text), 7u);
  const TextUnit range = CharacterRange(text, 0, 2);
  EXPECT_EQ(text.substr(range.startByte, range.endByte - range.startByte), "\xe2\x95\x90=");
  EXPECT_EQ(CharacterRange(text, 5, -1).startByte, 7u);
  EXPECT_EQ(CharacterRange(text, 3, 99).end, 7u);
}

TEST(TextUnits, TheLineAndWordAroundAnOffset) {
  const std::string text = "You are here.\n> LOOK";
  struct Case {
    long offset;
    TextUnitKind kind;
    std::string unit;
  } cases[] = {
      {0, TextUnitKind::line, "You are here.\n"},
      {13, TextUnitKind::line, "You are here.\n"},  // the line ending belongs to its line
      {14, TextUnitKind::line, "> LOOK"},
      {20, TextUnitKind::line, "> LOOK"},  // the caret at the end is on the input line
      {5, TextUnitKind::word, "are "},
      {16, TextUnitKind::word, "LOOK"},
      {16, TextUnitKind::character, "L"},
      {20, TextUnitKind::character, ""},
  };
  for (const Case& c : cases) {
    const TextUnit unit = UnitAt(text, c.offset, c.kind);
    EXPECT_EQ(text.substr(unit.startByte, unit.endByte - unit.startByte), c.unit) << c.offset;
    EXPECT_EQ(unit.end - unit.start, CharacterLength(c.unit)) << c.offset;
  }
}

TEST(TextUnits, TheCommonStartEndsBetweenCharacters) {
  EXPECT_EQ(CommonPrefixBytes("> LOOK", "> LOO"), 5u);
  EXPECT_EQ(CommonPrefixBytes("abc", "abc"), 3u);
  // Two characters that share their first byte differ as a whole.
  EXPECT_EQ(CommonPrefixBytes("x\xe2\x95\x90", "x\xe2\x95\x91"), 1u);
}

}  // namespace
}  // namespace hollowmerle
