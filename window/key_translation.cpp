#include "window/key_translation.h"

#include "console/cp437.h"
#include "console/key_queue.h"

namespace hollowmerle {
namespace {

constexpr std::uint8_t enter = 13, backspace = 8, tab = 9, escape = 27;

// The extended key of a key that has no character, by its SDL symbol.
std::optional<std::uint8_t> ExtendedScanCode(SDLKey sym, bool hasCharacter) {
  switch (sym) {
    case SDLK_UP: return scan::up;
    case SDLK_DOWN: return scan::down;
    case SDLK_LEFT: return scan::left;
    case SDLK_RIGHT: return scan::right;
    case SDLK_HOME: return scan::home;
    case SDLK_END: return scan::end;
    case SDLK_PAGEUP: return scan::pageUp;
    case SDLK_PAGEDOWN: return scan::pageDown;
    case SDLK_INSERT: return scan::insert;
    case SDLK_DELETE: return scan::del;
    case SDLK_F11: return scan::f11;
    case SDLK_F12: return scan::f12;
    case SDLK_PRINT: return scan::printScreen;
    case SDLK_MENU: return scan::menu;
    default: break;
  }
  if (sym >= SDLK_F1 && sym <= SDLK_F10) return static_cast<std::uint8_t>(scan::f1 + (sym - SDLK_F1));
  if (hasCharacter) return std::nullopt;  // the keypad with Num Lock on types digits
  switch (sym) {
    case SDLK_KP8: return scan::up;
    case SDLK_KP2: return scan::down;
    case SDLK_KP4: return scan::left;
    case SDLK_KP6: return scan::right;
    case SDLK_KP7: return scan::home;
    case SDLK_KP1: return scan::end;
    case SDLK_KP9: return scan::pageUp;
    case SDLK_KP3: return scan::pageDown;
    case SDLK_KP5: return scan::keypad5;
    case SDLK_KP0: return scan::insert;
    case SDLK_KP_PERIOD: return scan::del;
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<Key> TranslateKey(const SDL_keysym& keysym) {
  if (const auto code = ExtendedScanCode(keysym.sym, keysym.unicode != 0)) return Key::Extended(*code);
  switch (keysym.sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return Key::Char(enter);
    case SDLK_BACKSPACE: return Key::Char(backspace);
    case SDLK_TAB: return Key::Char(tab);
    case SDLK_ESCAPE: return Key::Char(escape);
    default: break;
  }
  if ((keysym.mod & KMOD_CTRL) && keysym.sym >= SDLK_a && keysym.sym <= SDLK_z) {
    return Key::Char(static_cast<std::uint8_t>(keysym.sym - SDLK_a + 1));
  }
  if (const auto code = UnicodeToCp437(keysym.unicode)) return Key::Char(*code);
  return std::nullopt;
}

// True when the key asks to end the run: Ctrl+Break (X names Ctrl+Pause Break).
bool IsBreak(const SDL_keysym& keysym) {
  return keysym.sym == SDLK_BREAK || (keysym.sym == SDLK_PAUSE && (keysym.mod & KMOD_CTRL));
}

}  // namespace hollowmerle
