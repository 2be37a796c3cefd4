// SDL's keys as the accessibility layer's key-event listeners get them.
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

TEST(KeySymbols, PressesAndReleasesCarryXsSymbolAndText) {
  struct Case {
    SDL_keysym keysym;
    bool pressed;
    std::uint32_t symbol;
    std::string text;
    std::uint32_t modifiers;
  } cases[] = {
      {Sym(SDLK_a, 'a'), true, XK_a, "a", 0},
      {Sym(SDLK_a, 'A', KMOD_LSHIFT), true, XK_A, "A", ShiftMask},
      {Sym(SDLK_a, 0, KMOD_LSHIFT), false, XK_A, "A", ShiftMask},  // a release has no unicode
      {Sym(SDLK_a, 0, KMOD_CAPS), false, XK_A, "A", LockMask},
      {Sym(SDLK_SPACE, ' '), true, XK_space, " ", 0},
      {Sym(SDLK_RETURN, '\r'), true, XK_Return, "\r", 0},
      {Sym(SDLK_BACKSPACE, '\b'), true, XK_BackSpace, "", 0},
      {Sym(SDLK_LSHIFT, 0, KMOD_LSHIFT), true, XK_Shift_L, "", ShiftMask},
      {Sym(SDLK_F5, 0), true, XK_F5, "", 0},
      {Sym(SDLK_c, 3, KMOD_LCTRL), true, XK_c, "", ControlMask},
      {Sym(SDLK_WORLD_4, 0xE9), true, 0xE9, "\xc3\xa9", 0},  // é
  };
  for (const Case& c : cases) {
    const BridgeKey key = BridgeKeyOf(c.keysym, c.pressed, 7);
    EXPECT_EQ(key.keySymbol, c.symbol) << c.keysym.sym;
    EXPECT_EQ(key.text, c.text) << c.keysym.sym;
    EXPECT_EQ(key.modifiers, c.modifiers) << c.keysym.sym;
    EXPECT_EQ(key.pressed, c.pressed);
    EXPECT_EQ(key.keyCode, scanCode);
    EXPECT_EQ(key.time, 7u);
  }
}

}  // namespace
}  // namespace hollowmerle
