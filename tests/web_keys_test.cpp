// The browser's key names and characters as the game's keys.
#include "web/web_keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace hollowmerle {
namespace {

struct KeyCase {
  const char* key;  // KeyboardEvent.key, UTF-8
  std::optional<Key> expected;
};

// gtest names a failing case by this.
void PrintTo(const KeyCase& c, std::ostream* out) { *out << '"' << c.key << '"'; }

class WebKeyTest : public testing::TestWithParam<KeyCase> {};

TEST_P(WebKeyTest, TranslatesAsTheWindowDoes) { EXPECT_EQ(TranslateWebKey(GetParam().key), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Keys, WebKeyTest,
    testing::Values(
        // Characters of every layout by their code page 437 codes.
        KeyCase{"a", Key::Char('a')}, KeyCase{"Z", Key::Char('Z')}, KeyCase{" ", Key::Char(' ')},
        KeyCase{"~", Key::Char('~')}, KeyCase{"ü", Key::Char(129)}, KeyCase{"Ü", Key::Char(154)},
        KeyCase{"ß", Key::Char(225)}, KeyCase{"é", Key::Char(130)}, KeyCase{"ñ", Key::Char(164)},
        KeyCase{"£", Key::Char(156)}, KeyCase{"µ", Key::Char(230)}, KeyCase{"°", Key::Char(248)},
        // Characters code page 437 lacks, and what is not one character.
        KeyCase{"€", std::nullopt}, KeyCase{"³", std::nullopt}, KeyCase{"😀", std::nullopt}, KeyCase{"ab", std::nullopt},
        KeyCase{"", std::nullopt}, KeyCase{"\xC3", std::nullopt}, KeyCase{"\xC3\x28", std::nullopt},
        KeyCase{"\x7F", std::nullopt}, KeyCase{"\x01", std::nullopt},
        // The keys with names.
        KeyCase{"Enter", Key::Char(13)}, KeyCase{"Backspace", Key::Char(8)}, KeyCase{"Tab", Key::Char(9)},
        KeyCase{"Escape", Key::Char(27)}, KeyCase{"ArrowUp", Key::Extended(scan::up)},
        KeyCase{"ArrowDown", Key::Extended(scan::down)}, KeyCase{"ArrowLeft", Key::Extended(scan::left)},
        KeyCase{"ArrowRight", Key::Extended(scan::right)}, KeyCase{"Home", Key::Extended(scan::home)},
        KeyCase{"End", Key::Extended(scan::end)}, KeyCase{"PageUp", Key::Extended(scan::pageUp)},
        KeyCase{"PageDown", Key::Extended(scan::pageDown)}, KeyCase{"Insert", Key::Extended(scan::insert)},
        KeyCase{"Delete", Key::Extended(scan::del)}, KeyCase{"F1", Key::Extended(59)}, KeyCase{"F5", Key::Extended(63)},
        KeyCase{"F10", Key::Extended(68)}, KeyCase{"F11", Key::Extended(133)}, KeyCase{"F12", Key::Extended(134)},
        // Modifier, lock and dead keys, and names the game has no use for.
        KeyCase{"Shift", std::nullopt}, KeyCase{"Control", std::nullopt}, KeyCase{"AltGraph", std::nullopt},
        KeyCase{"CapsLock", std::nullopt}, KeyCase{"Dead", std::nullopt}, KeyCase{"Unidentified", std::nullopt},
        KeyCase{"F13", std::nullopt}, KeyCase{"enter", std::nullopt}));

struct TextCase {
  const char* text;  // what the field was given, UTF-8
  std::vector<Key> expected;
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class WebTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(WebTextTest, TypesEachCharacterOnce) { EXPECT_EQ(TranslateWebText(GetParam().text), GetParam().expected); }

constexpr Key enter = Key::Char(13);

INSTANTIATE_TEST_SUITE_P(
    Texts, WebTextTest,
    testing::Values(TextCase{"", {}},
                    TextCase{"north", {Key::Char('n'), Key::Char('o'), Key::Char('r'), Key::Char('t'), Key::Char('h')}},
                    TextCase{"é", {Key::Char(130)}},
                    TextCase{"Grüße", {Key::Char('G'), Key::Char('r'), Key::Char(129), Key::Char(225), Key::Char('e')}},
                    // Line breaks of every system are one Enter each; a tab is Tab.
                    TextCase{"n\nw\n", {Key::Char('n'), enter, Key::Char('w'), enter}},
                    TextCase{"n\r\nw\r\n\r\n", {Key::Char('n'), enter, Key::Char('w'), enter, enter}},
                    TextCase{"\r\r", {enter, enter}}, TextCase{"\n\r", {enter, enter}},
                    TextCase{"a\tb", {Key::Char('a'), Key::Char(9), Key::Char('b')}},
                    // What the code page lacks, other control characters and broken UTF-8 are dropped alone.
                    TextCase{"a€b", {Key::Char('a'), Key::Char('b')}}, TextCase{"😀x", {Key::Char('x')}},
                    TextCase{"\x01\x7F\x1B", {}}, TextCase{"\xC3(", {Key::Char('(')}},
                    TextCase{"\xFF"
                             "a\xE2\x82",
                             {Key::Char('a')}}));

struct ActionCase {
  const char* key;
  bool control;
  bool alt;
  std::optional<FrontEndAction> expected;
};

void PrintTo(const ActionCase& c, std::ostream* out) {
  *out << (c.control ? "Ctrl+" : "") << (c.alt ? "Alt+" : "") << c.key;
}

class WebActionTest : public testing::TestWithParam<ActionCase> {};

// The page takes its own keys from the console's one list, as the window does.
TEST_P(WebActionTest, IsTheConsolesOwn) {
  EXPECT_EQ(WebActionOf(GetParam().key, GetParam().control, GetParam().alt), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Keys, WebActionTest,
                         testing::Values(ActionCase{"Enter", false, true, FrontEndAction::ToggleFullScreen},
                                         ActionCase{"Enter", false, false, std::nullopt},
                                         ActionCase{"Enter", true, false, std::nullopt},
                                         ActionCase{"Pause", false, false, FrontEndAction::Pause},
                                         ActionCase{"Pause", true, false, FrontEndAction::EndRun},
                                         ActionCase{"Cancel", true, false, FrontEndAction::EndRun},
                                         ActionCase{"Cancel", false, false, FrontEndAction::EndRun},
                                         ActionCase{"a", false, true, std::nullopt}));

}  // namespace
}  // namespace hollowmerle
