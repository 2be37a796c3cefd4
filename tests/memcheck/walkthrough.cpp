// A whole run through the headless front end, played the way a player walks out of the cave:
// the title, HELP, LOOK and the lantern at the mouth, then 14 steps North and 5 West to the
// end. Run under valgrind's memcheck by the test of the same name; exits 1 when the run goes
// anywhere else.
#include <cstdio>
#include <string>

#include "headless/headless.h"
#include "game/game.h"

namespace {

using hollowmerle::HeadlessConsole;
using hollowmerle::Key;

bool Expect(bool holds, const char* what) {
  if (!holds) std::fprintf(stderr, "walkthrough: %s\n", what);
  return holds;
}

bool RowIs(HeadlessConsole& run, int row, const std::string& text) { return run.SettledScreen().RowText(row) == text; }

}  // namespace

int main() {
  HeadlessConsole run(hollowmerle::RunGame);
  bool ok = Expect(RowIs(run, 1, "Hollowmerle Cave"), "the title comes first");
  run.Press(Key::Char(' '));

  run.Enter("HELP");
  ok &= Expect(RowIs(run, 3, "I             Help               I"), "HELP shows the help screen");
  run.Press(Key::Char(' '));

  run.Enter("LOOK");
  ok &= Expect(run.ScreenText().find("You can go North.") != std::string::npos, "LOOK names the way out");
  run.Press(Key::Char(' '));

  run.Enter("TAKE LANTERN");
  ok &= Expect(RowIs(run, 0, "You are glad to see that your trusty Lantern has come along with you."),
               "the lantern is at hand");
  run.Press(Key::Char(' '));

  for (int step = 0; step < 14; ++step) run.Enter("N");
  for (int step = 0; step < 5; ++step) run.Enter("W");
  ok &= Expect(RowIs(run, 8, "Goodbye for now!"), "the walk ends outside");
  ok &= Expect(RowIs(run, 24, "Press any key to continue"), "the end asks for a key");
  run.Press(Key::Char(' '));
  ok &= Expect(run.Settle() && run.Finished(), "a key after the end ends the run");
  return ok ? 0 : 1;
}
