#include "window/key_translation.h"

#include "console/cp437.h"
#include "console/key.h"

namespace hollowmerle {
namespace {

// The named key of a key that types no character of its own, by its SDL symbol.
std::optional<NamedKey> NamedKeyOf(SDLKey sym, bool hasCharacter) {
  switch (sym) {
    case SDLK_UP: return NamedKey::Up;
    case SDLK_DOWN: return NamedKey::Down;
    case SDLK_LEFT: return NamedKey::Left;
    case SDLK_RIGHT: return NamedKey::Right;
    case SDLK_HOME: return NamedKey::Home;
    case SDLK_END: return NamedKey::End;
    case SDLK_PAGEUP: return NamedKey::PageUp;
    case SDLK_PAGEDOWN: return NamedKey::PageDown;
    case SDLK_INSERT: return NamedKey::Insert;
    case SDLK_DELETE: return NamedKey::Delete;
    case SDLK_PRINT: return NamedKey::PrintScreen;
    case SDLK_MENU: return NamedKey::Menu;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return NamedKey::Enter;
    case SDLK_BACKSPACE: return NamedKey::Backspace;
    case SDLK_TAB: return NamedKey::Tab;
    case SDLK_ESCAPE: return NamedKey::Escape;
    default: break;
  }
  if (sym >= SDLK_F1 && sym <= SDLK_F12) {
    return static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + (sym - SDLK_F1));
  }
  if (hasCharacter) return std::nullopt;  // the keypad with Num Lock on types digits
  switch (sym) {
    case SDLK_KP8: return NamedKey::Up;
    case SDLK_KP2: return NamedKey::Down;
    case SDLK_KP4: return NamedKey::Left;
    case SDLK_KP6: return NamedKey::Right;
    case SDLK_KP7: return NamedKey::Home;
    case SDLK_KP1: return NamedKey::End;
    case SDLK_KP9: return NamedKey::PageUp;
    case SDLK_KP3: return NamedKey::PageDown;
    case SDLK_KP5: return NamedKey::Keypad5;
    case SDLK_KP0: return NamedKey::Insert;
    case SDLK_KP_PERIOD: return NamedKey::Delete;
    default: return std::nullopt;
  }
}

static_assert(static_cast<int>(NamedKey::F12) - static_cast<int>(NamedKey::F1) == SDLK_F12 - SDLK_F1);

// The letter or digit of a key pressed with Alt: the one it types, else its symbol's; 0 for none.
char AltCharacterOf(const SDL_keysym& keysym) {
  const auto isLetterOrDigit = [](unsigned c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  };
  if (isLetterOrDigit(keysym.unicode)) return static_cast<char>(keysym.unicode);
  if (isLetterOrDigit(keysym.sym)) return static_cast<char>(keysym.sym);
  return 0;
}

}  // namespace

std::optional<Key> TranslateKey(const SDL_keysym& keysym) {
  if (const auto named = NamedKeyOf(keysym.sym, keysym.unicode != 0)) return KeyOf(*named);
  // Alt and a letter or digit is the PC console's extended key; Alt and anything else is no key.
  if ((keysym.mod & KMOD_ALT) && !(keysym.mod & KMOD_CTRL)) return AltKeyOf(AltCharacterOf(keysym));
  if ((keysym.mod & KMOD_CTRL) && keysym.sym >= SDLK_a && keysym.sym <= SDLK_z) {
    return Key::Char(static_cast<std::uint8_t>(keysym.sym - SDLK_a + 1));  // Ctrl+A is character 1
  }
  if (const auto code = UnicodeToCp437(keysym.unicode)) return Key::Char(*code);
  return std::nullopt;
}

std::optional<FrontEndAction> WindowActionOf(const SDL_keysym& keysym) {
  std::optional<ActionKey> key;
  switch (keysym.sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: key = ActionKey::Enter; break;
    case SDLK_PAUSE: key = ActionKey::Pause; break;
    case SDLK_BREAK: key = ActionKey::Break; break;
    default: return std::nullopt;
  }
  return ActionOf(*key, (keysym.mod & KMOD_CTRL) != 0, (keysym.mod & KMOD_ALT) != 0);
}

bool IsBreak(const SDL_keysym& keysym) { return WindowActionOf(keysym) == FrontEndAction::EndRun; }

}  // namespace hollowmerle
