// The fixed screens and lines of the game, row by row.
#pragma once

#include <string_view>

namespace hollowmerle {

// The title screen, rows 1 to 16.
inline constexpr std::string_view titleScreen[] = {
    "",
    "Hollowmerle Cave",
    "A text adventure by Edda Vantreul",
    "Written in 2026 for the Lanternfall Club",
    "",
    "Version 1.0, cave survey by Oskar Brill",
    "",
    "You are standing at the entrance of an ancient maze of stone and ice that",
    "no one has yet explored. The sun is setting behind the hills, and a",
    "cold wind tugs at your collar as you peer into the gloom ahead. Behind",
    "you, the last red sunlight slips away.",
    "",
    "",
    "Your adventure in Hollowmerle Cave starts now. Go inside.",
    "",
    "Good Luck...",
};
static_assert(std::size(titleScreen) == 16);

// The compass at the top of every turn, rows 1 to 6: N and S stand above and below the +.
inline constexpr std::string_view compassBlock[] = {
    "",
    "                                     N",
    "-----------------------------------W + E-----------------------------------",
    "                                     S",
    "",
    "",
};
static_assert(std::size(compassBlock) == 6);

// The help screen, rows 1 to 19.
inline constexpr std::string_view helpScreen[] = {
    "==================================",
    "I                                I",
    "I                                I",
    "I             Help               I",
    "I                                I",
    "I                                I",
    "==================================",
    "",
    "",
    "If you wish to move North, type NORTH or simply N, and in the same way,",
    "use SOUTH, EAST and WEST, or just S, E and W, for the other three",
    "directions. To stop the game at any moment, type QUIT, END, EXIT or",
    "Q and the adventure will close. When you come across a sign, type READ",
    "to study the map printed on it, and type EXAMINE to take a closer look at",
    "the things you are carrying with you. Every command is typed on its own",
    "line and followed by the Enter key. If you ever feel stuck, you can",
    "type HELP at any time to return to this page and read it again.",
    "",
    "Press any key...",
};
static_assert(std::size(helpScreen) == 19);

// What taking the lantern at the cave mouth shows, rows 1 and 2.
inline constexpr std::string_view lanternLines[] = {
    "You are glad to see that your trusty Lantern has come along with you.",
    "It is full of oil, its wick trimmed and ready for use.",
};
static_assert(std::size(lanternLines) == 2);

// The closing lines under the compass, rows 7 to 9.
inline constexpr std::string_view endingLines[] = {
    "Congratulations, you have completed the trek through Hollowmerle Cave, and",
    "you made it out alive. We hope you enjoyed your time deep underground.",
    "Goodbye for now!",
};
static_assert(std::size(endingLines) == 3);

}  // namespace hollowmerle
