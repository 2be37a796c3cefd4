#include "access/key_symbols.h"

#include <X11/X.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cctype>

#include "console/utf8.h"

namespace hollowmerle {
namespace {

// X's key symbol for SDL's keys that type no Latin-1 character (SDL numbers those as Latin-1
// does), but for the keypad's.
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
    case SDLK_COMPOSE: return XK_Multi_key;
    case SDLK_HELP: return XK_Help;
    case SDLK_PRINT: return XK_Print;
    case SDLK_SYSREQ: return XK_Sys_Req;
    case SDLK_BREAK: return XK_Break;
    case SDLK_MENU: return XK_Menu;
    case SDLK_UNDO: return XK_Undo;
    default: break;
  }
  if (key >= SDLK_F1 && key <= SDLK_F15) return XK_F1 + (key - SDLK_F1);
  return 0;
}

// The character a key without a Latin-1 character types, as X's and GTK's key events carry it.
std::uint32_t SpecialCharacter(std::uint32_t symbol) {
  switch (symbol) {
    case XK_BackSpace: return '\b';
    case XK_Tab: return '\t';
    case XK_Return:
    case XK_KP_Enter: return '\r';
    case XK_Escape: return 0x1B;
    default: return 0;
  }
}

// A key of the keypad: its symbol and the character it types. Its digits and its point type
// their characters with Num Lock on (Shift turns them back into the keys that move), as X's
// keypad does; `typed` is what SDL says the press typed, if anything.
struct KeypadKey {
  std::uint32_t symbol = 0;
  std::uint32_t character = 0;
};
KeypadKey Keypad(const SDL_keysym& keysym, std::uint32_t typed) {
  static constexpr std::uint32_t moving[] = {XK_KP_Insert, XK_KP_End,   XK_KP_Down, XK_KP_Page_Down, XK_KP_Left,
                                             XK_KP_Begin,  XK_KP_Right, XK_KP_Home, XK_KP_Up,        XK_KP_Page_Up};
  const bool numLock = (keysym.mod & KMOD_NUM) != 0;
  const bool shift = (keysym.mod & KMOD_SHIFT) != 0;
  const bool digits = typed != 0 ? std::isdigit(static_cast<int>(typed)) || typed == '.' : numLock != shift;
  if (keysym.sym >= SDLK_KP0 && keysym.sym <= SDLK_KP9) {
    const int digit = keysym.sym - SDLK_KP0;
    return digits ? KeypadKey{XK_KP_0 + static_cast<std::uint32_t>(digit), static_cast<std::uint32_t>('0' + digit)}
                  : KeypadKey{moving[digit], 0};
  }
  switch (keysym.sym) {
    case SDLK_KP_PERIOD: return digits ? KeypadKey{XK_KP_Decimal, '.'} : KeypadKey{XK_KP_Delete, 0};
    case SDLK_KP_DIVIDE: return {XK_KP_Divide, '/'};
    case SDLK_KP_MULTIPLY: return {XK_KP_Multiply, '*'};
    case SDLK_KP_MINUS: return {XK_KP_Subtract, '-'};
    case SDLK_KP_PLUS: return {XK_KP_Add, '+'};
    case SDLK_KP_ENTER: return {XK_KP_Enter, '\r'};
    case SDLK_KP_EQUALS: return {XK_KP_Equal, '='};
    default: return {};
  }
}

// The character that Control held turns `c` into, as Xlib and GTK do; 0 for none.
std::uint32_t WithControl(std::uint32_t c) {
  if ((c >= '@' && c < 0x7F) || c == ' ') return c & 0x1F;
  if (c >= '3' && c <= '7') return c - ('3' - 0x1B);
  if (c == '8') return 0x7F;
  if (c == '/') return 0x1F;
  if (c == '2') return 0;  // NUL, which no string carries
  return c;
}

}  // namespace

BridgeKey BridgeKeyOf(const SDL_keysym& keysym, bool pressed, std::uint32_t time) {
  BridgeKey key;
  key.pressed = pressed;
  key.keyCode = keysym.scancode;
  key.time = time;
  const bool shift = (keysym.mod & KMOD_SHIFT) != 0;
  const bool caps = (keysym.mod & KMOD_CAPS) != 0;
  const bool control = (keysym.mod & KMOD_CTRL) != 0;
  key.modifiers = (shift ? ShiftMask : 0) | (caps ? LockMask : 0) | (control ? ControlMask : 0) |
                  ((keysym.mod & KMOD_ALT) ? Mod1Mask : 0) | ((keysym.mod & KMOD_NUM) ? Mod2Mask : 0);
  // A key press says what it types; a release (SDL gives it no character) or a control
  // character, the key's own character.
  const bool typesText = keysym.unicode >= 0x20 && keysym.unicode != 0x7F;
  std::uint32_t c = 0;
  if (const KeypadKey keypad = Keypad(keysym, typesText ? keysym.unicode : 0); keypad.symbol != 0) {
    key.keySymbol = keypad.symbol;
    c = keypad.character;
  } else if (const std::uint32_t special = SpecialSymbol(keysym.sym)) {
    key.keySymbol = special;
    c = SpecialCharacter(special);
  } else {
    c = typesText ? keysym.unicode : static_cast<std::uint32_t>(keysym.sym);
    if (!typesText && c < 0x80 && std::isalpha(static_cast<int>(c)) && shift != caps)
      c = static_cast<std::uint32_t>(std::toupper(static_cast<int>(c)));
    if (c < 0x20 || c == 0x7F || (c > 0xFF && !typesText)) return key;  // a key X has no symbol for here
    // X numbers the Latin-1 keys by their characters, and any other character by its code point.
    key.keySymbol = c <= 0xFF ? c : 0x01000000 | c;
  }
  if (control && c != 0) c = WithControl(c);
  if (c != 0) AppendUtf8(key.text, c);
  // The string a GTK window gives: the character when it shows or Control is held, else the key's name.
  const bool shows = c > 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0) && c != 0xA0;
  if (!key.text.empty() && (shows || control)) {
    key.eventString = key.text;
  } else if (const char* name = XKeysymToString(key.keySymbol)) {
    key.eventString = name;
  }
  return key;
}

BridgeKey BridgeKeys::Of(const SDL_keysym& keysym, bool pressed, std::uint32_t time) {
  std::optional<BridgeKey>& press = held.at(keysym.scancode);
  BridgeKey key = BridgeKeyOf(keysym, pressed, time);
  if (pressed) {
    press = key;
  } else if (press) {
    key.keySymbol = press->keySymbol;
    key.text = press->text;
    key.eventString = press->eventString;
    press.reset();
  }
  return key;
}

}  // namespace hollowmerle
