// The game through the headless front end: the real game on its own thread, screens compared
// whole with the golden screens; and the game's fixed texts as data.
#include "game/game.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "cave/cave.h"
#include "cave/locations.h"
#include "console/screen.h"
#include "game/texts.h"
#include "golden.h"
#include "headless/headless.h"
#include "prose.h"

namespace hollowmerle {
namespace {

// A run of the whole game, past the title screen.
class GameRun : public ::testing::Test {
 protected:
  void SetUp() override { run.Press(Key::Char(' ')); }

  HeadlessConsole run{RunGame};
};

TEST_F(GameRun, FirstTurnShowsTheCompassTheCaveMouthAndThePrompt) {
  EXPECT_TRUE(MatchesGolden(run, "first_turn"));  // the cursor waits right after "> "
  EXPECT_TRUE(AllBlackOnGreen(run.SettledScreen()));
}

// A wait for a key: how a run gets there, the screen it holds, and the key that ends it.
struct KeyWait {
  const char* name;
  const char* typed;   // the command typed at the first turn; nullptr for the title
  const char* golden;  // the screen held
  char key;            // pressed once the wait has been held
  bool endsRun;        // the key ends the run; otherwise the first turn comes, the key not typed
};

void PrintTo(const KeyWait& wait, std::ostream* os) { *os << wait.name; }

class KeyWaitTest : public ::testing::TestWithParam<KeyWait> {};

// The game must wait however long no key comes: a wait that gave up after one poll would move on.
TEST_P(KeyWaitTest, HoldsTheScreenUntilAKeyThenGoesOn) {
  const KeyWait& wait = GetParam();
  HeadlessConsole run(RunGame);
  if (wait.typed != nullptr) {
    run.Press(Key::Char(' '));
    run.Enter(wait.typed);
  }
  ASSERT_TRUE(MatchesGolden(run, wait.golden));
  EXPECT_TRUE(AllBlackOnGreen(run.SettledScreen()));

  std::this_thread::sleep_for(Console::pollWait * 5);
  EXPECT_FALSE(run.Finished());
  EXPECT_TRUE(MatchesGolden(run, wait.golden)) << "the screen moved on with no key pressed";

  run.Press(Key::Char(static_cast<std::uint8_t>(wait.key)));
  ASSERT_TRUE(run.Settle());
  if (wait.endsRun) {
    EXPECT_TRUE(run.Finished());
  } else {
    EXPECT_FALSE(run.Finished());
    EXPECT_TRUE(MatchesGolden(run, "first_turn")) << "the key that ended the wait was typed";
  }
}

INSTANTIATE_TEST_SUITE_P(EveryKeyWait, KeyWaitTest,
                         ::testing::Values(KeyWait{"Title", nullptr, "title", 'n', false},
                                           KeyWait{"Help", "help", "help", 'n', false},
                                           KeyWait{"Lantern", "take lantern", "lantern", 'n', false},
                                           KeyWait{"LookAround", "look", "look_cave_mouth", 'n', false},
                                           KeyWait{"EndOfRun", "  qUiT ", "quit", 'x', true}),
                         [](const auto& info) { return std::string(info.param.name); });

// One form of a command typed at the first turn, and a row of the screen it leads to.
struct FormCase {
  const char* typed;
  int row;  // from 1
  std::string_view shows;
};

void PrintTo(const FormCase& c, std::ostream* os) { *os << '"' << c.typed << '"'; }

class CommandForm : public GameRun, public ::testing::WithParamInterface<FormCase> {};

TEST_P(CommandForm, SelectsItsCommand) {
  run.Enter(GetParam().typed);
  EXPECT_EQ(run.SettledScreen().RowText(GetParam().row - 1), GetParam().shows);
}

constexpr std::string_view endPrompt = Console::endPrompt;
const std::string_view exitsAtTheCaveMouth = ExitsLine(1);   // row 12, under the typed line
const std::string_view loftyHall = Locations()[1].lines[0];  // location 2's first line, row 7

INSTANTIATE_TEST_SUITE_P(AtTheCaveMouth, CommandForm,
                         ::testing::Values(FormCase{"end", 25, endPrompt}, FormCase{"QUIT", 25, endPrompt},
                                           FormCase{"Exit", 25, endPrompt}, FormCase{"q", 25, endPrompt},
                                           FormCase{"help", 4, helpScreen[3]}, FormCase{"l", 12, exitsAtTheCaveMouth},
                                           FormCase{"LOOK", 12, exitsAtTheCaveMouth},
                                           FormCase{" look around ", 12, exitsAtTheCaveMouth},
                                           FormCase{"take lantern", 1, lanternLines[0]},
                                           FormCase{"  GET lantern", 1, lanternLines[0]}, FormCase{"n", 7, loftyHall},
                                           FormCase{"North", 7, loftyHall}));

TEST_F(GameRun, LanternDoesNothingAwayFromTheCaveMouth) {
  run.Enter("n");
  const std::string atLocation2 = run.ScreenText();
  run.Enter("get lantern");
  EXPECT_EQ(run.ScreenText(), atLocation2);
}

class UnmatchedLine : public GameRun, public ::testing::WithParamInterface<const char*> {};

TEST_P(UnmatchedLine, RedrawsTheSameTurnSilently) {
  run.Enter(GetParam());
  EXPECT_TRUE(MatchesGolden(run, "first_turn"));
}

INSTANTIATE_TEST_SUITE_P(Lines, UnmatchedLine,
                         ::testing::Values("", "   ", "READ", "EXAMINE", "N,E", "QUIT NOW", "QU", "look  around",
                                           "take  lantern", "\x1b", "n\x1b", "e", "s", "w"));

TEST_F(GameRun, TabsTypeSpacesSoTheyAreTrimmedLikeSpaces) {
  run.Enter("\tn\t");
  EXPECT_EQ(run.SettledScreen().RowText(6), loftyHall);
}

TEST(NormaliseCommand, UpperCasesThenTrimsSpacesOnly) {
  EXPECT_EQ(NormaliseCommand("  look around  "), "LOOK AROUND");
  EXPECT_EQ(NormaliseCommand("n,e"), "N,E");
  EXPECT_EQ(NormaliseCommand("\tq "), "\tQ");
  EXPECT_EQ(NormaliseCommand("\x82t\x82"), "\x82T\x82");
}

// A fixed screen of the game: the rows it fills, the lines that are prose, and the words it must hold.
struct FixedText {
  const char* name;
  std::span<const std::string_view> lines;
  int firstRow;                                         // the row (from 1) of its first line
  std::vector<int> prose;                               // the lines (from 1) that keep the rules of prose
  std::vector<std::pair<int, std::string_view>> holds;  // a line (from 1) and text it contains
};

void PrintTo(const FixedText& text, std::ostream* os) { *os << text.name; }

class FixedTextTest : public ::testing::TestWithParam<FixedText> {};

// Every line fits its row with room for nothing to wrap, and the screen stays above the bottom
// row, where the end-of-run prompt goes.
TEST_P(FixedTextTest, FitsItsRowsAndKeepsItsProseAndWords) {
  const FixedText& text = GetParam();
  EXPECT_LT(text.firstRow - 1 + static_cast<int>(text.lines.size()), screenRows);
  for (std::size_t k = 0; k < text.lines.size(); ++k) EXPECT_LE(text.lines[k].size(), 78u) << "line " << k + 1;
  for (int line : text.prose) EXPECT_TRUE(IsCleanLine(text.lines[line - 1])) << "line " << line;
  for (const auto& [line, words] : text.holds) {
    EXPECT_NE(text.lines[line - 1].find(words), std::string_view::npos) << "line " << line << ": " << words;
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, FixedTextTest,
                         ::testing::Values(FixedText{"Title",
                                                     titleScreen,
                                                     1,
                                                     {2, 3, 4, 6, 8, 9, 10, 11, 14, 16},
                                                     {{2, "Hollowmerle Cave"},
                                                      {8, "You are standing at the entrance of"},
                                                      {14, "Hollowmerle Cave"},
                                                      {16, "Good Luck..."}}},
                                           FixedText{"Compass", compassBlock, 1, {}, {}},
                                           FixedText{"Help",
                                                     helpScreen,
                                                     1,
                                                     {10, 11, 12, 13, 14, 15, 16, 17, 19},
                                                     {{10, "If you wish to move North"}, {19, "Press any key..."}}},
                                           FixedText{"Lantern", lanternLines, 1, {1, 2}, {{1, "your trusty Lantern"}}},
                                           FixedText{"Ending",
                                                     endingLines,
                                                     static_cast<int>(std::size(compassBlock)) + 1,
                                                     {1, 2, 3},
                                                     {{1, "Congratulations, you have completed the trek"},
                                                      {1, "Hollowmerle Cave"}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The lines the title and help screens leave empty, and the one paragraph each of them holds.
TEST(FixedTexts, TheTitleAndHelpKeepTheirEmptyRowsAndOneParagraph) {
  for (int row : {1, 5, 7, 12, 13, 15}) EXPECT_EQ(titleScreen[row - 1], "") << "title row " << row;
  for (int row : {8, 9, 18}) EXPECT_EQ(helpScreen[row - 1], "") << "help row " << row;
  // Each paragraph ends a sentence on its last line.
  EXPECT_TRUE(titleScreen[10].ends_with('.'));
  EXPECT_TRUE(helpScreen[16].ends_with('.'));
  EXPECT_TRUE(endingLines[std::size(endingLines) - 1].ends_with('!') ||
              endingLines[std::size(endingLines) - 1].ends_with('.'));
}

TEST(FixedTexts, HelpFrameAndTheCommandsItNames) {
  for (int row : {0, 6}) EXPECT_EQ(helpScreen[row], std::string(34, '='));
  EXPECT_EQ(helpScreen[3], "I" + std::string(13, ' ') + "Help" + std::string(15, ' ') + "I");
  for (int row : {1, 2, 4, 5}) EXPECT_EQ(helpScreen[row], "I" + std::string(32, ' ') + "I");

  std::string paragraph;
  for (int row = 9; row <= 16; ++row) paragraph += std::string(helpScreen[row]) + ' ';
  const std::set<std::string> commandWords = {"NORTH", "N",    "SOUTH", "EAST", "WEST", "S",      "E",
                                              "W",     "QUIT", "END",   "EXIT", "Q",    "READ",   "EXAMINE",
                                              "HELP",  "LOOK", "L",     "TAKE", "GET",  "LANTERN"};
  std::vector<std::string> named;
  const std::regex word("[A-Za-z]+");
  for (auto it = std::sregex_iterator(paragraph.begin(), paragraph.end(), word); it != std::sregex_iterator(); ++it) {
    if (commandWords.contains(it->str())) named.push_back(it->str());
  }
  EXPECT_EQ(named, (std::vector<std::string>{"NORTH", "N", "SOUTH", "EAST", "WEST", "S", "E", "W", "QUIT", "END",
                                             "EXIT", "Q", "READ", "EXAMINE", "HELP"}));
}

}  // namespace
}  // namespace hollowmerle
