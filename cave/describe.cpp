/*
 * Prints a location's lines by comparing its float number with each table entry, so 2.5 matches
 * none and prints nothing.
 */
#include "cave/cave.h"
#include "cave/locations.h"

namespace hollowmerle {

void DescribeLocation(GameConsole& console, float location, void (*showEnding)(GameConsole&)) {
  for (const Location& place : Locations()) {
    if (location == static_cast<float>(place.number)) {
      for (std::string_view line : DescriptionLines(place)) console.PrintText(line, true);
    }
  }
  if (location == 30.0f) showEnding(console);
}

}  // namespace hollowmerle
