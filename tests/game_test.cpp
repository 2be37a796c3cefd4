// The game through the headless front end: the real game on its own thread, screens compared whole.
#include "game/game.h"

#include <gtest/gtest.h>

#include <string>

#include "headless/headless.h"
#include "golden.h"

namespace hollowmerle {
namespace {

// A run of the whole game, past the title screen.
class GameRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MatchesGolden(run.ScreenText(), "title"));
    run.Press(Key::Char(' '));
  }

  HeadlessConsole run{RunGame};
};

TEST_F(GameRun, FirstTurnShowsTheCompassTheCaveMouthAndThePrompt) {
  const Screen screen = run.SettledScreen();
  EXPECT_TRUE(MatchesGolden(screen.Text(), "first_turn"));
  EXPECT_TRUE(AllBlackOnGreen(screen));
  EXPECT_EQ(screen.CursorRow(), 10);  // row 11, column 3: right after "> "
  EXPECT_EQ(screen.CursorColumn(), 2);
}

TEST_F(GameRun, TheKeyThatLeavesTheTitleIsNotTyped) { EXPECT_EQ(run.SettledScreen().RowText(10), ">"); }

TEST_F(GameRun, QuitInMixedCaseShowsTheEndOfRunPromptAndEndsOnAKey) {
  run.Enter("  qUiT ");
  const Screen screen = run.SettledScreen();
  EXPECT_TRUE(MatchesGolden(screen.Text(), "quit"));
  EXPECT_TRUE(AllBlackOnGreen(screen));
  EXPECT_FALSE(run.Finished());
  run.Press(Key::Char('x'));
  ASSERT_TRUE(run.Settle());
  EXPECT_TRUE(run.Finished());
}

TEST(Quit, EveryQuitWordEndsTheRun) {
  for (const char* word : {"end", "Exit", "Q"}) {
    HeadlessConsole another(RunGame);
    another.Press(Key::Char(' '));
    another.Enter(word);
    EXPECT_EQ(another.SettledScreen().RowText(24), "Press any key to continue") << word;
  }
}

TEST_F(GameRun, LanternScreenTwiceAtTheCaveMouth) {
  for (const char* line : {"take lantern", "  GET lantern"}) {
    run.Enter(line);
    EXPECT_TRUE(MatchesGolden(run.ScreenText(), "lantern")) << line;
    run.Press(Key::Char('\r'));  // taken by the key wait, not read as an empty command
    EXPECT_TRUE(MatchesGolden(run.ScreenText(), "first_turn")) << line;
  }
}

TEST_F(GameRun, LanternDoesNothingAwayFromTheCaveMouth) {
  run.Enter("n");
  const std::string atLocation2 = run.ScreenText();
  run.Enter("get lantern");
  EXPECT_EQ(run.ScreenText(), atLocation2);
}

TEST_F(GameRun, HelpShowsTheFramedPageUntilAKey) {
  run.Enter("help");
  const Screen screen = run.SettledScreen();
  EXPECT_TRUE(MatchesGolden(screen.Text(), "help"));
  EXPECT_TRUE(AllBlackOnGreen(screen));
  run.Press(Key::Char('n'));
  run.Press(Key::Char('\r'));  // the n went to the help screen, so this is an empty command
  EXPECT_TRUE(MatchesGolden(run.ScreenText(), "first_turn"));
}

class UnmatchedLine : public GameRun, public ::testing::WithParamInterface<const char*> {};

TEST_P(UnmatchedLine, RedrawsTheSameTurnSilently) {
  run.Enter(GetParam());
  EXPECT_TRUE(MatchesGolden(run.ScreenText(), "first_turn"));
}

INSTANTIATE_TEST_SUITE_P(Lines, UnmatchedLine,
                         ::testing::Values("", "   ", "READ", "EXAMINE", "N,E", "QUIT NOW", "QU", "look  around",
                                           "take  lantern", "\x1b", "n\x1b"));

TEST_F(GameRun, TabsTypeSpacesSoTheyAreTrimmedLikeSpaces) {
  run.Enter("\tn\t");
  EXPECT_EQ(run.SettledScreen().RowText(6).substr(0, 10), "Moving on,");
}

TEST(NormaliseCommand, UpperCasesThenTrimsSpacesOnly) {
  EXPECT_EQ(NormaliseCommand("  look around  "), "LOOK AROUND");
  EXPECT_EQ(NormaliseCommand("n,e"), "N,E");
  EXPECT_EQ(NormaliseCommand("\tq "), "\tQ");
  EXPECT_EQ(NormaliseCommand("\x82t\x82"), "\x82T\x82");
}

}  // namespace
}  // namespace hollowmerle
