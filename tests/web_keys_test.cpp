// The browser's key names and characters as the game's keys.
#include "web/web_keys.h"

#include <gtest/gtest.h>

#include <optional>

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

}  // namespace
}  // namespace hollowmerle
