// What a front end shows of the console: its latest view, and the cursor's blink while a line is
// read. Every front end that draws the cells itself follows the console through one of these.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "console/console.h"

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
  // The milliseconds from `now` until the next turn; 0 once it is due.
  double Delay(double now) const { return std::max(0.0, next - now); }

 private:
  bool lit = true;
  double next = interval;
};

class ShownView {
 public:
  explicit ShownView(const Console& console) : console(console) {}

  // Takes the console's view when it changed since the last look; true when it did. A new view
  // with the cursor shown lights the cursor for a whole interval from `now`.
  bool Follow(double now) {
    if (!console.Snapshot(version, view)) return false;
    if (view.cursorShown) blink.Restart(now);
    return true;
  }
  // Moves the cursor's blink on to `now`; true when the cursor turned on or off.
  bool Blink(double now) { return view.cursorShown && !steady && blink.Advance(now); }
  // Takes the console's view at the next look, changed or not.
  void Invalidate() { version = 0; }
  // The view last taken.
  const ConsoleView& View() const { return view; }
  // True while the cursor, where it is shown, is drawn lit.
  bool CursorLit() const { return steady || blink.Lit(); }
  // The ms from `now` until the cursor turns next; nothing while no cursor is shown or it is steady.
  std::optional<double> UntilBlink(double now) const {
    if (!view.cursorShown || steady) return std::nullopt;
    return blink.Delay(now);
  }
  // A steady cursor (the player asked for reduced motion) stays lit and never blinks.
  void SetSteady(bool on) { steady = on; }

 private:
  const Console& console;
  ConsoleView view;
  std::uint64_t version = 0;
  CursorBlink blink;
  bool steady = false;
};

}  // namespace hollowmerle
