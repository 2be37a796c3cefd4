// The cave: its descriptions as data, the move lists, and walks through it.
#include "cave/cave.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cave/locations.h"
#include "console/screen.h"
#include "game/game.h"
#include "game/texts.h"
#include "golden.h"
#include "headless/headless.h"
#include "prose.h"

namespace hollowmerle {
namespace {

// The outside: the last location the move lists lead to, the one without a description.
int Outside() {
  int outside = 0;
  for (Direction direction : {Direction::North, Direction::East, Direction::South, Direction::West}) {
    for (const Step& step : MoveTable(direction)) outside = std::max({outside, step.from, step.to});
  }
  return outside;
}

TEST(Descriptions, OneForEachLocationBeforeTheOutsideInOrder) {
  const auto locations = Locations();
  ASSERT_EQ(static_cast<int>(locations.size()), Outside() - 1);
  std::set<std::string_view> names, firstLines;
  for (std::size_t i = 0; i < locations.size(); ++i) {
    const Location& place = locations[i];
    EXPECT_EQ(place.number, static_cast<int>(i) + 1);
    EXPECT_FALSE(place.name.empty()) << "location " << place.number;
    EXPECT_TRUE(names.insert(place.name).second) << "two locations named " << place.name;
    // The walks below and the window's tests know a location by its first line.
    EXPECT_TRUE(firstLines.insert(place.lines[0]).second) << place.name << " begins as another does";
  }
}

// Each description is one paragraph of whole lines that fit their rows: clean lines with no empty
// one among them, ending a sentence.
TEST(Descriptions, AreParagraphsOfLinesThatFitTheirRows) {
  for (const Location& place : Locations()) {
    SCOPED_TRACE(place.name);
    const auto lines = DescriptionLines(place);
    ASSERT_FALSE(lines.empty());
    // Nothing may follow an unused slot.
    EXPECT_TRUE(std::all_of(place.lines.begin() + lines.size(), place.lines.end(),
                            [](std::string_view l) { return l.empty(); }));
    for (std::string_view line : lines) EXPECT_TRUE(IsCleanLine(line));
    EXPECT_TRUE(lines.back().ends_with('.') || lines.back().ends_with('!')) << lines.back();
  }
}

// The tallest description, the empty line, the prompt and what looking around prints under it
// (the ways out, an empty line, the key prompt) stay on the screen.
TEST(Descriptions, TheTallestLookedAroundStillFitsTheScreen) {
  std::size_t tallest = 0;
  for (const Location& place : Locations()) tallest = std::max(tallest, DescriptionLines(place).size());
  EXPECT_LE(std::size(compassBlock) + tallest + 2 + 3, std::size_t(screenRows));
}

// Takes the location's number, from 1 up, not its index. The location must have at least one line,
// because back() on an empty range is undefined.
std::string LastLine(int number) { return std::string(DescriptionLines(Locations()[number - 1]).back()); }

// Joins the lines with a space so that a phrase broken over two lines is still found by a search.
std::string Whole(int number) {
  std::string text;
  for (std::string_view line : DescriptionLines(Locations()[number - 1])) text += std::string(line) + ' ';
  return text;
}

TEST(Descriptions, QuoteTheWordsWrittenInTheCave) {
  EXPECT_TRUE(LastLine(8).ends_with("-I came in blind and left here seeing-."));
  EXPECT_TRUE(LastLine(12).ends_with("-Paleo Pot 200 metres-."));
  EXPECT_NE(Whole(13).find("Paleo Pot"), std::string::npos);
  // Checks only the shape of the note: a capitalised word, then day, month and a four-digit year.
  // Day and month are matched separately, so 31/02 would pass while 32/01 would not.
  const std::regex note(R"(-[A-Z][a-z]+ was here (0[1-9]|[12][0-9]|3[01])/(0[1-9]|1[0-2])/[0-9]{4}-\.$)");
  EXPECT_TRUE(std::regex_search(LastLine(22), note)) << LastLine(22);
}

struct MoveCase {
  float from;
  Direction direction;
  float to;
};

void PrintTo(const MoveCase& c, std::ostream* os) {
  // Indexed by the value of the direction, so the order must follow the enumerators of Direction.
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
// Location 10 is the crossing, with a row in each direction: 21, 15, 9 and 11. West from 29 gives
// 30, a number no location has, and this is how the walk leaves the cave. The fractional 2.5 must
// not be taken for 2 or 3.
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

const Direction directions[] = {Direction::North, Direction::East, Direction::South, Direction::West};

// Two rows with one start and different ends would fail here. So would a Move that goes on
// comparing after a match, which could carry 1 North to 2 and straight on to 3.
TEST(Move, EveryRowOfEveryMoveListIsOneStep) {
  for (Direction direction : directions) {
    for (const Step& step : MoveTable(direction)) {
      float location = static_cast<float>(step.from);
      Move(location, direction);
      EXPECT_EQ(location, static_cast<float>(step.to)) << step.from << " to " << step.to;
    }
  }
}

TEST(Move, ADirectionWithoutARowLeavesThePlayerWhereTheyAre) {
  for (Direction direction : directions) {
    const auto rows = MoveTable(direction);
    // Covers 0, the 29 locations and the two numbers after them; starts that have a row are left
    // to the test above.
    for (int from = 0; from <= 31; ++from) {
      if (std::any_of(rows.begin(), rows.end(), [&](const Step& s) { return s.from == from; })) continue;
      float location = static_cast<float>(from);
      Move(location, direction);
      EXPECT_EQ(location, static_cast<float>(from)) << "from " << from << " in direction " << int(direction);
    }
  }
}

// The directions an exits line names, in words.
std::set<Direction> Named(std::string_view line) {
  static constexpr std::pair<const char*, Direction> words[] = {
      {"North", Direction::North}, {"East", Direction::East}, {"South", Direction::South}, {"West", Direction::West}};
  std::set<Direction> named;
  const std::string text(line);
  for (const auto& [word, direction] : words) {
    if (std::regex_search(text, std::regex(std::string("\\b") + word + "\\b"))) named.insert(direction);
  }
  return named;
}

// The directions with a row in the move lists at a location.
std::set<Direction> Moving(int from) {
  std::set<Direction> moving;
  for (Direction direction : directions) {
    const auto rows = MoveTable(direction);
    if (std::any_of(rows.begin(), rows.end(), [&](const Step& s) { return s.from == from; })) moving.insert(direction);
  }
  return moving;
}

// Looking around names the ways the move lists have, but for the cave's own signposts: at 10
// South leads on unnamed, at 25 North and at 26 to 29 East are named and lead nowhere.
TEST(ExitsLine, NamesTheWaysOnButWhereTheSignpostsDisagree) {
  const std::map<int, std::set<Direction>> disagree = {{10, {South}}, {25, {North}}, {26, {East}},
                                                       {27, {East}},  {28, {East}},  {29, {East}}};
  for (int k = 1; k < Outside(); ++k) {
    const std::string_view line = ExitsLine(static_cast<float>(k));
    EXPECT_TRUE(IsCleanLine(line)) << "location " << k;
    std::set<Direction> differ;
    const std::set<Direction> named = Named(line), moving = Moving(k);
    std::set_symmetric_difference(named.begin(), named.end(), moving.begin(), moving.end(),
                                  std::inserter(differ, differ.end()));
    const auto expected = disagree.contains(k) ? disagree.at(k) : std::set<Direction>{};
    EXPECT_EQ(differ, expected) << "location " << k << ": " << line;
  }
  for (float off : {0.0f, 2.5f, static_cast<float>(Outside()), 31.0f}) EXPECT_EQ(ExitsLine(off), "") << off;
}

// The game from the title on, with helpers to type commands and read where the player is.
class Walk : public ::testing::Test {
 protected:
  // The framework builds a new fixture, and with it a new game, for each test, so each walk starts
  // at the Cave Mouth.
  void SetUp() override { run.Press(Key::Char(' ')); }

  void Commands(std::initializer_list<const char*> lines) {
    for (const char* line : lines) run.Enter(line);
  }
  // The location on screen, found by its first description line.
  const Location* Place() {
    // Descriptions start in the seventh row. Their longest line has 78 characters, so a first line
    // fits in one row and can be compared whole. The lookup needs first lines that differ between
    // locations, since the first match is returned.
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
  // Fourteen steps North go from 1 to 10 in nine, to 21 in one and to 25 in four. The five steps
  // West then go from 25 through 29 to 30, which brings the ending.
  for (int i = 0; i < 14; ++i) run.Enter("n");
  EXPECT_EQ(Here(), "First Light");
  for (int i = 0; i < 5; ++i) run.Enter("w");
  EXPECT_TRUE(MatchesGolden(run, "ending"));
  EXPECT_TRUE(AllBlackOnGreen(run.SettledScreen()));
  EXPECT_FALSE(run.Finished());
  run.Press(Key::Char('k'));
  ASSERT_TRUE(run.Settle());
  EXPECT_TRUE(run.Finished());
}

TEST_F(Walk, FullTourThroughEveryLocationLookingAroundEverywhere) {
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
    run.Enter("l");
    const Screen screen = run.SettledScreen();
    EXPECT_EQ(screen.RowText(promptRow + 1), ExitsLine(static_cast<float>(place->number)));
    EXPECT_EQ(screen.RowText(promptRow + 2), "");
    EXPECT_EQ(screen.RowText(promptRow + 3), lookAroundPrompt);
    run.Press(Key::Char('n'));  // taken by the wait: the next empty line must not move
    run.Enter("");
    EXPECT_EQ(run.ScreenText(), before);
    run.Enter(command);
    EXPECT_EQ(Here(), destination);
    seen.insert(destination);
  }
  EXPECT_EQ(seen.size(), 29u);
  run.Enter("w");
  EXPECT_TRUE(MatchesGolden(run, "ending"));
  run.Press(Key::Char(' '));
  ASSERT_TRUE(run.Settle());
  EXPECT_TRUE(run.Finished());
}

TEST_F(Walk, LookAtTheWaterfallRoom) {
  Commands({"n", "n", "n", "n", "n", "n", "n", "n", "n", "w", "w", "w", "w", "L"});
  EXPECT_TRUE(MatchesGolden(run, "look_waterfall_room"));
  run.Press(Key::Char('w'));
  EXPECT_EQ(Here(), "Waterfall Room");
}

class OffTheMap : public ::testing::TestWithParam<float> {};

TEST_P(OffTheMap, PrintsNoDescriptionAndThePromptFollows) {
  const float location = GetParam();
  // Starts the main loop directly at a chosen place, without the title, so the colours the golden
  // screen expects are set here first.
  HeadlessConsole run([location](Console& console) {
    console.SetColor(0, 2);
    Game game(console);
    game.location = location;
    game.MainLoop();
  });
  EXPECT_TRUE(MatchesGolden(run, "no_description"));
}

// These values share one golden screen. With 29.999 the test makes sure that a place just short of
// 29 is not rounded to it.
INSTANTIATE_TEST_SUITE_P(Values, OffTheMap, ::testing::Values(0.0f, 31.0f, 2.5f, -1.0f, 29.999f));

}  // namespace
}  // namespace hollowmerle
