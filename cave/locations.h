// The fixed description of every location of the cave.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace hollowmerle {

// One location: its number, its name and the lines of its description.
// Unused line slots stay empty; no description line is ever empty.
struct Location {
  int number;
  std::string_view name;
  std::array<std::string_view, 5> lines;
};

// Locations 1 to 29 in order; location 30, the outside, has no description.
std::span<const Location> Locations();

// The non-empty lines of a location's description, in order.
std::span<const std::string_view> DescriptionLines(const Location& location);

}  // namespace hollowmerle
