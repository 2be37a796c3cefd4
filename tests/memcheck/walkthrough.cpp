// A whole run through the headless front end, played the way a player walks out of the cave:
// the title, HELP, LOOK and the lantern at the mouth, then 14 steps North and 5 West to the
// end. Run under valgrind's memcheck by the test of the same name; exits 1 when the run goes
// anywhere else.
#include <cstdio>
#include <string>
#include <string_view>

#include "cave/cave.h"
#include "game/game.h"
#include "game/texts.h"
#include "headless/headless.h"

namespace {

using hollowmerle::HeadlessConsole;
using hollowmerle::Key;

bool Expect(bool holds, const char* what) {
  if (!holds) std::fprintf(stderr, "walkthrough: %s\n", what);
  return holds;
}

bool RowIs(HeadlessConsole& run, int row, std::string_view text) { return run.SettledScreen().RowText(row) == text; }

}  // namespace

int main() {
  HeadlessConsole run(hollowmerle::RunGame);
  bool ok = Expect(RowIs(run, 1, hollowmerle::titleScreen[1]), "the title comes first");
  run.Press(Key::Char(' '));

  run.Enter("HELP");
  ok &= Expect(RowIs(run, 3, hollowmerle::helpScreen[3]), "HELP shows the help screen");
  run.Press(Key::Char(' '));

  run.Enter("LOOK");
  ok &= Expect(run.ScreenText().find(hollowmerle::ExitsLine(1)) != std::string::npos, "LOOK names the way out");
  run.Press(Key::Char(' '));

  run.Enter("TAKE LANTERN");
  ok &= Expect(RowIs(run, 0, hollowmerle::lanternLines[0]), "the lantern is at hand");
  run.Press(Key::Char(' '));

  for (int step = 0; step < 14; ++step) run.Enter("N");
  for (int step = 0; step < 5; ++step) run.Enter("W");
  ok &= Expect(RowIs(run, 8, hollowmerle::endingLines[2]), "the walk ends outside");
  ok &= Expect(RowIs(run, 24, hollowmerle::Console::endPrompt), "the end asks for a key");
  run.Press(Key::Char(' '));
  ok &= Expect(run.Settle() && run.Finished(), "a key after the end ends the run");
  return ok ? 0 : 1;
}
