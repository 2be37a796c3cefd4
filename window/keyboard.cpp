#include "window/keyboard.h"

#include <algorithm>

#include "window/key_translation.h"
#include "window/x_display.h"

namespace hollowmerle {
namespace {

// The modifier that `key` holds down, if it is a modifier key.
SDLMod ModifierOf(SDLKey key) {
  switch (key) {
    case SDLK_LSHIFT: return KMOD_LSHIFT;
    case SDLK_RSHIFT: return KMOD_RSHIFT;
    case SDLK_LCTRL: return KMOD_LCTRL;
    case SDLK_RCTRL: return KMOD_RCTRL;
    case SDLK_LALT: return KMOD_LALT;
    case SDLK_RALT: return KMOD_RALT;
    case SDLK_LMETA: return KMOD_LMETA;
    case SDLK_RMETA: return KMOD_RMETA;
    case SDLK_MODE: return KMOD_MODE;
    default: return KMOD_NONE;
  }
}

}  // namespace

Keyboard::Action Keyboard::Press(const SDL_keysym& keysym, PromptCount prompts, Clock::time_point readAt) {
  if (hook && hook->OnKey(keysym, true)) {
    // The listener took it: no key, no action, no repeat. As on a keyboard, though, a key that
    // types ends the repeat of the one held before it.
    if (!WindowActionOf(keysym) && TranslateKey(keysym)) repeat.Interrupt(readAt, prompts);
    return Action::None;
  }
  if (const auto action = WindowActionOf(keysym)) {
    switch (*action) {
      case FrontEndAction::EndRun: return Action::Close;
      case FrontEndAction::ToggleFullScreen: return Action::ToggleFullScreen;
      case FrontEndAction::Pause: console.Pause(); return Action::None;
    }
  }
  if (const auto key = TranslateKey(keysym)) {
    repeat.Press(keysym, *key, readAt, prompts);
    // A keyboard's key: the console keeps it or drops it by its rule for a full queue.
    console.PressKey(*key, KeySource::Keyboard, prompts);
  }
  return Action::None;
}

void Keyboard::Release(const SDL_keysym& keysym, PromptCount prompts, Clock::time_point readAt) {
  // Taken by the listener or not, the key is up: a held key's repeat ends with it.
  if (hook) hook->OnKey(keysym, false);
  repeat.Release(keysym.sym, readAt, prompts);
}

bool Keyboard::Drop(const SDL_keysym& keysym) {
  const bool taken = hook && hook->OnKey(keysym, true);
  return !taken && IsBreak(keysym);
}

void Keyboard::StartCheck(Clock::time_point now) {
  checkUntil = now + checkPeriod;
  nextCheck = now;
}

void Keyboard::ForgetReleasedKeys(Clock::time_point now, const XDisplay& display, bool eventsWaiting) {
  if (!checkUntil || now < nextCheck) return;
  if (now >= *checkUntil) {
    checkUntil.reset();
    return;
  }
  nextCheck = now + checkInterval;
  if (!display.NoKeyHeld()) return;
  // The server's answer comes after every event before it: key events read with it, or still in
  // the queue, are yet to be handled and set SDL's idea of the keys themselves (a chord typed
  // just now has its presses there, and clearing its Alt would make its Enter a plain one).
  if (display.EventsQueued() || eventsWaiting) return;
  // While the mode changed, the focus moved, and SDL may have missed a release: it would take
  // that key as held, and drop its next press. No key is held now, whatever SDL thinks.
  int count = 0;
  Uint8* state = SDL_GetKeyState(&count);
  if (std::none_of(state, state + count, [](Uint8 key) { return key == SDL_PRESSED; })) return;
  std::fill_n(state, count, Uint8{SDL_RELEASED});
  SDL_SetModState(static_cast<SDLMod>(SDL_GetModState() & (KMOD_NUM | KMOD_CAPS)));
  repeat.Forget();
}

std::optional<Keyboard::Clock::time_point> Keyboard::NextDue() const {
  std::optional<Clock::time_point> due;
  if (repeat.Held()) due = repeat.NextDue();
  if (checkUntil) due = due ? std::min(*due, nextCheck) : nextCheck;
  return due;
}

KeysHeld KeysHeld::Now() {
  KeysHeld held;
  int count = 0;
  const Uint8* state = SDL_GetKeyState(&count);
  held.keys.assign(state, state + count);
  held.modifiers = SDL_GetModState();
  return held;
}

void KeysHeld::Apply(const SDL_Event& event) {
  if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) return;
  const SDLKey key = event.key.keysym.sym;
  const bool down = event.type == SDL_KEYDOWN;
  if (static_cast<std::size_t>(key) < keys.size()) keys[key] = down ? SDL_PRESSED : SDL_RELEASED;
  modifiers = static_cast<SDLMod>(down ? modifiers | ModifierOf(key) : modifiers & ~ModifierOf(key));
}

void KeysHeld::Restore() const {
  int count = 0;
  Uint8* after = SDL_GetKeyState(&count);
  std::copy_n(keys.begin(), std::min<std::size_t>(keys.size(), static_cast<std::size_t>(count)), after);
  SDL_SetModState(modifiers);
}

}  // namespace hollowmerle
