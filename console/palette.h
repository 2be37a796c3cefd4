// The console's 16 colours, the CGA text palette, and the two of them the game runs in. This is
// their one table: the window, the page and the icons draw with it, the terminal takes its eight
// colours from it, and the build reads it (cmake/palette.cmake) for the colours of the page's
// style, markup and manifest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace hollowmerle {

// The colours by their number, as 0xRRGGBB; one a line with its name, as the build reads them.
inline constexpr std::array<std::uint32_t, 16> cgaPalette = {
    0x000000,  // black
    0x0000AA,  // blue
    0x00AA00,  // green
    0x00AAAA,  // cyan
    0xAA0000,  // red
    0xAA00AA,  // magenta
    0xAA5500,  // brown
    0xAAAAAA,  // light grey
    0x555555,  // dark grey
    0x5555FF,  // light blue
    0x55FF55,  // light green
    0x55FFFF,  // light cyan
    0xFF5555,  // light red
    0xFF55FF,  // light magenta
    0xFFFF55,  // yellow
    0xFFFFFF,  // white
};

// The colours of the whole run, black on green. The game sets them itself as it starts
// (game/game.cpp, checked against these by the tests); a front end that shows them before the
// game's first screen or around it takes them from here.
inline constexpr std::uint8_t gameForeground = 0;
inline constexpr std::uint8_t gameBackground = 2;

// A colour's three parts.
struct Rgb {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
};

constexpr Rgb RgbOf(std::uint32_t rgb) {
  return {std::uint8_t(rgb >> 16 & 0xFF), std::uint8_t(rgb >> 8 & 0xFF), std::uint8_t(rgb & 0xFF)};
}

// The palette as a target holds it: each colour, by its number, as `map` gives it from its parts.
template <typename Map>
constexpr auto MapPalette(Map map) {
  std::array<std::invoke_result_t<Map, Rgb>, cgaPalette.size()> mapped{};
  for (std::size_t i = 0; i < mapped.size(); ++i) mapped[i] = map(RgbOf(cgaPalette[i]));
  return mapped;
}

}  // namespace hollowmerle
