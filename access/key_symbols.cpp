/*
 * Turns an SDL key event into the BridgeKey that the bridge passes to its key listeners. Named
 * keys, function keys and keypad digits take X's symbol from a lookup; the rest go by the
 * character typed, or by SDL's own key number when there is none. Nothing is kept between calls.
 */
#include "access/key_symbols.h"

#include <X11/X.h>
#include <X11/keysym.h>

#include <cctype>

#include "console/utf8.h"

namespace hollowmerle {
namespace {

// X's key symbol for SDL's keys that type no Latin-1 character (SDL numbers those as Latin-1 does).
std::uint32_t SpecialSymbol(SDLKey key) {
  switch (key) {
    case SDLK_BACKSPACE: return XK_BackSpace;
    case SDLK_TAB: return XK_Tab;
    case SDLK_RETURN: return XK_Return;
    case SDLK_ESCAPE: return XK_Escape;
    case SDLK_DELETE: return XK_Delete;
    case SDLK_PAUSE: return XK_Pause;
    case SDLK_UP: return XK_Up;
    case SDLK_DOWN: return XK_Down;
    case SDLK_LEFT: return XK_Left;
    case SDLK_RIGHT: return XK_Right;
    case SDLK_INSERT: return XK_Insert;
    case SDLK_HOME: return XK_Home;
    case SDLK_END: return XK_End;
    case SDLK_PAGEUP: return XK_Page_Up;
    case SDLK_PAGEDOWN: return XK_Page_Down;
    case SDLK_KP_ENTER: return XK_KP_Enter;
    case SDLK_NUMLOCK: return XK_Num_Lock;
    case SDLK_CAPSLOCK: return XK_Caps_Lock;
    case SDLK_SCROLLOCK: return XK_Scroll_Lock;
    case SDLK_RSHIFT: return XK_Shift_R;
    case SDLK_LSHIFT: return XK_Shift_L;
    case SDLK_RCTRL: return XK_Control_R;
    case SDLK_LCTRL: return XK_Control_L;
    case SDLK_RALT: return XK_Alt_R;
    case SDLK_LALT: return XK_Alt_L;
    case SDLK_RMETA: return XK_Meta_R;
    case SDLK_LMETA: return XK_Meta_L;
    case SDLK_LSUPER: return XK_Super_L;
    case SDLK_RSUPER: return XK_Super_R;
    case SDLK_MODE: return XK_Mode_switch;
    case SDLK_PRINT: return XK_Print;
    case SDLK_BREAK: return XK_Break;
    case SDLK_MENU: return XK_Menu;
    default: break;
  }
  // Both libraries number these keys in a row, so the distance from the first carries over: F3 is
  // two past F1 in each.
  if (key >= SDLK_F1 && key <= SDLK_F15) return XK_F1 + (key - SDLK_F1);
  if (key >= SDLK_KP0 && key <= SDLK_KP9) return XK_KP_0 + (key - SDLK_KP0);
  return 0;
}

}  // namespace

BridgeKey BridgeKeyOf(const SDL_keysym& keysym, bool pressed, std::uint32_t time) {
  BridgeKey key;
  key.pressed = pressed;
  key.keyCode = keysym.scancode;
  key.time = time;
  const bool shift = (keysym.mod & KMOD_SHIFT) != 0;
  const bool caps = (keysym.mod & KMOD_CAPS) != 0;
  // Either side's key counts, and the bits add up: Shift with Control gives 1 | 4 = 5.
  key.modifiers = (shift ? ShiftMask : 0) | (caps ? LockMask : 0) | ((keysym.mod & KMOD_CTRL) ? ControlMask : 0) |
                  ((keysym.mod & KMOD_ALT) ? Mod1Mask : 0);
  // Zero means no special symbol. Special keys return here, so an arrow key keeps its text empty.
  if (const std::uint32_t special = SpecialSymbol(keysym.sym)) {
    key.keySymbol = special;
    if (keysym.sym == SDLK_TAB) key.text.assign(1, '\t');
    if (keysym.sym == SDLK_RETURN || keysym.sym == SDLK_KP_ENTER) key.text.assign(1, '\r');
    return key;
  }
  // A key press says what it types; a release (SDL gives it no character) or a control
  // character, the key's own character.
  const bool typesText = keysym.unicode >= 0x20 && keysym.unicode != 0x7F;
  // Ctrl+C comes with character 3, so the key's own 'c' is taken instead.
  std::uint32_t c = typesText ? keysym.unicode : static_cast<std::uint32_t>(keysym.sym);
  // Shift and Caps Lock cancel out, so releasing A gives 'A' under just one of them, as its press
  // did. The 0x80 bound keeps the argument valid for isalpha.
  if (!typesText && c < 0x80 && std::isalpha(static_cast<int>(c)) && shift != caps)
    c = static_cast<std::uint32_t>(std::toupper(static_cast<int>(c)));
  // A character past Latin-1, such as U+20AC, leaves the symbol 0 and the text empty; key code and
  // modifiers still go out.
  if (c >= 0x20 && c <= 0xFF && c != 0x7F) {
    key.keySymbol = c;  // X numbers the Latin-1 keys by their characters
    if ((keysym.mod & KMOD_CTRL) == 0) AppendUtf8(key.text, c);
  }
  return key;
}

}  // namespace hollowmerle
