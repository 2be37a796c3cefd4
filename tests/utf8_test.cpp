#include "console/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace hollowmerle {
namespace {

struct Encoding {
  char32_t codePoint;
  std::string bytes;
};

// The first and last code point of each length, and a character the game shows.
const Encoding encodings[] = {
    {U'A', "A"},
    {0x7F, "\x7F"},
    {0x80, "\xC2\x80"},
    {U'é', "\xC3\xA9"},
    {0x7FF, "\xDF\xBF"},
    {0x800, "\xE0\xA0\x80"},
    {U'░', "\xE2\x96\x91"},
    {0xFFFF, "\xEF\xBF\xBF"},
    {0x10000, "\xF0\x90\x80\x80"},
    {0x10FFFF, "\xF4\x8F\xBF\xBF"},
};

TEST(Utf8Test, EncodesAndDecodesEachLength) {
  for (const Encoding& e : encodings) {
    std::string out = "x";
    AppendUtf8(out, e.codePoint);
    EXPECT_EQ(out, "x" + e.bytes) << std::hex << static_cast<unsigned>(e.codePoint);
    EXPECT_EQ(SingleCodePoint(e.bytes), e.codePoint) << std::hex << static_cast<unsigned>(e.codePoint);
  }
}

TEST(Utf8Test, SingleCodePointRejectsAnythingButOneWholeCharacter) {
  const std::string notOne[] = {
      "",                  // nothing
      "ab",                // two characters
      "\xC3",              // cut short
      "\xC3\xA9!",         // one and then more
      "\xA9",              // a continuation byte alone
      "\xC0\x81",          // an overlong form
      "\xF5\x80\x80\x80",  // past Unicode
      "\xE2\x96"
      "A",  // broken off by an ASCII character
  };
  for (const std::string& text : notOne) EXPECT_EQ(SingleCodePoint(text), std::nullopt) << testing::PrintToString(text);
}

TEST(Utf8Test, ABrokenCharacterIsDroppedAndTheByteThatBrokeItIsTakenAfresh) {
  Utf8Decoder decoder;
  EXPECT_EQ(decoder.Feed(0xE2), Utf8Decoder::Step::Pending);
  EXPECT_EQ(decoder.Feed(0x96), Utf8Decoder::Step::Pending);
  EXPECT_EQ(decoder.Feed('N'), Utf8Decoder::Step::BrokeOff);
  EXPECT_FALSE(decoder.InCharacter());
  EXPECT_EQ(decoder.Feed('N'), Utf8Decoder::Step::Done);
  EXPECT_EQ(decoder.CodePoint(), U'N');
}

}  // namespace
}  // namespace hollowmerle
