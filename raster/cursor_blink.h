// The cursor's blink while a line is read, for the front ends that draw the cursor themselves.
#pragma once

#include <algorithm>

namespace hollowmerle {

// Lit for one interval, dark for the next, and lit again for a whole interval whenever the
// player types; times are milliseconds on any steady clock.
class CursorBlink {
 public:
  static constexpr double interval = 250;

  // Lights the cursor for a whole interval from `now`: typing keeps it lit.
  void Restart(double now) {
    lit = true;
    next = now + interval;
  }
  // Turns the cursor on or off once its time has come; true when it did.
  bool Advance(double now) {
    if (now < next) return false;
    lit = !lit;
    next = now + interval;
    return true;
  }
  // True while the cursor is shown lit.
  bool Lit() const { return lit; }
  // The time of the next turn.
  double Next() const { return next; }
  // The milliseconds from `now` until the next turn; 0 once it is due.
  double Delay(double now) const { return std::max(0.0, next - now); }

 private:
  bool lit = true;
  double next = interval;
};

}  // namespace hollowmerle
