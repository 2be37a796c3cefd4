// The terminal's bytes into the game's keys: a table of what each terminal sends.
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stream/glyph_text.h"

namespace hollowmerle {
namespace {

constexpr Key Up = Key::Extended(scan::up), Down = Key::Extended(scan::down), Left = Key::Extended(scan::left),
              Right = Key::Extended(scan::right), Home = Key::Extended(scan::home), End = Key::Extended(scan::end),
              PgUp = Key::Extended(scan::pageUp), PgDn = Key::Extended(scan::pageDown),
              Ins = Key::Extended(scan::insert), Del = Key::Extended(scan::del);
// F1 to F10 have consecutive scan codes, so F(5) is scan::f1 + 4; F11 and F12 have codes of their
// own. Any n above 11 gives F12, so rows must keep to 1 to 12.
constexpr Key F(int n) {
  return Key::Extended(static_cast<std::uint8_t>(n <= 10 ? scan::f1 + n - 1 : n == 11 ? scan::f11 : scan::f12));
}
// The cast keeps a byte above 0x7f whole where char is signed: C('\x82') is character 0x82, not a
// negative number.
constexpr Key C(char c) { return Key::Char(static_cast<std::uint8_t>(c)); }

struct DecodeCase {
  const char* name;
  // Holds a NUL only when built with a length, as NulIsDropped does; from the bare literal the
  // string would end after the a.
  std::string bytes;
  std::vector<Key> keys;  // after the bytes and, when something is pending, the Escape wait
};

// GoogleTest finds this by the parameter's type and prints the row's name instead of its raw
// bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

// An X10 mouse report is ESC [ M and three more bytes of any value: after the second one's `#`,
// the DEL is no Backspace and the 0xc3 no lead byte, so only the x is a key. The Alt row is split
// into pieces because a hex escape takes every hex digit that follows: \x1b5 would be one number.
// In ESC [ 1 ; 5 A the modifier is dropped and the key is plain Up.
const DecodeCase decodeCases[] = {
    {"Ascii", "look", {C('l'), C('o'), C('o'), C('k')}},
    {"EnterAsCr", "\r", {C(13)}},
    {"EnterAsLf", "\n", {C(13)}},
    {"DelIsBackspace", "\x7f", {C(8)}},
    {"CtrlHIsBackspace", "\x08", {C(8)}},
    {"TabAndControlCodes", "\t\x01\x1c", {C(9), C(1), C(28)}},
    {"NulIsDropped", std::string("a\0b", 3), {C('a'), C('b')}},
    {"Utf8TwoBytes", "\xc3\xa9", {C('\x82')}},
    {"Utf8ThreeBytes", "\xe2\x96\x91", {C('\xb0')}},
    {"Utf8NotInCodePage", "\xe2\x82\xac\xf0\x9f\x98\x80x", {C('x')}},
    {"StrayContinuationByte", "\x80x", {C('x')}},
    {"BrokenOffLeadByte", "\xc3x", {C('x')}},
    {"NeverALeadByte", "\xff\xc0x", {C('x')}},
    {"XtermArrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {Up, Down, Right, Left}},
    {"KeypadTransmitArrows", "\x1bOA\x1bOB\x1bOC\x1bOD", {Up, Down, Right, Left}},
    {"ModifiedArrows", "\x1b[1;5A\x1b[1;2D\x1b[1;3C", {Up, Left, Right}},
    {"HomeEndXterm", "\x1b[H\x1b[F\x1bOH\x1bOF", {Home, End, Home, End}},
    {"HomeEndVt220", "\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {Home, End, Home, End}},
    {"InsDelPages", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~\x1b[3;5~", {Ins, Del, PgUp, PgDn, Del}},
    {"F1ToF4Ss3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {F(1), F(2), F(3), F(4)}},
    {"F1ToF4Modified", "\x1b[1;2P\x1b[1;5S\x1bO2Q", {F(1), F(4), F(2)}},
    {"F1ToF5Vt220", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", {F(1), F(2), F(3), F(4), F(5)}},
    {"F6ToF12",
     "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
     {F(6), F(7), F(8), F(9), F(10), F(11), F(12)}},
    {"LinuxConsoleF1ToF5", "\x1b[[A\x1b[[B\x1b[[E", {F(1), F(2), F(5)}},
    {"KittyCsiU", "\x1b[27u\x1b[13u\x1b[97u\x1b[97;5u", {C(27), C(13), C('a')}},
    {"KeypadApplicationMode", "\x1bOp\x1bOy\x1bOM\x1bOk", {C('0'), C('9'), C(13), C('+')}},
    {"UnknownSequencesAreSwallowed", "\x1b[99~\x1b[<0;3;4M\x1b[?1;2c\x1b[29~x", {C('x')}},
    {"AltAndALetterOrDigitIsThePcConsolesAltKey",
     "\x1b"
     "x\x1b"
     "N\x1b"
     "5\x1b[110;3u",
     {Key::Extended(45), Key::Extended(49), Key::Extended(124), Key::Extended(49)}},
    {"X10MouseReportsAreSwallowed", "\x1b[M !!\x1b[M#\x7f\xc3x", {C('x')}},
    {"AltAndAnotherCharacterIsSwallowed", "\x1b!\x1b~y", {C('y')}},
    {"LoneEscapeAfterTheWait", "\x1b", {C(27)}},
    {"EscapeTwice", "\x1b\x1b", {C(27), C(27)}},
    {"EscapeThenEnter", "\x1b\r", {C(27), C(13)}},
    {"SequenceBrokenByAControlByte", "\x1b[1\r", {C(13)}},
    {"PartialSequenceIsDroppedAfterTheWait", "\x1b[1;", {}},
};

class Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, GivesTheWindowsKeys) {
  const DecodeCase& c = GetParam();
  KeyDecoder decoder;
  std::vector<Key> keys;
  decoder.Feed(c.bytes, keys);
  // No clock runs here: the test itself says that the wait is over. A lone ESC then becomes
  // character 27, while the unfinished ESC [ 1 ; gives no key.
  if (decoder.Pending()) decoder.Timeout(keys);
  EXPECT_EQ(keys, c.keys);
  // Anything still pending would be joined to the next key typed.
  EXPECT_FALSE(decoder.Pending());
}

TEST_P(Decode, GivesTheSameKeysByteByByte) {
  const DecodeCase& c = GetParam();
  KeyDecoder decoder;
  std::vector<Key> keys;
  // The count of 1 makes a one-byte read even of a NUL. Timeout must not run between these reads,
  // or the ESC of ESC [ A would become an Escape key before its sequence was complete.
  for (char byte : c.bytes) decoder.Feed(std::string(1, byte), keys);
  if (decoder.Pending()) decoder.Timeout(keys);
  EXPECT_EQ(keys, c.keys);
}

// GoogleTest accepts only unique names of letters and digits here, which binds the `name` of each
// row.
INSTANTIATE_TEST_SUITE_P(Terminals, Decode, ::testing::ValuesIn(decodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KeyDecoder, AnEscapeWaitsForTheRestOfItsSequence) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  decoder.Feed("\x1b", keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(decoder.Pending());
  decoder.Feed("[A", keys);
  EXPECT_EQ(keys, std::vector<Key>{Up});
  EXPECT_FALSE(decoder.Pending());
}

// An added sequence gives the key it was added with, and the arrow after it shows that the others
// still decode.
TEST(KeyDecoder, TerminfoKeyStringsWin) {
  KeyDecoder decoder;
  decoder.AddSequence("\x1b[Z", Key::Extended(scan::f12));
  std::vector<Key> keys;
  decoder.Feed("\x1b[Z\x1b[A", keys);
  EXPECT_EQ(keys, (std::vector<Key>{F(12), Up}));
}

// What the decoder gave, as text: the keys pressed as they are, a paste's between [ and ], a
// paste that goes on without its ], Enter as \r, Escape as \e, an extended key as <scan code>.
// `inPaste` carries a paste under way from one read to the next.
std::string Shown(const std::vector<KeyRun>& runs, bool& inPaste) {
  std::string text;
  for (const KeyRun& run : runs) {
    // A paste carried over from the read before is already open: ESC [ 200 ~ a, then b ESC [ 201
    // ~, shows as [a and b], which join to [ab].
    if (run.pasted && !inPaste) text += '[';
    inPaste = run.pasted;
    for (const Key key : run.keys) {
      if (key.IsExtended()) {
        text += "<" + std::to_string(key.scanCode) + ">";
      } else if (key.character == 13) {
        text += "\\r";
      } else if (key.character == 27) {
        text += "\\e";
      } else {
        text += static_cast<char>(key.character);
      }
    }
    // Closing also resets `inPaste`, so that a second paste right behind this one opens with its
    // own bracket.
    if (run.pasted && !run.pasteGoesOn) {
      text += ']';
      inPaste = false;
    }
  }
  return text;
}

struct PasteCase {
  const char* name;
  std::string bytes;
  std::string shown;  // as Shown() writes it
};
void PrintTo(const PasteCase& c, std::ostream* os) { *os << c.name; }

// Inside a paste only the end sequence is special. CR LF counts as one Enter but CR CR as two, and
// a near miss such as ESC [ 20x stays as characters. An empty paste still gives a run, hence [].
// The lone 0xc3 in Utf8InIt is dropped when the end sequence cuts it off.
const PasteCase pasteCases[] = {
    {"IsText", "\x1b[200~help\rlook\r\x1b[201~", "[help\\rlook\\r]"},
    {"KeysAroundIt", "a\x1b[200~b\x1b[201~c\x1b[A", "a[b]c<72>"},
    {"Empty", "\x1b[200~\x1b[201~", "[]"},
    {"LineEndingsAsAPipedLinesAre", "\x1b[200~a\r\nb\nc\r\rd\x1b[201~", "[a\\rb\\rc\\r\\rd]"},
    {"SequencesInItAreText", "\x1b[200~\x1b[A\x1b\x1b[201~", "[\\e[A\\e]"},
    {"AStartInItIsText", "\x1b[200~\x1b[200~x\x1b[201~", "[\\e[200~x]"},
    {"ABrokenOffEndIsText", "\x1b[200~\x1b[20x\x1b[2\x1b[201~", "[\\e[20x\\e[2]"},
    {"Utf8InIt", "\x1b[200~\xc3\xa9\xc3\x1b[201~x", "[\x82]x"},
    {"AnEndWithoutAStartIsNothing", "\x1b[201~x", "x"},
    {"ThatGoesOn", "\x1b[200~abc", "[abc"},
};

class Paste : public ::testing::TestWithParam<PasteCase> {};

TEST_P(Paste, IsTextInTheOrderItCame) {
  KeyDecoder decoder;
  std::vector<KeyRun> runs;
  decoder.Feed(GetParam().bytes, runs);
  bool inPaste = false;
  EXPECT_EQ(Shown(runs, inPaste), GetParam().shown);
  EXPECT_FALSE(decoder.Pending()) << "nothing in a paste waits for the Escape wait";
}

// Both reads go to one decoder with no Timeout between them, so a start or end sequence cut in two
// must be held until its rest comes.
TEST_P(Paste, IsTheSameTextSplitAtAnyByte) {
  const std::string& bytes = GetParam().bytes;
  for (std::size_t split = 1; split < bytes.size(); ++split) {
    KeyDecoder decoder;
    // Declared outside the loop over the reads, or the second one would open the paste again with
    // another bracket.
    bool inPaste = false;
    std::string shown;
    for (const std::string_view read :
         {std::string_view(bytes).substr(0, split), std::string_view(bytes).substr(split)}) {
      std::vector<KeyRun> runs;
      decoder.Feed(read, runs);
      shown += Shown(runs, inPaste);
    }
    EXPECT_EQ(shown, GetParam().shown) << "split after byte " << split;
  }
}

INSTANTIATE_TEST_SUITE_P(KeyDecoder, Paste, ::testing::ValuesIn(pasteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// 256 reads of 4096 bytes make 1 MiB of paste. Each read must come back in full from its own Feed,
// so that memory does not grow with the paste.
TEST(KeyDecoder, APasteThatNeverEndsIsHandedOutReadByRead) {
  KeyDecoder decoder;
  std::vector<KeyRun> runs;
  decoder.Feed("\x1b[200~", runs);
  EXPECT_TRUE(runs.empty());
  const std::string read(4096, 'x');
  for (int i = 0; i < 256; ++i) {
    runs.clear();
    decoder.Feed(read, runs);
    // An ASSERT, because the next lines index runs[0].
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].pasted && runs[0].pasteGoesOn);
    ASSERT_EQ(runs[0].keys.size(), read.size()) << "read " << i << ": the decoder keeps what a paste brought";
  }
  runs.clear();
  decoder.Feed("\x1b[201~", runs);
  EXPECT_EQ(runs, (std::vector<KeyRun>{{.pasted = true, .keys = {}, .pasteGoesOn = false}}))
      << "the paste's end closes its line";
}

TEST(GlyphText, ControlCodesShowTheFontsGlyphs) {
  const GlyphText utf8(true);
  std::string out;
  utf8.Append(std::string_view("\x01\x1b\x7f\x82\xb0 A"), out);
  EXPECT_EQ(out, "\u263a\u2190\u2302\u00e9\u2591 A");
  // The counter is an int: a std::uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int code = 0; code < 256; ++code) {
    out.clear();
    utf8.Append(static_cast<std::uint8_t>(code), out);
    // A byte below 0x20 would act on the terminal instead of showing a glyph. The cast matters
    // because UTF-8 bytes from 0x80 up are negative where char is signed.
    for (char c : out) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << code;
  }
}

TEST(GlyphText, AsciiShowsAQuestionMarkForTheRest) {
  const GlyphText ascii(false);
  std::string out;
  ascii.Append(std::string_view("\x01\x1b\x82~ A"), out);
  // One question mark stands for each of the three codes outside printable ASCII, so the text
  // keeps its width: six codes in, six characters out.
  EXPECT_EQ(out, "???~ A");
}

}  // namespace
}  // namespace hollowmerle
