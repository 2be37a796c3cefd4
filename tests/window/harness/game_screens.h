// What the game's screens look like to a player, built from the game's own text tables.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "harness/decode.h"

namespace hollowmerle::e2e {

inline constexpr std::uint32_t black = 0x000000;
inline constexpr std::uint32_t green = 0x00AA00;

// The rows of a screen from row 1 on; rows past the end are blank.
using Rows = std::vector<std::string>;

Rows TitleRows();
Rows HelpRows();
Rows LanternRows();
// A turn at `location`: the compass, the description, a blank row and the prompt with `typed` after it.
Rows TurnRows(int location, std::string_view typed = "");
// A turn after LOOK: the turn's rows with `typed` echoed, the ways out, a blank row and the key prompt.
Rows LookRows(int location, std::string_view typed);
// The last screen: the compass, the closing lines, and the key prompt on row 25.
Rows EndingRows();
// A turn where `typed` ended the game: the turn as it stood, and the key prompt on row 25.
Rows QuitRows(int location, std::string_view typed);
// The row of the prompt at a location.
int PromptRow(int location);

// Whether the screen shows exactly these rows, black on green everywhere.
bool Shows(const SeenScreen& screen, const Rows& expected);
// The rows that differ, for failure messages.
std::string Difference(const SeenScreen& screen, const Rows& expected);
// Whether every pixel of the capture is black or green.
bool OnlyBlackAndGreen(const Capture& capture);

}  // namespace hollowmerle::e2e
