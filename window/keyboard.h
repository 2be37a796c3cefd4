// The window's keyboard: each key press and release is asked of the hook first (a listener
// beside the window, such as a screen reader, may take it), then typed to the console, repeated
// while held, or acted on as one of the window's own keys (the console's frontEndActions:
// Ctrl+Break, Pause, Alt+Enter). And
// SDL's idea of the keys held, kept right over a change of video mode.
#pragma once

#include <SDL.h>

#include <chrono>
#include <optional>
#include <vector>

#include "console/console.h"
#include "window/key_repeat.h"
#include "window/window_hook.h"

namespace hollowmerle {

class XDisplay;

class Keyboard {
  using Clock = std::chrono::steady_clock;

 public:
  // After a mode change, how often and how long the keys SDL takes as held are checked.
  static constexpr std::chrono::milliseconds checkInterval{4};
  static constexpr std::chrono::milliseconds checkPeriod{400};

  // What a key asks of the window beyond the console.
  enum class Action { None, Close, ToggleFullScreen };

  explicit Keyboard(Console& console) : console(console), repeat(console) {}

  // Asks `hook` from now on about each key before acting on it; none asks nothing.
  void SetHook(WindowHook* windowHook) { hook = windowHook; }

  // A key press read from SDL once `prompts` prompts were shown: unless the hook takes it, typed
  // to the console and repeated while held, or acted on (Pause here, the rest by the window).
  Action Press(const SDL_keysym& keysym, PromptCount prompts, Clock::time_point readAt);
  // A key release: told to the hook, then the end of the key's repeat whoever took it.
  void Release(const SDL_keysym& keysym, PromptCount prompts, Clock::time_point readAt);
  // A key press read before the end-of-run prompt, dropped but told to the hook; true when it is
  // a Ctrl+Break the hook left alone, which still ends the run.
  bool Drop(const SDL_keysym& keysym);

  // The held key types the repeats due by `now`.
  void TypeDue(Clock::time_point now, PromptCount prompts) { repeat.TypeDue(now, prompts); }
  // The keyboard went elsewhere: no key is held any more.
  void FocusLost() { repeat.Forget(); }
  // Ends the repeat; SDL takes the key as up too, so its next press is a new one.
  void StopRepeat() { repeat.Stop(); }
  // Ends the repeat when the display says the held key is up (its release went elsewhere).
  void CheckServer(const XDisplay& display) { repeat.CheckServer(display); }

  // A mode change was made at `now`: for a while the keys SDL takes as held are checked.
  void StartCheck(Clock::time_point now);
  // While the check lasts, clears the keys SDL takes as held whenever the display says none is
  // and no key event waits to be handled (`eventsWaiting` tells of the window's and SDL's queues).
  void ForgetReleasedKeys(Clock::time_point now, const XDisplay& display, bool eventsWaiting);
  // When the window must look again: the held key's next repeat, or the next check.
  std::optional<Clock::time_point> NextDue() const;

 private:
  Console& console;
  KeyRepeat repeat;  // the key held down
  WindowHook* hook = nullptr;
  std::optional<Clock::time_point> checkUntil;  // the end of the check after a mode change
  Clock::time_point nextCheck;
};

// The keys and modifiers SDL takes as held, kept over a change of video mode. SDL 1.2 lets go of
// every key as it sets a mode, though the keys are still down and their releases still to come:
// the Alt of an Alt+Enter typed meanwhile would count as up, and its Enter end the line. The keys
// and modifiers held before are held after, changed by the key events SDL read during the change
// (SDL 2 reads the server meanwhile).
class KeysHeld {
 public:
  // What SDL takes as held now.
  static KeysHeld Now();
  // A key event read during the change.
  void Apply(const SDL_Event& event);
  // SDL takes these keys and modifiers as held from now on.
  void Restore() const;

 private:
  std::vector<Uint8> keys;
  SDLMod modifiers = KMOD_NONE;
};

}  // namespace hollowmerle
