// Draws the game's icon as a PNG: the prompt "> " with the cursor bar after it, in the game's
// own glyphs and colours (black on green), enlarged by whole pixels to a given square size.
//
// Usage: hm_draw_icon SIZE OUTPUT.png
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "raster/raster.h"
#include "tools/png_file.h"

namespace {

using namespace hollowmerle;

// The icon's picture: two cells side by side, a square of 16 by 16 pixels.
constexpr int pictureWidth = 2 * glyphWidth;
constexpr int pictureHeight = glyphHeight;
static_assert(pictureWidth == pictureHeight, "the picture fills a square icon");

constexpr std::uint8_t ink = gameForeground;    // black, as the game prints
constexpr std::uint8_t paper = gameBackground;  // green, the game's background

// The largest and smallest icon sizes drawn.
constexpr int smallestSize = pictureWidth;
constexpr int largestSize = 1024;

// The prompt and the lit cursor as the window draws them, in 0xRRGGBB.
std::vector<std::uint32_t> DrawPicture() {
  const MappedPalette& palette = cgaPalette;
  std::vector<std::uint32_t> pixels(std::size_t(pictureWidth) * pictureHeight);
  const PixelBuffer target{pixels.data(), std::size_t(pictureWidth)};
  DrawCell(target, 0, 0, Cell{'>', ink, paper}, palette);
  DrawCell(target, 0, 1, Cell{' ', ink, paper}, palette);
  DrawCursorBar(target, 0, 1, ink, palette);
  return pixels;
}

// The icon at `size` pixels: the picture scaled by the largest whole factor that fits, each
// source pixel a square block (nearest neighbour), centred on green.
std::vector<std::uint32_t> Enlarge(const std::vector<std::uint32_t>& picture, int size) {
  const int scale = size / pictureWidth;
  const int margin = (size - scale * pictureWidth) / 2;
  std::vector<std::uint32_t> icon(std::size_t(size) * size, cgaPalette[paper]);
  for (int y = 0; y < scale * pictureHeight; ++y) {
    for (int x = 0; x < scale * pictureWidth; ++x) {
      icon[std::size_t(margin + y) * size + std::size_t(margin + x)] =
          picture[std::size_t(y / scale) * pictureWidth + std::size_t(x / scale)];
    }
  }
  return icon;
}

}  // namespace

// Reads the size and the output path and writes the icon.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SIZE OUTPUT.png\n", argv[0]);
    return 2;
  }
  char* end = nullptr;
  const long size = std::strtol(argv[1], &end, 10);
  if (*argv[1] == '\0' || *end != '\0' || size < smallestSize || size > largestSize) {
    std::fprintf(stderr, "%s: the size must be a whole number from %d to %d\n", argv[0], smallestSize, largestSize);
    return 2;
  }
  try {
    WriteRgbPng(argv[2], Enlarge(DrawPicture(), int(size)), int(size), int(size));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
    return 1;
  }
  return 0;
}
