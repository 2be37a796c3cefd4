#include "window/key_repeat.h"

#include "window/x_display.h"

namespace hollowmerle {
namespace {

// How often the server is asked whether the held key is still down.
constexpr auto serverCheckInterval = std::chrono::milliseconds(50);

}  // namespace

void KeyRepeat::Press(const SDL_keysym& keysym, Key key, Clock::time_point at, PromptCount prompts) {
  TypeDue(at, prompts);
  held = HeldKey{keysym.sym, keysym.scancode, key, at};
}

void KeyRepeat::Release(SDLKey sym, Clock::time_point at, PromptCount prompts) {
  if (!held || held->sym != sym) return;
  TypeDue(at, prompts);
  held.reset();
}

void KeyRepeat::Interrupt(Clock::time_point at, PromptCount prompts) {
  TypeDue(at, prompts);
  held.reset();
}

void KeyRepeat::TypeDue(Clock::time_point now, PromptCount prompts) {
  if (!held || now < held->downAt + delay) return;
  const long due = 1 + static_cast<long>((now - held->downAt - delay) / interval);
  for (; held->repeats < due; ++held->repeats) console.PressKey(held->key, KeySource::Keyboard, prompts);
}

void KeyRepeat::Stop() {
  if (!held) return;
  SDL_GetKeyState(nullptr)[held->sym] = SDL_RELEASED;
  held.reset();
}

void KeyRepeat::CheckServer(const XDisplay& display) {
  if (!held || !display.Present() || held->scanCode == 0) return;
  const auto now = Clock::now();
  if (now < nextServerCheck) return;
  nextServerCheck = now + serverCheckInterval;
  // The server knows which keys are down wherever their events went: a key released while
  // another window had the keyboard, or under a grab, is up here though SDL never heard of it.
  if (!display.KeyDown(held->scanCode)) Stop();
}

KeyRepeat::Clock::time_point KeyRepeat::NextDue() const { return held->downAt + delay + held->repeats * interval; }

}  // namespace hollowmerle
