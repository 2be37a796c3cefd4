// Playing the real game in its window: from the title to the ending, and the commands of a turn.
#include <gtest/gtest.h>

#include <algorithm>

#include "harness/session.h"
#include "tools/png_file.h"

namespace hollowmerle::e2e {
namespace {

std::string ScreenshotPath(std::string_view name) { return std::string(SCREENSHOT_DIR) + "/" + std::string(name); }

// What every screen of a run has in common: the window, its size and name, and its two colours.
void CheckWindow(const GameSession& session, std::string_view screenshot = "") {
  const Capture capture = session.Grab();
  EXPECT_EQ(capture.windowName, "Untitled");
  EXPECT_EQ(capture.width, 640);
  EXPECT_EQ(capture.height, 400);
  EXPECT_TRUE(OnlyBlackAndGreen(capture)) << "colours seen: " << capture.Colours().size();
  if (!screenshot.empty()) WriteRgbPng(ScreenshotPath(screenshot), capture.pixels, capture.width, capture.height);
}

TEST(PlayTest, FromTheTitleToTheEnding) {
  GameSession session;
  session.WaitForRows("the title", TitleRows());
  const WindowFacts facts = FactsOf(session.Display().Connection(), session.Window());
  EXPECT_EQ(facts.name, "Untitled");
  EXPECT_EQ(facts.width, 640);
  EXPECT_EQ(facts.height, 400);
  EXPECT_NE(std::find(facts.protocols.begin(), facts.protocols.end(), "WM_DELETE_WINDOW"), facts.protocols.end());
  CheckWindow(session, "title.png");

  session.Keys({"space"});
  session.WaitForRows("the first turn", TurnRows(1));
  CheckWindow(session, "turn.png");

  // North through the divide and up the far passage, then west out into the forest.
  struct Step {
    const char* command;
    int location;  // 30 is outside: the ending
  };
  const Step way[] = {
      {"n", 2},  {"n", 3},  {"n", 4},  {"n", 5},  {"n", 6},  {"n", 7},  {"n", 8},  {"n", 9},  {"n", 10}, {"n", 21},
      {"n", 22}, {"n", 23}, {"n", 24}, {"n", 25}, {"w", 26}, {"w", 27}, {"w", 28}, {"w", 29}, {"w", 30},
  };
  for (const Step& step : way) {
    session.Type(std::string(step.command) + "\n");
    if (step.location == 30) break;
    session.WaitForRows("location " + std::to_string(step.location), TurnRows(step.location));
    CheckWindow(session);
  }
  session.WaitForRows("the ending", EndingRows());
  CheckWindow(session, "ending.png");

  session.Keys({"space"});
  const auto status = session.WaitForExit(screenTimeout);
  ASSERT_TRUE(status) << "the game did not end after the last key";
  EXPECT_TRUE(status->Exited() && status->Code() == 0) << status->Describe();
}

// A command typed at the first turn: what it shows, then what the next key leads to.
struct CommandCase {
  const char* name;
  const char* typed;
  Rows shown;
  const char* screenshot;
  bool endsRun;  // the next key ends the run instead of returning to the turn
};

// gtest names a failing case by this.
void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.name; }

class CommandTest : public testing::TestWithParam<CommandCase> {};

TEST_P(CommandTest, ShowsItsScreenThenGoesOn) {
  const CommandCase& c = GetParam();
  GameSession session;
  ReachPrompt(session, "Return");

  session.Type(c.typed);
  session.WaitForRows(std::string("what ") + c.name + " shows", c.shown);
  CheckWindow(session, c.screenshot);

  session.Keys({"space"});
  if (c.endsRun) {
    const auto status = session.WaitForExit(screenTimeout);
    ASSERT_TRUE(status) << "the game did not end";
    EXPECT_TRUE(status->Exited() && status->Code() == 0) << status->Describe();
  } else {
    session.WaitForRows("the turn again", TurnRows(1));
    EXPECT_FALSE(session.WaitForExit(0ms));
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandTest,
                         testing::Values(CommandCase{"Help", "HELP\n", HelpRows(), "help.png", false},
                                         CommandCase{"Look", "look\n", LookRows(), "", false},
                                         CommandCase{"TakeLantern", "take lantern\n", LanternRows(), "", false},
                                         CommandCase{"Quit", "  qUiT \n", QuitRows(), "", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hollowmerle::e2e
