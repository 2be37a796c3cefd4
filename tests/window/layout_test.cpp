// Typing on German, French and Spanish keyboards: letters with accents, AltGr characters and
// dead-key compositions reach the game as their code page 437 characters; what code page 437
// lacks, and a dead key on its own, adds nothing.
//
// The keys are given as X keycodes (Xvfb's evdev keymap: 10 to 21 are the digit row, 24 to 35
// the row of Q, 38 to 48 the row of A, 49 the key left of 1, 51 the key left of Enter on the row
// of A, 52 to 61 the row of Z, 50 left Shift, 108 right Alt, which is AltGr on these layouts), so
// each character is typed with the keys a player of that layout presses, never through a
// keysym remapped for the occasion. Every case ends with x, on the same key in all three layouts,
// so the echo is complete once it shows.
//
// Dead keys are composed by the input method SDL opens: Xlib's own, as XMODIFIERS is cleared
// for the game. Where XMODIFIERS names an input method that does not run, SDL opens none and
// gets each dead key as a key of its own, reported with its bare accent (´ ` ^ ¨); ` and ^
// then reach the game, as they would from their own keys, and nothing is composed.
#include <gtest/gtest.h>

#include "harness/session.h"

namespace hollowmerle::e2e {
namespace {

struct LayoutCase {
  const char* name;
  const char* layout;
  std::vector<std::string> keys;  // chords for xdotool key, one after the other
  std::vector<int> echo;          // the code page 437 codes the line shows
};

// gtest names a failing case by this.
void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

class LayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, KeysReachTheGameAsCodePage437) {
  const LayoutCase& c = GetParam();
  GameSession session(c.layout);
  ReachPrompt(session);

  session.Keys(c.keys);
  std::string echo;
  for (int code : c.echo) echo += static_cast<char>(code);
  session.WaitForRows("the typed characters", TurnRows(1, echo));
}

const char x = 'x';

INSTANTIATE_TEST_SUITE_P(
    Layouts, LayoutTest,
    testing::Values(
        // German: ü ö ä Ü ß on their own keys, ° with Shift.
        LayoutCase{
            "GermanLetters", "de", {"34", "47", "48", "50+34", "20", "50+49", "53"}, {129, 148, 132, 154, 225, 248, x}},
        // AltGr: µ @ ² { ~; ³ and € are not in code page 437.
        LayoutCase{"GermanAltGr",
                   "de",
                   {"108+58", "108+24", "108+11", "108+16", "108+35", "108+12", "108+26", "53"},
                   {230, '@', 253, '{', '~', x}},
        // Dead acute, grave and circumflex with a vowel; dead acute twice makes the spacing
        // accent, which code page 437 lacks.
        LayoutCase{"GermanDeadKeys",
                   "de",
                   {"21", "26", "50+21", "38", "49", "38", "49", "30", "21", "21", "53"},
                   {130, 133, 131, 150, x}},
        // French: é è ç à ù ² on their own keys; µ £ ° with Shift.
        LayoutCase{"FrenchLetters",
                   "fr",
                   {"11", "16", "18", "19", "48", "49", "50+51", "50+35", "50+20", "53"},
                   {130, 138, 135, 133, 151, 253, 230, 156, 248, x}},
        // AltGr: # { @ \; € is not in code page 437.
        LayoutCase{
            "FrenchAltGr", "fr", {"108+12", "108+13", "108+19", "108+17", "108+26", "53"}, {'#', '{', '@', '\\', x}},
        // Dead circumflex and diaeresis; the circumflex twice makes ^, the diaeresis twice ¨,
        // which code page 437 lacks.
        LayoutCase{"FrenchDeadKeys",
                   "fr",
                   {"34", "26", "34", "32", "50+34", "31", "50+34", "30", "34", "34", "50+34", "50+34", "53"},
                   {136, 147, 139, 129, '^', x}},
        // Spanish: ñ Ñ ç º ª ¡ ¿ on their own keys and with Shift; · with Shift.
        LayoutCase{"SpanishLetters",
                   "es",
                   {"47", "50+47", "51", "49", "50+49", "21", "50+21", "50+12", "53"},
                   {164, 165, 135, 167, 166, 173, 168, 250, x}},
        // AltGr: | @ # \ ¬; € is not in code page 437.
        LayoutCase{"SpanishAltGr",
                   "es",
                   {"108+10", "108+11", "108+12", "108+49", "108+15", "108+26", "53"},
                   {'|', '@', '#', '\\', 170, x}},
        // Dead acute, diaeresis, grave and circumflex with vowels; dead acute twice adds nothing.
        LayoutCase{"SpanishDeadKeys",
                   "es",
                   {"48", "38", "48", "31", "48", "32", "48", "30", "50+48", "30", "34", "38", "50+34", "26", "48",
                    "48", "53"},
                   {160, 161, 162, 163, 129, 133, 136, x}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hollowmerle::e2e
