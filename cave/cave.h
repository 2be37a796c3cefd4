// The cave's routines: describing a location, looking around, and moving one step.
#pragma once

#include <span>
#include <string_view>

#include "console/game_console.h"

namespace hollowmerle {

// The four compass directions, in the order the direction commands are tried.
enum class Direction { North, East, South, West };

// One row of a move list: a direction taken at `from` leads to `to`.
struct Step {
  int from;
  int to;
};

// The ordered move list of a direction.
std::span<const Step> MoveTable(Direction direction);

// The line that names the ways out of a location (1 to 29); empty for any other value.
std::string_view ExitsLine(float location);

// Prints the description of `location` from the cursor on. At location 30 it runs
// `showEnding` instead, which never returns; any value that is not a whole number
// from 1 to 30 prints nothing.
void DescribeLocation(GameConsole& console, float location, void (*showEnding)(GameConsole&));

// What looking around asks for under the ways out.
inline constexpr std::string_view lookAroundPrompt = "Press and key...";

// Prints the ways out below the typed line, then lookAroundPrompt, and waits for a key.
void LookAround(GameConsole& console, float location);

// Moves one step in `direction` when the move list has a row for `location`; else nothing changes.
void Move(float& location, Direction direction);

}  // namespace hollowmerle
