// SDL's keys as the accessibility layer's key-event listeners get them: as a GTK window gives them.
#include "access/key_symbols.h"

#include <gtest/gtest.h>

#include "tests/sdl_keysym.h"
// After the test framework, whose names X's macros would take.
#include <X11/X.h>
#include <X11/keysym.h>

namespace hollowmerle {
namespace {

// The key's scan code on the server, which the listeners get as its key code.
constexpr Uint8 scanCode = 38;

// A key as SDL 1.2 reports it.
SDL_keysym Sym(SDLKey sym, Uint16 unicode, SDLMod mod = KMOD_NONE) { return Keysym(sym, unicode, mod, scanCode); }

TEST(KeySymbols, PressesAndReleasesCarryXsSymbolTextAndName) {
  struct Case {
    SDL_keysym keysym;
    bool pressed;
    std::uint32_t symbol;
    std::string text;
    std::string eventString;
    std::uint32_t modifiers;
  } cases[] = {
      {Sym(SDLK_a, 'a'), true, XK_a, "a", "a", 0},
      {Sym(SDLK_a, 'A', KMOD_LSHIFT), true, XK_A, "A", "A", ShiftMask},
      {Sym(SDLK_a, 0, KMOD_LSHIFT), false, XK_A, "A", "A", ShiftMask},  // a release has no unicode
      {Sym(SDLK_a, 0, KMOD_CAPS), false, XK_A, "A", "A", LockMask},
      {Sym(SDLK_SPACE, ' '), true, XK_space, " ", "space", 0},
      // Enter types a carriage return, which shows nothing: the listeners get the key's name.
      {Sym(SDLK_RETURN, '\r'), true, XK_Return, "\r", "Return", 0},
      {Sym(SDLK_RETURN, 0, KMOD_LALT), false, XK_Return, "\r", "Return", Mod1Mask},
      {Sym(SDLK_KP_ENTER, '\r'), true, XK_KP_Enter, "\r", "KP_Enter", 0},
      {Sym(SDLK_TAB, '\t'), true, XK_Tab, "\t", "Tab", 0},
      {Sym(SDLK_BACKSPACE, '\b'), true, XK_BackSpace, "\b", "BackSpace", 0},
      {Sym(SDLK_ESCAPE, 0x1B), true, XK_Escape, "\x1b", "Escape", 0},
      {Sym(SDLK_LSHIFT, 0, KMOD_LSHIFT), true, XK_Shift_L, "", "Shift_L", ShiftMask},
      {Sym(SDLK_LALT, 0), false, XK_Alt_L, "", "Alt_L", 0},
      {Sym(SDLK_INSERT, 0), true, XK_Insert, "", "Insert", 0},
      {Sym(SDLK_CAPSLOCK, 0), false, XK_Caps_Lock, "", "Caps_Lock", 0},
      {Sym(SDLK_F5, 0), true, XK_F5, "", "F5", 0},
      // With Control held the key types a control character, which the listeners get as it is.
      {Sym(SDLK_c, 3, KMOD_LCTRL), true, XK_c, "\x03", "\x03", ControlMask},
      {Sym(SDLK_WORLD_4, 0xE9), true, 0xE9, "\xc3\xa9", "\xc3\xa9", 0},         // é
      {Sym(SDLK_UNKNOWN, 0x142), true, 0x01000142, "\xc5\x82", "\xc5\x82", 0},  // ł
      // The keypad moves with Num Lock off and types digits with it on, Shift turning it back.
      {Sym(SDLK_KP8, 0), true, XK_KP_Up, "", "KP_Up", 0},
      {Sym(SDLK_KP8, 0), false, XK_KP_Up, "", "KP_Up", 0},
      {Sym(SDLK_KP7, 0), true, XK_KP_Home, "", "KP_Home", 0},
      {Sym(SDLK_KP5, 0), true, XK_KP_Begin, "", "KP_Begin", 0},
      {Sym(SDLK_KP0, 0), true, XK_KP_Insert, "", "KP_Insert", 0},
      {Sym(SDLK_KP_PERIOD, 0), true, XK_KP_Delete, "", "KP_Delete", 0},
      {Sym(SDLK_KP8, '8', KMOD_NUM), true, XK_KP_8, "8", "8", Mod2Mask},
      {Sym(SDLK_KP8, 0, KMOD_NUM), false, XK_KP_8, "8", "8", Mod2Mask},
      {Sym(SDLK_KP8, 0, SDLMod(KMOD_NUM | KMOD_LSHIFT)), true, XK_KP_Up, "", "KP_Up", Mod2Mask | ShiftMask},
      {Sym(SDLK_KP8, '8', KMOD_LSHIFT), true, XK_KP_8, "8", "8", ShiftMask},
      {Sym(SDLK_KP_PERIOD, '.', KMOD_NUM), true, XK_KP_Decimal, ".", ".", Mod2Mask},
      {Sym(SDLK_KP_PLUS, '+'), true, XK_KP_Add, "+", "+", 0},
      {Sym(SDLK_KP_PLUS, 0), false, XK_KP_Add, "+", "+", 0},
      {Sym(SDLK_KP_MINUS, 0), false, XK_KP_Subtract, "-", "-", 0},
      {Sym(SDLK_KP_MULTIPLY, '*'), true, XK_KP_Multiply, "*", "*", 0},
      {Sym(SDLK_KP_DIVIDE, 0), false, XK_KP_Divide, "/", "/", 0},
  };
  for (const Case& c : cases) {
    const BridgeKey key = BridgeKeyOf(c.keysym, c.pressed, 7);
    EXPECT_EQ(key.keySymbol, c.symbol) << c.eventString;
    EXPECT_EQ(key.text, c.text) << c.eventString;
    EXPECT_EQ(key.eventString, c.eventString) << c.eventString;
    EXPECT_EQ(key.modifiers, c.modifiers) << c.eventString;
    EXPECT_EQ(key.pressed, c.pressed);
    EXPECT_EQ(key.keyCode, scanCode);
    EXPECT_EQ(key.time, 7u);
  }
}

TEST(KeySymbols, AReleaseCarriesWhatItsPressTyped) {
  BridgeKeys keys;
  // Shift+1 types "!"; Shift goes up first, and 1's release still names "!".
  const BridgeKey press = keys.Of(Sym(SDLK_1, '!', KMOD_LSHIFT), true, 1);
  EXPECT_EQ(press.keySymbol, static_cast<std::uint32_t>(XK_exclam));
  const BridgeKey release = keys.Of(Sym(SDLK_1, 0), false, 2);
  EXPECT_FALSE(release.pressed);
  EXPECT_EQ(release.keySymbol, static_cast<std::uint32_t>(XK_exclam));
  EXPECT_EQ(release.eventString, "!");
  EXPECT_EQ(release.modifiers, 0u);  // the modifiers held when it went up
  // A release whose press was never seen names the key by itself.
  EXPECT_EQ(keys.Of(Sym(SDLK_1, 0), false, 3).eventString, "1");
}

}  // namespace
}  // namespace hollowmerle
