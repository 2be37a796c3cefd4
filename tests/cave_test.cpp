// The cave: its descriptions and fixed texts as data, the move lists, and walks through it.
#include "cave/cave.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cave/locations.h"
#include "headless/headless.h"
#include "game/game.h"
#include "game/texts.h"
#include "golden.h"

namespace hollowmerle {
namespace {

// The layout rules of every line of prose: printable ASCII, no stray spaces, one row at most.
::testing::AssertionResult IsCleanLine(std::string_view line) {
  if (line.size() > 78) return ::testing::AssertionFailure() << "longer than 78: " << line;
  if (line.empty() || line.front() == ' ' || line.back() == ' ')
    return ::testing::AssertionFailure() << "spaces at an end: \"" << line << '"';
  if (line.find("  ") != std::string_view::npos) return ::testing::AssertionFailure() << "double space: " << line;
  for (char c : line) {
    if (c < 32 || c > 126) return ::testing::AssertionFailure() << "not printable ASCII: " << line;
  }
  return ::testing::AssertionSuccess();
}

std::vector<std::size_t> Lengths(std::span<const std::string_view> lines) {
  std::vector<std::size_t> lengths;
  for (std::string_view line : lines) lengths.push_back(line.size());
  return lengths;
}

struct Expected {
  const char* name;
  std::vector<std::size_t> lengths;
};

// Names and line lengths, location by location.
// clang-format off
const std::vector<Expected> expectedLocations = {
    {"Cave Mouth", {69, 68, 55}},      {"Lofty Hall", {73, 69, 13}},
    {"Long Corridor", {71, 37}},       {"Echo Passage", {74, 69, 69, 9}},
    {"Colour Gallery", {77, 74, 68, 31}}, {"Dread Pit", {66, 68, 39}},
    {"Creeping Ice", {73, 72, 47}},    {"Carved Wall", {69, 61}},
    {"Divide Approach", {57}},         {"Divide", {69, 42}},
    {"Plank Path", {69, 67, 57}},      {"Signpost", {70, 60}},
    {"Paleo Pot", {70, 76}},           {"Waterfall Room", {75, 73, 69, 70, 14}},
    {"Narrows", {63}},                 {"Tight Squeeze", {48}},
    {"Sideways Squeeze", {77}},        {"Squeeze End", {69, 42}},
    {"Silent Chamber", {65}},          {"Open Room", {71, 73, 74, 16}},
    {"Windy Cavern", {55}},            {"Cardboard Note", {73, 70, 54}},
    {"Weary Stretch", {69, 27}},       {"Creek", {72, 72, 49}},
    {"First Light", {78, 35}},         {"Gusty Passage", {74, 18}},
    {"Thaw", {72, 42}},                {"Puddle", {77, 53}},
    {"Forest Mouth", {72, 74, 4}},
};
// clang-format on

TEST(Descriptions, MatchTheirLocationsLineCountsAndLengths) {
  const auto locations = Locations();
  ASSERT_EQ(locations.size(), 29u);
  int totalLines = 0;
  for (std::size_t i = 0; i < locations.size(); ++i) {
    const Location& place = locations[i];
    SCOPED_TRACE(place.name);
    EXPECT_EQ(place.number, static_cast<int>(i) + 1);
    EXPECT_EQ(place.name, expectedLocations[i].name);
    const auto lines = DescriptionLines(place);
    EXPECT_EQ(Lengths(lines), expectedLocations[i].lengths);
    // Nothing may follow an unused slot.
    EXPECT_TRUE(std::all_of(place.lines.begin() + lines.size(), place.lines.end(),
                            [](std::string_view l) { return l.empty(); }));
    for (std::string_view line : lines) EXPECT_TRUE(IsCleanLine(line));
    totalLines += static_cast<int>(lines.size());
  }
  EXPECT_EQ(totalLines, 69);
}

std::string LastLine(int number) { return std::string(DescriptionLines(Locations()[number - 1]).back()); }

std::string Whole(int number) {
  std::string text;
  for (std::string_view line : DescriptionLines(Locations()[number - 1])) text += std::string(line) + ' ';
  return text;
}

TEST(Descriptions, QuoteTheWordsWrittenInTheCave) {
  EXPECT_TRUE(LastLine(8).ends_with("-I came in blind and left here seeing-."));
  EXPECT_TRUE(LastLine(12).ends_with("-Paleo Pot 200 metres-."));
  EXPECT_NE(Whole(13).find("Paleo Pot"), std::string::npos);
  const std::regex note(R"(-[A-Z][a-z]+ was here (0[1-9]|[12][0-9]|3[01])/(0[1-9]|1[0-2])/[0-9]{4}-\.$)");
  EXPECT_TRUE(std::regex_search(LastLine(22), note)) << LastLine(22);
}

template <std::size_t n>
std::vector<std::size_t> LengthsOf(const std::string_view (&lines)[n]) {
  return Lengths(std::span<const std::string_view>(lines, n));
}

TEST(FixedTexts, TitleRows) {
  EXPECT_EQ(LengthsOf(titleScreen),
            (std::vector<std::size_t>{0, 16, titleScreen[2].size(), titleScreen[3].size(), 0, titleScreen[5].size(), 0,
                                      73, 67, 70, 38, 0, 0, 57, 0, 12}));
  EXPECT_EQ(titleScreen[1], "Hollowmerle Cave");
  EXPECT_TRUE(titleScreen[7].starts_with("You are standing at the entrance of"));
  EXPECT_NE(titleScreen[13].find("Hollowmerle Cave"), std::string_view::npos);
  EXPECT_EQ(titleScreen[15], "Good Luck...");
  for (int row : {2, 3, 5, 7, 8, 9, 10, 13}) EXPECT_TRUE(IsCleanLine(titleScreen[row])) << "row " << row + 1;
}

TEST(FixedTexts, HelpPage) {
  EXPECT_EQ(LengthsOf(helpScreen),
            (std::vector<std::size_t>{34, 34, 34, 34, 34, 34, 34, 0, 0, 71, 65, 67, 70, 73, 71, 67, 63, 0, 16}));
  EXPECT_EQ(helpScreen[0], std::string(34, '='));
  EXPECT_EQ(helpScreen[6], std::string(34, '='));
  EXPECT_EQ(helpScreen[3], "I" + std::string(13, ' ') + "Help" + std::string(15, ' ') + "I");
  for (int row : {1, 2, 4, 5}) EXPECT_EQ(helpScreen[row], "I" + std::string(32, ' ') + "I");
  EXPECT_EQ(helpScreen[18], "Press any key...");

  std::string paragraph;
  for (int row = 9; row <= 16; ++row) {
    EXPECT_TRUE(IsCleanLine(helpScreen[row]));
    paragraph += std::string(helpScreen[row]) + ' ';
  }
  EXPECT_NE(paragraph.find("If you wish to move North"), std::string::npos);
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

TEST(FixedTexts, LanternAndEndingLines) {
  EXPECT_EQ(LengthsOf(lanternLines), (std::vector<std::size_t>{69, 54}));
  EXPECT_NE(lanternLines[0].find("your trusty Lantern"), std::string_view::npos);
  EXPECT_EQ(LengthsOf(endingLines), (std::vector<std::size_t>{74, 70, 16}));
  EXPECT_TRUE(endingLines[0].starts_with("Congratulations, you have completed the trek"));
  EXPECT_NE(endingLines[0].find("Hollowmerle Cave"), std::string_view::npos);
  for (std::string_view line : lanternLines) EXPECT_TRUE(IsCleanLine(line));
  for (std::string_view line : endingLines) EXPECT_TRUE(IsCleanLine(line));
}

std::vector<std::pair<int, int>> Rows(Direction direction) {
  std::vector<std::pair<int, int>> rows;
  for (const Step& step : MoveTable(direction)) rows.emplace_back(step.from, step.to);
  return rows;
}

TEST(MoveTable, HoldsExactlyTheListedRowsInOrder) {
  using R = std::vector<std::pair<int, int>>;
  EXPECT_EQ(Rows(Direction::North), (R{{1, 2},
                                       {2, 3},
                                       {3, 4},
                                       {4, 5},
                                       {5, 6},
                                       {6, 7},
                                       {7, 8},
                                       {8, 9},
                                       {9, 10},
                                       {10, 21},
                                       {21, 22},
                                       {22, 23},
                                       {23, 24},
                                       {24, 25}}));
  EXPECT_EQ(Rows(Direction::East),
            (R{{10, 15}, {15, 16}, {16, 17}, {17, 18}, {18, 19}, {19, 20}, {14, 13}, {13, 12}, {12, 11}, {11, 10}}));
  EXPECT_EQ(Rows(Direction::South), (R{{2, 1},
                                       {3, 2},
                                       {4, 3},
                                       {5, 4},
                                       {6, 5},
                                       {7, 6},
                                       {8, 7},
                                       {9, 8},
                                       {10, 9},
                                       {21, 10},
                                       {22, 21},
                                       {23, 22},
                                       {24, 23},
                                       {25, 24}}));
  EXPECT_EQ(Rows(Direction::West), (R{{10, 11},
                                      {11, 12},
                                      {12, 13},
                                      {13, 14},
                                      {20, 19},
                                      {19, 18},
                                      {18, 17},
                                      {17, 16},
                                      {16, 15},
                                      {15, 10},
                                      {25, 26},
                                      {26, 27},
                                      {27, 28},
                                      {28, 29},
                                      {29, 30}}));
}

struct MoveCase {
  float from;
  Direction direction;
  float to;
};

void PrintTo(const MoveCase& c, std::ostream* os) {
  static constexpr const char* names[] = {"North", "East", "South", "West"};
  *os << c.from << ' ' << names[static_cast<int>(c.direction)] << " to " << c.to;
}

class MoveTest : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MoveTest, OneStepOrNone) {
  float location = GetParam().from;
  Move(location, GetParam().direction);
  EXPECT_EQ(location, GetParam().to);
}

using enum Direction;
INSTANTIATE_TEST_SUITE_P(Steps, MoveTest,
                         ::testing::Values(MoveCase{1, North, 2}, MoveCase{9, North, 10}, MoveCase{10, North, 21},
                                           MoveCase{10, East, 15}, MoveCase{10, South, 9}, MoveCase{10, West, 11},
                                           MoveCase{29, West, 30}, MoveCase{14, East, 13}, MoveCase{20, West, 19},
                                           // no row: nothing moves
                                           MoveCase{1, South, 1}, MoveCase{1, East, 1}, MoveCase{1, West, 1},
                                           MoveCase{14, West, 14}, MoveCase{20, East, 20}, MoveCase{11, North, 11},
                                           MoveCase{11, South, 11}, MoveCase{25, North, 25}, MoveCase{25, East, 25},
                                           MoveCase{26, East, 26}, MoveCase{27, East, 27}, MoveCase{28, East, 28},
                                           MoveCase{29, East, 29}, MoveCase{26, South, 26}, MoveCase{30, West, 30},
                                           MoveCase{2.5f, North, 2.5f}, MoveCase{0, North, 0}));

TEST(ExitsLine, EveryLocation) {
  const std::map<int, std::string> lines = {
      {1, "You can go North."}, {10, "You can go West, East, or North."},  {14, "You can go East."},
      {20, "You can go West."}, {25, "You can go West, North, or South."},
  };
  for (int k = 1; k <= 29; ++k) {
    std::string expected;
    if (lines.contains(k)) {
      expected = lines.at(k);
    } else if ((k >= 2 && k <= 9) || (k >= 21 && k <= 24)) {
      expected = "You can go North or South.";
    } else if (k >= 15 && k <= 19) {
      expected = "You can go East or West.";
    } else {
      expected = "You can go West or East.";  // 11 to 13 and 26 to 29
    }
    EXPECT_EQ(ExitsLine(static_cast<float>(k)), expected) << "location " << k;
  }
}

// The game from the title on, with helpers to type commands and read where the player is.
class Walk : public ::testing::Test {
 protected:
  void SetUp() override { run.Press(Key::Char(' ')); }

  void Commands(std::initializer_list<const char*> lines) {
    for (const char* line : lines) run.Enter(line);
  }
  // The location on screen, found by its first description line.
  const Location* Place() {
    const std::string firstLine = run.SettledScreen().RowText(6);
    for (const Location& place : Locations()) {
      if (DescriptionLines(place).front() == firstLine) return &place;
    }
    return nullptr;
  }
  std::string Here() {
    const Location* place = Place();
    return place ? std::string(place->name) : "no known location";
  }

  HeadlessConsole run{RunGame};
};

TEST_F(Walk, ShortestWalkFromTheTitleToTheEnd) {
  for (int i = 0; i < 14; ++i) run.Enter("n");
  EXPECT_EQ(Here(), "First Light");
  for (int i = 0; i < 5; ++i) run.Enter("w");
  const Screen screen = run.SettledScreen();
  EXPECT_TRUE(MatchesGolden(screen.Text(), "ending"));
  EXPECT_TRUE(AllBlackOnGreen(screen));
  EXPECT_FALSE(run.Finished());
  run.Press(Key::Char('k'));
  ASSERT_TRUE(run.Settle());
  EXPECT_TRUE(run.Finished());
}

TEST_F(Walk, FullTourThroughEveryLocationWithALookEverywhere) {
  // Each step: the command, then where it leads. Both branches are walked to their ends and back.
  // clang-format off
  const std::vector<std::pair<const char*, const char*>> tour = {
      {"s", "Cave Mouth"},  // no way back out
      {"n", "Lofty Hall"},        {"s", "Cave Mouth"},          {"NORTH", "Lofty Hall"},
      {"n", "Long Corridor"},     {"n", "Echo Passage"},        {"n", "Colour Gallery"},
      {"n", "Dread Pit"},         {"n", "Creeping Ice"},        {"n", "Carved Wall"},
      {"n", "Divide Approach"},   {"n", "Divide"},              {"s", "Divide Approach"},
      {"n", "Divide"},            {"w", "Plank Path"},          {"n", "Plank Path"},
      {"WEST", "Signpost"},       {"w", "Paleo Pot"},           {"w", "Waterfall Room"},
      {"w", "Waterfall Room"},    {"e", "Paleo Pot"},           {"e", "Signpost"},
      {"e", "Plank Path"},        {"e", "Divide"},              {"EAST", "Narrows"},
      {"e", "Tight Squeeze"},     {"e", "Sideways Squeeze"},    {"e", "Squeeze End"},
      {"e", "Silent Chamber"},    {"e", "Open Room"},           {"e", "Open Room"},
      {"w", "Silent Chamber"},    {"w", "Squeeze End"},         {"w", "Sideways Squeeze"},
      {"w", "Tight Squeeze"},     {"w", "Narrows"},             {"w", "Divide"},
      {"n", "Windy Cavern"},      {"SOUTH", "Divide"},          {"n", "Windy Cavern"},
      {"n", "Cardboard Note"},    {"n", "Weary Stretch"},       {"n", "Creek"},
      {"n", "First Light"},       {"n", "First Light"},         {"e", "First Light"},
      {"w", "Gusty Passage"},     {"e", "Gusty Passage"},       {"s", "Gusty Passage"},
      {"w", "Thaw"},              {"e", "Thaw"},                {"w", "Puddle"},
      {"w", "Forest Mouth"},      {"n", "Forest Mouth"},
  };
  // clang-format on
  std::set<std::string> seen = {"Cave Mouth"};
  for (const auto& [command, destination] : tour) {
    SCOPED_TRACE(std::string(command) + " to " + destination);
    const std::string before = run.ScreenText();
    const int promptRow = run.SettledScreen().CursorRow();
    const Location* place = Place();
    ASSERT_NE(place, nullptr);
    // Looking around: the exits line below the typed line, then the key wait.
    for (const char* look : {"l", "LOOK", " look around "}) {
      run.Enter(look);
      const Screen screen = run.SettledScreen();
      EXPECT_EQ(screen.RowText(promptRow + 1), ExitsLine(static_cast<float>(place->number)));
      EXPECT_EQ(screen.RowText(promptRow + 2), "");
      EXPECT_EQ(screen.RowText(promptRow + 3), "Press and key...");
      run.Press(Key::Char('n'));  // taken by the wait: the next empty line must not move
      run.Enter("");
      EXPECT_EQ(run.ScreenText(), before);
    }
    run.Enter(command);
    EXPECT_EQ(Here(), destination);
    seen.insert(destination);
  }
  EXPECT_EQ(seen.size(), 29u);
  run.Enter("w");
  EXPECT_TRUE(MatchesGolden(run.ScreenText(), "ending"));
  run.Press(Key::Char(' '));
  ASSERT_TRUE(run.Settle());
  EXPECT_TRUE(run.Finished());
}

TEST_F(Walk, LookAtTheWaterfallRoom) {
  Commands({"n", "n", "n", "n", "n", "n", "n", "n", "n", "w", "w", "w", "w", "L"});
  EXPECT_TRUE(MatchesGolden(run.ScreenText(), "look_waterfall_room"));
  run.Press(Key::Char('w'));
  EXPECT_EQ(Here(), "Waterfall Room");
}

class OffTheMap : public ::testing::TestWithParam<float> {};

TEST_P(OffTheMap, PrintsNoDescriptionAndThePromptFollows) {
  const float location = GetParam();
  HeadlessConsole run([location](Console& console) {
    console.SetColor(0, 2);
    Game game(console);
    game.location = location;
    game.MainLoop();
  });
  EXPECT_TRUE(MatchesGolden(run.ScreenText(), "no_description"));
}

INSTANTIATE_TEST_SUITE_P(Values, OffTheMap, ::testing::Values(0.0f, 31.0f, 2.5f, -1.0f, 29.999f));

}  // namespace
}  // namespace hollowmerle
