/*
 * Answers what ways out a location names and where a step from it leads, from two separate sets of
 * constant tables. Looking around reads only the text, moving reads only the steps, so a change to
 * a passage must be made in both by hand. The location itself belongs to the caller and is a float
 * matched against whole numbers.
 */
#include <array>
#include <iterator>

#include "cave/cave.h"

namespace hollowmerle {
namespace {

constexpr std::string_view north = "You can go North.";
constexpr std::string_view northOrSouth = "You can go North or South.";
constexpr std::string_view westEastOrNorth = "You can go West, East, or North.";
constexpr std::string_view westOrEast = "You can go West or East.";
constexpr std::string_view east = "You can go East.";
constexpr std::string_view eastOrWest = "You can go East or West.";
constexpr std::string_view west = "You can go West.";
constexpr std::string_view westNorthOrSouth = "You can go West, North, or South.";

// The ways out that looking around names, by location. They are the cave's signposts, not its map:
// at 10 South also leads on, at 25 North and at 26 to 29 East lead nowhere.
constexpr std::string_view exitsLine[] = {
    /*  1 */ north,
    /*  2 */ northOrSouth,
    /*  3 */ northOrSouth,
    /*  4 */ northOrSouth,
    /*  5 */ northOrSouth,
    /*  6 */ northOrSouth,
    /*  7 */ northOrSouth,
    /*  8 */ northOrSouth,
    /*  9 */ northOrSouth,
    /* 10 */ westEastOrNorth,
    /* 11 */ westOrEast,
    /* 12 */ westOrEast,
    /* 13 */ westOrEast,
    /* 14 */ east,
    /* 15 */ eastOrWest,
    /* 16 */ eastOrWest,
    /* 17 */ eastOrWest,
    /* 18 */ eastOrWest,
    /* 19 */ eastOrWest,
    /* 20 */ west,
    /* 21 */ northOrSouth,
    /* 22 */ northOrSouth,
    /* 23 */ northOrSouth,
    /* 24 */ northOrSouth,
    /* 25 */ westNorthOrSouth,
    /* 26 */ westOrEast,
    /* 27 */ westOrEast,
    /* 28 */ westOrEast,
    /* 29 */ westOrEast,
};
// The array takes its size from its rows, so without this check a dropped row would shift the text
// of every later location.
static_assert(std::size(exitsLine) == 29);

// Where each direction leads, tried in this order. From 26 on the passage is walked westward only.
// clang-format off
constexpr Step northMoves[] = {
    {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8},
    {8, 9}, {9, 10}, {10, 21}, {21, 22}, {22, 23}, {23, 24}, {24, 25},
};
constexpr Step eastMoves[] = {
    {10, 15}, {15, 16}, {16, 17}, {17, 18}, {18, 19}, {19, 20}, {14, 13}, {13, 12}, {12, 11}, {11, 10},
};
constexpr Step southMoves[] = {
    {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}, {7, 6}, {8, 7},
    {9, 8}, {10, 9}, {21, 10}, {22, 21}, {23, 22}, {24, 23}, {25, 24},
};
constexpr Step westMoves[] = {
    {10, 11}, {11, 12}, {12, 13}, {13, 14}, {20, 19}, {19, 18}, {18, 17}, {17, 16},
    {16, 15}, {15, 10}, {25, 26}, {26, 27}, {27, 28}, {28, 29}, {29, 30},
};
// clang-format on
static_assert(std::size(northMoves) == 14 && std::size(eastMoves) == 10 && std::size(southMoves) == 14 &&
              std::size(westMoves) == 15);

// Indexed by the value of Direction, so the order must stay that of the enum.
constexpr std::array<std::span<const Step>, 4> moveTable = {northMoves, eastMoves, southMoves, westMoves};

}  // namespace

std::span<const Step> MoveTable(Direction direction) { return moveTable[static_cast<int>(direction)]; }

std::string_view ExitsLine(float location) {
  for (int k = 1; k <= static_cast<int>(std::size(exitsLine)); ++k) {
    if (location == static_cast<float>(k)) return exitsLine[k - 1];
  }
  return {};
}

void LookAround(GameConsole& console, float location) {
  console.PrintText(ExitsLine(location), true);
  console.PrintText("", true);
  console.PrintText(lookAroundPrompt, true);
  // With Console, the key that answers leaves the queue, along with the rest of a pasted line, so
  // neither turns up in the next line read.
  WaitForKey(console);
}

void Move(float& location, Direction direction) {
  for (const Step& step : MoveTable(direction)) {
    if (location == static_cast<float>(step.from)) {
      location = static_cast<float>(step.to);
      // Stopping at the first match keeps a move to one step: North from 1 gives 2, and without
      // the return the next row, {2, 3}, would match too and the walk would run on to 25.
      return;
    }
  }
}

}  // namespace hollowmerle
