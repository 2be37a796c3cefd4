// The typed line at its limits in the real window: wrapping at column 80, Backspace back over a
// wrap, Tab near the 255-character cap, and keys past the cap.
//
// The screen never scrolls in the game: the lowest prompt is on row 13 (the cave's longest
// description has five lines), the longest line with its "> " reaches row 16, and looking
// around prints three rows more. So the line is tested as low as the game takes it.
#include <gtest/gtest.h>

#include "harness/session.h"

namespace hollowmerle::e2e {
namespace {

const std::string letters = "abcdefghijklmnopqrstuvwxyz";

// The first n letters of a-z repeated.
std::string Letters(std::size_t n) {
  std::string text;
  while (text.size() < n) text += letters;
  return text.substr(0, n);
}

// Types plain text a few keys at a time, each time waiting for the echo, so the game's queue of
// 15 keys never fills. `line` is what the line holds before; it holds `line + text` after.
void TypeInSteps(GameSession& session, int location, std::string& line, std::string_view text) {
  constexpr std::size_t step = 12;
  for (std::size_t at = 0; at < text.size(); at += step) {
    const std::string_view part = text.substr(at, step);
    session.Type(part);
    line += part;
    session.WaitForRows("the line so far", TurnRows(location, line));
  }
}

// Waits until the cursor bar, which blinks, is seen lit on this cell.
void WaitForCursor(GameSession& session, int row, int column) {
  session.WaitUntil("the cursor at row " + std::to_string(row) + " column " + std::to_string(column),
                    [&](const SeenScreen& screen) {
                      int r, c;
                      return screen.CursorAt(r, c) && r == row && c == column;
                    });
}

TEST(LineTest, BackspaceGoesBackOverTheWrap) {
  GameSession session;
  ReachPrompt(session);
  const int prompt = PromptRow(1);

  // "> " and 78 letters fill the prompt's row; the cursor stays on its last cell until the next key.
  std::string line;
  TypeInSteps(session, 1, line, Letters(78));
  WaitForCursor(session, prompt, 80);
  TypeInSteps(session, 1, line, "AB");
  WaitForCursor(session, prompt + 1, 3);

  session.Keys({"BackSpace", "BackSpace", "BackSpace"});
  line.resize(77);
  session.WaitForRows("the line back on one row", TurnRows(1, line));
  WaitForCursor(session, prompt, 80);

  TypeInSteps(session, 1, line, "QR");
  EXPECT_EQ(session.Look().At(prompt, 80).character, 'Q');
  EXPECT_EQ(session.Look().At(prompt + 1, 1).character, 'R');

  session.Keys({"Return"});
  session.WaitForRows("the next turn", TurnRows(1));
}

TEST(LineTest, TabsAndKeysAtTheCapOnTheLowestPrompt) {
  GameSession session;
  ReachPrompt(session);
  // Location 14, the waterfall, has the longest description.
  const int path[][2] = {{'n', 2}, {'n', 3},  {'n', 4},  {'n', 5},  {'n', 6},  {'n', 7}, {'n', 8},
                         {'n', 9}, {'n', 10}, {'w', 11}, {'w', 12}, {'w', 13}, {'w', 14}};
  for (const auto& [command, location] : path) {
    session.Type(std::string(1, static_cast<char>(command)) + "\n");
    session.WaitForRows("location " + std::to_string(location), TurnRows(location));
  }
  const int prompt = PromptRow(14);
  ASSERT_EQ(prompt, 13);

  std::string line;
  TypeInSteps(session, 14, line, Letters(247));
  // Tab pads to the next multiple of 8 characters, and stops at the cap.
  session.Keys({"Tab"});
  line += ' ';
  session.Keys({"Tab"});
  line += "       ";
  ASSERT_EQ(line.size(), 255u);
  // Past the cap, characters and Tabs add nothing; the cursor waits after the 255th character.
  session.Type("zz");
  session.Keys({"Tab"});
  session.WaitForRows("the full line", TurnRows(14, line));
  WaitForCursor(session, 16, 18);
  EXPECT_EQ(session.Look().Row(16), Letters(247).substr(238));

  // Back over the wrap from row 16 to row 15, then a Tab and three letters more.
  std::vector<std::string> backspaces(20, "BackSpace");
  session.Keys(backspaces);
  line.resize(235);
  session.WaitForRows("the line back on row 15", TurnRows(14, line));
  EXPECT_EQ(session.Look().Row(16), "");
  session.Keys({"Tab"});
  line += "     ";
  TypeInSteps(session, 14, line, "QRS");
  EXPECT_EQ(session.Look().Row(16), "  QRS");
  WaitForCursor(session, 16, 6);

  // The long line matches no command; the turn comes again.
  session.Keys({"Return"});
  session.WaitForRows("the turn again", TurnRows(14));
}

}  // namespace
}  // namespace hollowmerle::e2e
