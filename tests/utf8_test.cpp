/*
 * Checks UTF-8 conversion both ways: one code point to its bytes, a whole string back to one code
 * point, and a byte stream through a stateful decoder. The same table drives encoding and
 * decoding, so the two must agree at each change of length. The stream tests depend on the
 * decoder's steps: a byte reported as BrokeOff has not been consumed and must be fed again, and
 * CodePoint is read only after Done. The parameterized cases go through a helper that keeps to
 * this order.
 */
#include "console/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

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
    // Starts with a byte already there, so an encoder that overwrote its output instead of
    // appending would fail.
    std::string out = "x";
    AppendUtf8(out, e.codePoint);
    EXPECT_EQ(out, "x" + e.bytes) << std::hex << static_cast<unsigned>(e.codePoint);
    // An empty optional equals no code point, so a refusal to decode fails here too.
    EXPECT_EQ(SingleCodePoint(e.bytes), e.codePoint) << std::hex << static_cast<unsigned>(e.codePoint);
  }
}

TEST(Utf8Test, SingleCodePointRejectsAnythingButOneWholeCharacter) {
  // The last entry is two literals because a hex escape takes in all hex digits after it, and A is
  // one.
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
  // The break has cleared the two bytes held, so the same N, fed again, starts from nothing and is
  // Done at once.
  EXPECT_FALSE(decoder.InCharacter());
  EXPECT_EQ(decoder.Feed('N'), Utf8Decoder::Step::Done);
  EXPECT_EQ(decoder.CodePoint(), U'N');
}

// The code points a decoder gives for `bytes`, taking afresh each byte that broke a character off.
std::u32string Decoded(std::string_view bytes) {
  Utf8Decoder decoder;
  std::u32string points;
  for (const char c : bytes) {
    // Where char is signed, a byte such as 0xE2 is negative; the cast gives its value from 0 to
    // 255.
    const auto byte = static_cast<std::uint8_t>(c);
    auto step = decoder.Feed(byte);
    if (step == Utf8Decoder::Step::BrokeOff) step = decoder.Feed(byte);
    if (step == Utf8Decoder::Step::Done) points += decoder.CodePoint();
  }
  // A character still pending when the bytes run out adds nothing.
  return points;
}

struct DecodeCase {
  const char* name;
  std::string bytes;
  std::u32string points;
};

// Lets gtest show a case by its name, not by its ill-formed bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

// Only well-formed characters come out; the bytes of an ill-formed one give nothing, and what
// follows them is read as it stands.
TEST_P(DecodeTest, GivesOnlyWellFormedCharacters) { EXPECT_EQ(Decoded(GetParam().bytes), GetParam().points); }

// The overlong cases carry the bits of a shorter character: E0 80 8D holds 0, 0 and 0x0D, which is
// Enter, so only the two N around it may come out. ED A0 80 would be 0xD800, the first surrogate,
// and F4 90 80 80 would be 0x110000, one past the last code point.
INSTANTIATE_TEST_SUITE_P(Sequences, DecodeTest,
                         ::testing::Values(DecodeCase{"OverlongEnterOfThreeBytes", "N\xE0\x80\x8DN", U"NN"},
                                           DecodeCase{"OverlongEscapeOfThreeBytes", "\xE0\x80\x9B", U""},
                                           DecodeCase{"OverlongEightOfFourBytes", "\xF0\x80\x80\xB8", U""},
                                           DecodeCase{"OverlongOfTwoBytes", "\xC0\x8D\xC1\xBF", U""},
                                           DecodeCase{"OverlongOfTheLastThreeByteCharacter", "\xF0\x8F\xBF\xBF", U""},
                                           DecodeCase{"OverlongOfTheLastTwoByteCharacter", "\xE0\x9F\xBF", U""},
                                           DecodeCase{"TheFirstThreeByteCharacter", "\xE0\xA0\x80", U"\u0800"},
                                           DecodeCase{"TheFirstFourByteCharacter", "\xF0\x90\x80\x80", U"\U00010000"},
                                           DecodeCase{"TheFirstSurrogate", "\xED\xA0\x80", U""},
                                           DecodeCase{"TheLastSurrogate", "\xED\xBF\xBF", U""},
                                           DecodeCase{"BesideTheSurrogates", "\xED\x9F\xBF\xEE\x80\x80",
                                                      U"\uD7FF\uE000"},
                                           DecodeCase{"TheLastCodePoint", "\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
                                           DecodeCase{"PastTheLastCodePoint", "\xF4\x90\x80\x80", U""},
                                           DecodeCase{"PastUnicodeByItsFirstByte", "\xF5\x80\x80\x80", U""},
                                           DecodeCase{"FiveBytes", "\xF8\x88\x80\x80\x80N", U"N"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hollowmerle
