// What the game's screens look like to a player. The fixed screens are the golden files of
// tests/golden/, the same the headless tests check the game against; a turn elsewhere in the cave
// is the golden first turn's compass over that location's description.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/palette.h"
#include "harness/decode.h"

namespace hollowmerle::e2e {

// The game's colours, as the window shows them.
inline constexpr std::uint32_t black = cgaPalette[gameForeground];
inline constexpr std::uint32_t green = cgaPalette[gameBackground];

// The rows of a screen from row 1 on; rows past the end are blank.
using Rows = std::vector<std::string>;

// A golden screen's rows, tests/golden/<name>.txt, without trailing spaces as the decoder reads
// rows; throws when the file is missing or not in the format.
Rows GoldenRows(const std::string& name);

Rows TitleRows();
Rows HelpRows();
Rows LanternRows();
// A turn at `location`: the compass, the description, a blank row and the prompt with `typed` after it.
Rows TurnRows(int location, std::string_view typed = "");
// Looking around at the cave mouth after typing "look".
Rows LookRows();
// The last screen: the compass, the closing lines, and the key prompt on row 25.
Rows EndingRows();
// The first turn ended by typing quitLine: the turn as it stood, and the key prompt on row 25.
Rows QuitRows();
// What QuitRows shows typed at the prompt.
inline constexpr std::string_view quitLine = "  qUiT ";
// The row of the prompt at a location.
int PromptRow(int location);

// Whether the screen shows exactly these rows, black on green everywhere.
bool Shows(const SeenScreen& screen, const Rows& expected);
// The rows that differ, for failure messages.
std::string Difference(const SeenScreen& screen, const Rows& expected);
// Whether every pixel of the capture is black or green.
bool OnlyBlackAndGreen(const Capture& capture);

}  // namespace hollowmerle::e2e
