// The key held down, which the window types again itself: once after the delay, then once each
// interval, counted from the moment it went down, however late the window gets to run.
#pragma once

#include <SDL.h>

#include <chrono>
#include <optional>

#include "console/console.h"

namespace hollowmerle {

class XDisplay;

class KeyRepeat {
 public:
  using Clock = std::chrono::steady_clock;
  // SDL's own default figures.
  static constexpr std::chrono::milliseconds delay{SDL_DEFAULT_REPEAT_DELAY};
  static constexpr std::chrono::milliseconds interval{SDL_DEFAULT_REPEAT_INTERVAL};

  explicit KeyRepeat(Console& console) : console(console) {}

  // A key went down at `at`: the key held before types what was due, as a new key ends its repeat on a keyboard.
  void Press(const SDL_keysym& keysym, Key key, Clock::time_point at, PromptCount prompts);
  // A key went up at `at`: when it is the held one, its repeats due before then are typed and no more.
  void Release(SDLKey sym, Clock::time_point at, PromptCount prompts);
  // Another key went down at `at` but starts no repeat: the key held before types what was due, and no more.
  void Interrupt(Clock::time_point at, PromptCount prompts);
  // Types the repeats due by `now` that the held key has not typed yet.
  void TypeDue(Clock::time_point now, PromptCount prompts);
  // No key is held any more (SDL counts every key up, as when the keyboard went elsewhere).
  void Forget() { held.reset(); }
  // Ends the repeat; SDL takes the key as up too, so its next press is a new one.
  void Stop();
  // Ends the repeat when the server says the held key is up (its release went elsewhere); asks
  // the server at most once in a while.
  void CheckServer(const XDisplay& display);
  // Whether a key is held, and when its next repeat is due.
  bool Held() const { return held.has_value(); }
  Clock::time_point NextDue() const;

 private:
  struct HeldKey {
    SDLKey sym;
    Uint8 scanCode;  // its X keycode
    Key key;
    Clock::time_point downAt;  // when it was read
    long repeats = 0;          // how many repeats were typed
  };

  Console& console;
  std::optional<HeldKey> held;
  Clock::time_point nextServerCheck;
};

}  // namespace hollowmerle
